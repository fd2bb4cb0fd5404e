#pragma once
// The start of the program: the list name taken, the toolkit and the screen
// prepared, the banner built. The steps that follow begin with Restart.
#include <string>

#include "program/command_line.h"
#include "shell/steps.h"

namespace tavlik {

struct App;

// The one line that refuses to start on a list that is, or leads to,
// something other than a regular file (a folder, a FIFO, a device, a
// socket), or "" when the list may be opened.
std::string ListFileRefusal(const Options& options);

// Run by the step loop as its first step (see RunSteps in steps.h); the
// trap it sets, MemoryProblemBox, covers its own failures. An in-place save
// of the settings or the list that a kill cut short is finished first, and
// the first list shown says so.
Step StartProgram(App& app);

}  // namespace tavlik
