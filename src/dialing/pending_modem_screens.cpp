// Placeholder steps until their screens exist; each is removed as its screen is built.
#include "shell/app.h"

namespace tavlik {
Step ConfigureScreen(App&) { return Step::BackToMainList; }
Step ModemFailure(App&) { return Step::BackToMainList; }
}  // namespace tavlik
