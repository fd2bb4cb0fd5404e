#pragma once
// The list of names in window 2, as the main list and the delete screen
// show it.
#include <string_view>
#include <vector>

#include "phonelist/phone_list.h"

namespace tavlik {

struct App;

struct NameListLook {
  std::string_view title;  // the key help on the top frame
  int colour = 0;
  int frame = 0;
  int helpColumn = 0;  // where the F5 help starts on row 11
  std::string_view help;
};

// The window, the help line on row 25, the total on the bottom frame and
// the F5 help beside it.
void DrawNameList(App& app, const NameListLook& look);

// What the pick list shows: the names, and the info line of each entry (its
// number, or its note and calls), as the list's entries hold them (while
// the list is unchanged).
struct NameListItems {
  std::vector<std::string_view> names;
  std::vector<std::string_view> infos;
};
NameListItems ListItems(const PhoneList& list, bool numbersAsInfo);

}  // namespace tavlik
