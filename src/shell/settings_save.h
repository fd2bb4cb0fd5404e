#pragma once
#include "shell/steps.h"

namespace tavlik {

struct App;
// Writes app.settings to "tavlik.cnf" (all 18 lines, atomically) under the
// files problem box, and returns Step::Restart, which reads them back.
Step SaveSettings(App& app);

}  // namespace tavlik
