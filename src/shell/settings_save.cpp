// Saving the settings, shared by the configure and macro screens.
#include "shell/settings_save.h"

#include "base/file_ops.h"
#include "dialing/settings_file.h"
#include "shell/app.h"

namespace tavlik {

Step SaveSettings(App& app) {
  app.trap = Step::FilesProblemBox;
  app.CloseAllFiles();
  WriteFileAtomic(kSettingsFileName, FormatSettings(app.settings));
  return Step::Restart;
}

}  // namespace tavlik
