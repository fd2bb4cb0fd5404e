// The program's start, the restart hub that reads settings and list back
// from disk after every change, and the orderly end.
#include "shell/startup.h"

#include <optional>
#include <string>

#include "base/failure.h"
#include "base/file_ops.h"
#include "dialing/settings_file.h"
#include "shell/app.h"
#include "shell/banner.h"
#include "shell/caller_id_watch.h"
#include "shell/screen_parts.h"
#include "shell/trap.h"

namespace tavlik {
namespace {

void PlaceMouseInMiddle(App& app) { app.kit.MousePlace(13, 41); }

// Finishes an in-place rewrite that a kill cut short; true when one was.
// A file that cannot be mended now is read as it is.
bool Mended(std::string_view name) {
  try {
    return MendInPlaceRewrite(name);
  } catch (const Failure&) {
    return false;
  }
}

void MendCutSaves(App& app) {
  const bool settings = Mended(kSettingsFileName);
  const bool list = Mended(app.list.FileName());
  if (settings && list) {
    app.startNotice =
        " The settings and the list were mended after a cut-short save.  Press a key. ";
  } else if (settings || list) {
    const std::string name = settings ? kSettingsFileName : app.list.FileName();
    app.startNotice = " The last save of " + DiskName(name) +
                      " was cut short; it is finished now.  Press a key. ";
  }
}

}  // namespace

std::string ListFileRefusal(const Options& options) {
  const std::string list = options.listName + ".lst";
  try {
    const std::string kind = NotRegularFile(list);
    if (kind.empty()) return "";
    return "tavlik: " + DiskName(list) + " is " + kind + ", not a list file";
  } catch (const Failure& failure) {
    return std::string("tavlik: ") + failure.what();
  }
}

Step StartProgram(App& app) {
  textwin::Kit& kit = app.kit;
  app.list.listName = app.options.listName;
  kit.KitInit(1, 1, kPlainAttr, 0, 15);
  kit.InputOptions(1, 1, 1, 1, 1);
  app.list.tags.clear();

  OnFailure(app, Step::MemoryProblemBox);
  kit.ClearScreen(kClearedAttr);
  kit.MouseCursor(1);
  kit.MouseHide();
  BannerImage();
  MendCutSaves(app);
  return Step::Restart;
}

Step Restart(App& app) {
  textwin::Kit& kit = app.kit;
  app.CloseAllFiles();
  kit.ClearScreen(kBackgroundAttr);
  PlaceMouseInMiddle(app);
  OnFailure(app, Step::FilesProblemBox);
  ShowBackground(app);
  kit.MouseShow();

  // A missing or short settings file opens the configure screen, silently.
  OnFailure(app, Step::ConfigureScreen);
  app.CloseAllFiles();
  const std::optional<std::string> settings = ReadFileIfPresent(kSettingsFileName);
  app.settingsRead.reset();
  if (!settings || !ParseSettings(*settings, app.settings)) {
    return Step::ConfigureScreen;
  }
  app.settingsRead = app.settings;
  return Step::ReadListFile;
}

Step RestartWithoutSettings(App& app) {
  PlaceMouseInMiddle(app);
  OnFailure(app, Step::FilesProblemBox);
  ShowBackground(app);
  return Step::ReadListFile;
}

Step EndProgram(App& app) {
  if (app.options.callerId || app.options.sip) LogMissedCalls(app, true);
  textwin::Kit& kit = app.kit;
  kit.CloseWindow(kVersionBoxWindow);
  kit.MouseHide();
  kit.ClearScreen(kPlainAttr);
  app.CloseAllFiles();
  kit.PlaceCursor(22, 1);
  kit.WindowColor(kPlainAttr);
  app.exitStatus = 0;
  return Step::Exit;
}

}  // namespace tavlik
