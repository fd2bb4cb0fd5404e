// "Load a telephone list" and "Create a telephone list": both only change
// listName and go through Restart, which reads the list of that name (or
// shows the sample list when it has no file yet).
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/cp437.h"
#include "base/file_ops.h"
#include "phonelist/list_names.h"
#include "shell/app.h"
#include "shell/screen_parts.h"
#include "shell/trap.h"

namespace tavlik {
namespace {

constexpr int kMaxShown = 12;

}  // namespace

Step LoadList(App& app) {
  textwin::Kit& kit = app.kit;
  app.ResetListPosition();
  app.list.tags.clear();
  kit.CloseWindow(kLoadCreateWindow);
  RepaintMenuArea(app);

  const std::vector<std::string> files = kit.FilePicker("*.lst");
  if (files.empty()) {
    TwoBeeps(app);
    return Step::Restart;
  }
  // File names are UTF-8; the window shows them in the screen's code page.
  std::vector<std::string> names;
  names.reserve(files.size());
  for (const std::string& file : files) names.push_back(Utf8ToCp437(file));
  const int shown = std::min(static_cast<int>(files.size()), kMaxShown);
  kit.MakeWindow(kLoadCreateWindow, "@\xCD\xB5 ENTER=pick   ESC=back \xC6\xCD",
                 21 - shown, 49, 29, shown + 2, kBackgroundAttr,
                 textwin::kFrameShadow + textwin::kFrameDouble);
  kit.WindowColor(kFieldAttr);
  kit.PickListSetup(textwin::kPickEnds, "");
  const textwin::PickResult pick = kit.PickList(
      names, names, "", 1, 1, kClearedAttr, static_cast<int>(files.size()) > kMaxShown);
  if (pick.endKey == textwin::kEndEsc) return Step::Restart;
  if (pick.current < 1 || pick.current > static_cast<int>(files.size())) {
    return Step::Restart;
  }
  app.list.listName = ListNameOfFile(files[static_cast<std::size_t>(pick.current - 1)]);
  return Step::Restart;
}

namespace {

void DrawCreateWindow(App& app) {
  textwin::Kit& kit = app.kit;
  app.list.tags.clear();
  RepaintMenuAreaAndVersion(app);
  kit.CloseWindow(kLoadCreateWindow);
  kit.MakeWindow(kLoadCreateWindow, "@ Create a list ", 9, 49, 29, 7, kBackgroundAttr,
                 textwin::kFrameShadow + textwin::kFrameDouble);
  kit.WindowColor(kFieldAttr);
  kit.WindowPrint("Type the name of the NEW", 1, 2);
  kit.WindowPrint("file you want to create.", 2, 2);
  kit.WindowPrint("Don't include an extension", 3, 2);
  kit.WindowPrint("(.LST).  Then press ENTER.", 4, 2);
}

// The "CAUTION!" question for a name whose list exists: 'Y', 'N', or
// nothing for ESC or an empty answer.
std::optional<char> AskDifferentName(App& app, const std::string& fileName) {
  textwin::Kit& kit = app.kit;
  kit.ClearWindow();
  kit.Beeps(3);
  kit.WindowColor(kCautionAttr);
  kit.WindowPrint("CAUTION!", 1, textwin::kCentre);
  kit.WindowPrint("\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4", 2, textwin::kCentre);
  kit.WindowColor(kFieldAttr);
  kit.WindowPrint(fileName + " already", 3, textwin::kCentre);
  kit.WindowPrint("exists.  Do you want to", 4, 2);
  kit.WindowPrint("try a different name?", 5, 2);

  kit.InputOptions(1, 1, 1, 1, 1);
  kit.InputBoxKeys(std::string{textwin::kEndsOnEsc, textwin::kEndsOnEnter}, "YN");
  const textwin::InputResult answer =
      kit.InputBox(textwin::kBoxCapitals, 14, 73, 1, kFieldAttr, kFieldAttr, "Y");
  kit.InputBoxClose(0);
  if (answer.endKey == textwin::kEndEsc || answer.text.empty()) return std::nullopt;
  return answer.text.front();
}

}  // namespace

Step CreateList(App& app) {
  textwin::Kit& kit = app.kit;
  const std::string previousName = app.list.listName;
  const auto abandon = [&] {
    app.list.listName = previousName;
    return Step::Restart;
  };

  while (true) {  // once per name, again after "Y"
    DrawCreateWindow(app);
    std::string name;
    NameCheck check = NameCheck::TypeAgain;
    while (check == NameCheck::TypeAgain) {
      kit.InputOptions(1, 1, 1, 1, 1);
      kit.InputBoxKeys("", "");
      const textwin::InputResult typed =
          kit.InputBox(textwin::kBoxCapitals, 14, 59, 8, kWindowAttr, kWindowAttr, name);
      kit.InputBoxClose(0);
      name = typed.text;
      if (typed.endKey == textwin::kEndEsc || name.empty()) return abandon();
      check = CheckListName(name);
      if (check != NameCheck::Accepted) TwoBeeps(app);
      if (check == NameCheck::Abandon) return abandon();
    }

    // Typed in the screen's code page; the list's name is in the file
    // names' encoding, as the command line and the load window give it.
    app.list.listName = Cp437ToUtf8(name);
    app.CloseAllFiles();
    const std::string fileName = app.list.listName + ".LST";
    if (FileExists(fileName)) {  // a name without a file is a new list
      const std::optional<char> answer = AskDifferentName(app, name + ".LST");
      if (!answer) return abandon();
      if (*answer == 'Y') continue;
    }

    // The old list file of this name goes; the list starts anew as the
    // sample list and gets its file at the first save.
    OnFailure(app, Step::FilesProblemBox);
    DeleteFile(fileName);
    app.ResetListPosition();
    return Step::Restart;
  }
}

}  // namespace tavlik
