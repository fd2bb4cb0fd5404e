/*
 * Draws the window around the name list and, separately, copies the phone list into the texts a
 * pick list shows.
 */
#include "shell/name_list.h"

#include "base/text_rules.h"
#include "shell/app.h"
#include "shell/screen_parts.h"

namespace tavlik {

void DrawNameList(App& app, const NameListLook& look) {
  textwin::Kit& kit = app.kit;
  // Window 2 is also kEntryWindow, so it is closed before it is made anew.
  kit.CloseWindow(kNameListWindow);
  kit.MakeWindow(kNameListWindow, look.title, 9, 2, 40, 14, look.colour, look.frame);
  kit.InfoLine(25, 1, 80, kWindowAttr);
  kit.WindowColor(look.colour);
  kit.WindowPrint(" Total entries:" + SignedNumberText(app.list.count()) + " ", 11,
                  textwin::kCentre);
  kit.PutText(11, look.helpColumn, look.help, look.colour);
  kit.HideCursor();
}

NameListItems ListItems(const PhoneList& list, bool numbersAsInfo) {
  NameListItems items;
  items.names.reserve(list.entries.size());
  items.infos.reserve(list.entries.size());
  for (const PhoneEntry& entry : list.entries) {
    // Both vectors grow together, so names[i] and infos[i] belong to the same entry.
    items.names.push_back(entry.name);
    items.infos.push_back(numbersAsInfo ? entry.number : entry.displayLine);
  }
  return items;
}

}  // namespace tavlik
