// The options menu (F1 or Shift-TAB on the main list): eleven items in
// window 3 over the version box, always opening on the first.
#include <array>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/screen_parts.h"

namespace tavlik {
namespace {

struct MenuItem {
  const char* text;
  Step screen;
};

constexpr std::array<MenuItem, 11> kMenuItems = {{
    {"Add to The Tavlik's list", Step::AddEntryScreen},
    {"Edit an entry", Step::EditEntryScreen},
    {"View The Tavlik's log", Step::ViewCallLog},
    {"Sort the telephone list", Step::SortList},
    {"Load a telephone list", Step::LoadList},
    {"Begin call timer", Step::StartIncomingCall},
    {"Manually dial a number", Step::ManualDialing},
    {"Delete an entry", Step::DeleteEntryScreen},
    {"Configure The Tavlik", Step::ConfigureScreen},
    {"Create a telephone list", Step::CreateList},
    {"Make and edit macro(s)", Step::MacroScreen},
}};

}  // namespace

Step OptionsMenu(App& app) {
  textwin::Kit& kit = app.kit;
  // The menu runs without a help line: row 25 shows only the background.
  kit.InfoLineClose(1);
  PaintBackgroundRow(app, textwin::kRows);

  kit.CloseWindow(kMenuWindow);
  kit.MakeWindow(kMenuWindow, "@ENTER=pick     ESC=back", 9, 49, 29, 15, kWindowAttr,
                 textwin::kFrameTitle + textwin::kFrameShadow + textwin::kFrameDouble);
  kit.PickListSetup(textwin::kPickEnds, "");
  std::vector<std::string> items;
  items.reserve(std::size(kMenuItems));
  for (const MenuItem& item : kMenuItems) items.emplace_back(item.text);
  const textwin::PickResult pick =
      kit.PickList(items, items, "", 1, 1, kFirstLetterAttr, true);

  if (pick.endKey == textwin::kEndEsc) return Step::BackToMainList;
  if (pick.current < 1 || pick.current > static_cast<int>(kMenuItems.size())) {
    return Step::BackToMainList;
  }
  return kMenuItems[static_cast<std::size_t>(pick.current - 1)].screen;
}

}  // namespace tavlik
