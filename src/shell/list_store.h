#pragma once
// Saving the list: every whole-file rewrite is atomic.
#include <string>

#include "phonelist/list_file.h"
#include "shell/steps.h"

namespace tavlik {

struct App;

// Rewrites listName + ".lst" from the list in memory. Sets no trap of its
// own: a failure throws to the caller's trap.
void WriteListFile(App& app);
// Reads listName + ".lst" as the delete screen's read-back does (at most 300
// entries); throws Failure when it cannot be read.
ListFileContents ReadListBack(App& app);
// Appends an entry, saves, and returns Step::Restart.
Step AddEntry(App& app, std::string name, std::string note, std::string number);
// Replaces entry `selected` when name and number are both non-empty, saves,
// and returns Step::Restart.
Step StoreEntry(App& app, std::string name, std::string note, std::string number);

}  // namespace tavlik
