#pragma once
#include "shell/steps.h"

namespace tavlik {

struct App;
// Writes app.settings to "tavlik.cnf" (every line, atomically) under the
// files problem box, and returns Step::Restart, which reads them back. Only
// the fields that differ from the file as it was read go over the file as it
// now is: another copy's save in the meantime stays.
Step SaveSettings(App& app);

}  // namespace tavlik
