// Saving the settings, shared by the configure and macro screens.
#include "shell/settings_save.h"

#include <optional>
#include <string>

#include "base/file_ops.h"
#include "base/save_lock.h"
#include "dialing/settings_file.h"
#include "dialing/settings_merge.h"
#include "shell/app.h"
#include "shell/trap.h"

namespace tavlik {
namespace {

// What to write: this screen's changes over the file as it now is, when
// this copy read a whole file and one is there now; else the settings whole.
Settings SettingsToWrite(const App& app) {
  if (!app.settingsRead) return app.settings;
  const std::optional<std::string> bytes = ReadFileIfPresent(kSettingsFileName);
  Settings now;
  if (!bytes || !ParseSettings(*bytes, now)) return app.settings;
  return MergeSettings(*app.settingsRead, app.settings, now);
}

}  // namespace

Step SaveSettings(App& app) {
  OnFailure(app, Step::FilesProblemBox);
  app.CloseAllFiles();
  SavedAfresh([&] {
    const SaveLock lock(kSettingsFileName);
    WriteFileAtomic(kSettingsFileName, FormatSettings(SettingsToWrite(app)),
                    app.list.FileName());
  });
  return Step::Restart;
}

}  // namespace tavlik
