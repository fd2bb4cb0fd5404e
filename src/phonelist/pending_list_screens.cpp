// Placeholder steps until their screens exist; each is removed as its screen is built.
#include "shell/app.h"

namespace tavlik {
Step AddEntryScreen(App&) { return Step::BackToMainList; }
Step EditEntryScreen(App&) { return Step::BackToMainList; }
Step DeleteEntryScreen(App&) { return Step::BackToMainList; }
Step SortList(App&) { return Step::BackToMainList; }
Step LoadList(App&) { return Step::BackToMainList; }
Step CreateList(App&) { return Step::BackToMainList; }
Step ViewCallLog(App&) { return Step::BackToMainList; }
}  // namespace tavlik
