// The program's start, the restart hub that reads settings and list back
// from disk after every change, and the orderly end.
#include "shell/startup.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "base/file_ops.h"
#include "base/kept_rewrite.h"
#include "dialing/settings_file.h"
#include "shell/app.h"
#include "shell/banner.h"
#include "shell/incoming_calls.h"
#include "shell/screen_parts.h"
#include "shell/trap.h"

namespace tavlik {
namespace {

void PlaceMouseInMiddle(App& app) { app.kit.MousePlace(13, 41); }

// Where the save of file that was not finished over a later change is kept:
// the file by its path where row 25 has room for it, else its folder.
std::string KeptAsideText(const std::string& file, const std::string& keptAs) {
  const std::string head = " Unfinished save of " + file + " kept in ";
  std::string where = HomeShortened(keptAs);
  if (head.size() + where.size() + 1 > static_cast<std::size_t>(textwin::kCols))
    where = where.substr(0, where.rfind('/'));
  return head + where + " ";
}

// Finishes the in-place rewrites that a kill cut short, or keeps them aside
// when the file was changed since.
void MendCutSaves(App& app) {
  const std::vector<MendOutcome> mended =
      MendInPlaceRewrites({std::string(kSettingsFileName), app.list.FileName()});
  const MendOutcome& settings = mended[0];
  const MendOutcome& list = mended[1];
  if (settings.mended && list.mended) {
    app.startNotices.emplace_back(
        " The settings and the list were mended after a cut-short save.  Press a key. ");
  } else if (settings.mended || list.mended) {
    const std::string name = settings.mended ? kSettingsFileName : app.list.FileName();
    app.startNotices.push_back(" The last save of " + DiskName(name) +
                               " was cut short; it is finished now.  Press a key. ");
  }
  for (const auto& [name, outcome] : {std::pair{std::string(kSettingsFileName), settings},
                                      std::pair{app.list.FileName(), list}}) {
    if (!outcome.keptAs.empty())
      app.startNotices.push_back(KeptAsideText(DiskName(name), outcome.keptAs));
  }
}

}  // namespace

std::string ListFileRefusal(const Options& options) {
  const std::string list = options.listName + ".lst";
  try {
    std::optional<std::string> kind;  // the list's, once a look told it
    for (const std::string& name :
         {list, std::string(kSettingsFileName), options.listName + ".log"}) {
      std::optional<std::string> kindHere;
      if (std::string link = LinkRefusalAndKind(name, kindHere); !link.empty())
        return "tavlik: " + link;
      if (name == list) kind = kindHere;
    }
    if (!kind) kind = NotRegularFile(list);
    if (kind->empty()) return "";
    return "tavlik: " + DiskName(list) + " is " + *kind + ", not a list file";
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
  if (app.line->HearsCalls()) LogMissedCalls(app, true);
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
