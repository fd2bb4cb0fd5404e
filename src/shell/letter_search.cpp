// F5, "narrow search": moves the highlight to the first name that begins
// with the typed letters. Nothing is filtered out.
#include "shell/letter_search.h"

#include <string>

#include "base/text_rules.h"
#include "shell/app.h"
#include "shell/screen_parts.h"

namespace tavlik {
std::optional<int> FindByPrefix(const std::vector<PhoneEntry>& entries,
                                std::string_view text) {
  if (text.empty()) return std::nullopt;
  const std::string wanted = InSmallLetters(text);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string_view name = entries[i].name;
    if (InSmallLetters(name.substr(0, wanted.size())) == wanted) {
      return static_cast<int>(i) + 1;
    }
  }
  return std::nullopt;
}

bool LetterSearch(App& app) {
  textwin::Kit& kit = app.kit;
  // ESC searches for the text in the field just as ENTER does.
  const textwin::InputResult typed =
      AskSearchText(app, "  Type the letters to search for:   ", app.view.searchText);
  app.view.searchText = typed.text;
  if (app.view.searchText.empty()) return false;

  kit.WindowColor(kWindowAttr);
  if (const std::optional<int> found =
          FindByPrefix(app.list.entries, app.view.searchText)) {
    app.list.current = *found;
    return true;
  }
  TwoBeeps(app);
  return false;
}

textwin::InputResult AskSearchText(App& app, std::string_view prompt,
                                   const std::string& text) {
  textwin::Kit& kit = app.kit;
  kit.InputBoxKeys("", "");
  kit.WindowColor(kProblemAttr);
  kit.InputOptions(1, 1, 0, 1, 1);
  kit.WindowPrint(prompt, 9, 2);
  textwin::InputResult typed =
      kit.InputBox(textwin::kBoxAsTyped, 21, 4, 36, kProblemAttr, kProblemAttr, text);
  kit.InputBoxClose(0);
  return typed;
}

}  // namespace tavlik
