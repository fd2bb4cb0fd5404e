// "Delete an entry": a red list in place of the main list; F10 (or a double
// click) deletes the entry under the bar at once. Each deletion rewrites the
// list file and reads it back, so memory always holds the list on disk.
#include <string>
#include <vector>

#include "base/failure.h"
#include "phonelist/list_file.h"
#include "shell/app.h"
#include "shell/letter_search.h"
#include "shell/list_store.h"
#include "shell/name_list.h"
#include "shell/screen_parts.h"
#include "shell/trap.h"

namespace tavlik {
namespace {

// Draws the window, the total and the F5 help. False when the list is empty.
bool DrawDeleteScreen(App& app) {
  DrawNameList(app,
               {"@F10=delete         ESC=Quit", kProblemAttr,
                textwin::kFrameTitle + textwin::kFrameSingle, 13, " F5=narrow search "});
  return app.list.count() >= 1;
}

Step EmptiedListMessage(App& app) {
  textwin::Kit& kit = app.kit;
  TwoBeeps(app);
  kit.WindowColor(kProblemAttr);
  kit.WindowPrint("You must keep at least one", 3, textwin::kCentre);
  kit.WindowPrint("entry in the list at all times.", 5, textwin::kCentre);
  kit.WindowPrint("Press a key to continue.", 7, textwin::kCentre);
  WaitAnyKey(app);
  return Step::BackToMainList;
}

// Rewrites the list file without entry p and reads it back into the list.
// False when another program changed that entry and nothing was written.
bool DeleteEntry(App& app, int p) {
  OnFailure(app, Step::FilesProblemBox);
  StatusMessage(app, " Deleting " + app.list.entry(p).name, 1);
  app.kit.Present();

  if (!SaveListChange(app, {ListChange::Kind::Remove, p, {}})) return false;

  ListFileContents back = ReadListBack(app);
  if (back.end != ListFileContents::End::Complete) {
    throw Failure("the list file read back is damaged");
  }
  app.list.entries = std::move(back.entries);
  return true;
}

}  // namespace

Step DeleteEntryScreen(App& app) {
  textwin::Kit& kit = app.kit;
  app.list.tags.clear();
  RepaintLowerScreenAndVersion(app);
  int position = 1;
  int barRow = 1;

  if (!DrawDeleteScreen(app)) return EmptiedListMessage(app);
  while (true) {
    kit.PickListSetup(
        std::string{textwin::kEndsOnEsc, textwin::kEndsOnF10, textwin::kEndsOnF5,
                    textwin::kMouse, textwin::kEndsOnDoubleClick},
        "");
    kit.FlushKeys();
    kit.WindowColor(kProblemAttr);
    const NameListItems items = ListItems(app.list, false);
    const textwin::PickResult pick = kit.PickListInPlace(
        items.names, items.infos, "", position, barRow, kNoHighlight, true);
    position = pick.current;
    barRow = pick.top;

    if (pick.endKey == textwin::kEndEsc) return Step::BackToMainList;
    if (pick.endKey == textwin::kEndF5) {
      LetterSearch(app);
      position = app.list.current;
      continue;
    }

    if (!DeleteEntry(app, position)) return ListChangedMessage(app);
    if (position > app.list.count()) position = app.list.count();
    if (!DrawDeleteScreen(app)) return EmptiedListMessage(app);
  }
}

}  // namespace tavlik
