#pragma once
// The start of the program: the list name taken, the toolkit and the screen
// prepared, the banner built. The steps that follow begin with Restart.
#include "shell/steps.h"

namespace tavlik {

struct App;

// Run by the step loop as its first step (see RunSteps in steps.h); the
// trap it sets, MemoryProblemBox, covers its own failures.
Step StartProgram(App& app);

}  // namespace tavlik
