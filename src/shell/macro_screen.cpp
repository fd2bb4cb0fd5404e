// The macro screen: the texts that the letters A to J stand for in a number.
#include <array>
#include <string>
#include <vector>

#include "base/text_rules.h"
#include "dialing/dial_text.h"
#include "shell/app.h"
#include "shell/screen_parts.h"
#include "shell/settings_save.h"
#include "shell/trap.h"

namespace tavlik {
namespace {

constexpr int kMacroWidth = 70;

constexpr std::array<std::string_view, 3> kDirections{
    "DIRECTIONS:   You make a macro on the lines below by typing any of the",
    "following characters: ~#*()-0123456789ABCDEFGHIJ or T.   You determine",
    "the values of the letters A through J on the lines below.",
};
constexpr std::array<std::string_view, 5> kBriefly{
    "Briefly,  you fill in special codes, credit card numbers, etc.  on the",
    "lines below.  Use the letters on the side  (A through J)  in any phone",
    "number and the actual numbers and characters  that you enter here will",
    "be inserted in place of those letters (A through J).   Please refer to",
    "the owner's manual, or documentation,  for  more complete  directions.",
};

// The characters a macro may hold: those of a number without its own letter,
// so that no macro names itself.
std::string AllowedFor(int n) {
  std::string allowed(kPhoneCharacters);
  allowed.erase(allowed.find(static_cast<char>('A' + n - 1)), 1);
  return allowed;
}

// Field n (1 = A ... 10 = J) on screen row 13 + n.
void MacroForm(App& app) {
  app.kit.FormStart(kMacroForm, 25, textwin::kFormEnds, kFirstLetterAttr);
  for (int n = 1; n <= kMacroCount; ++n) {
    app.kit.FormField(kMacroForm, n, textwin::kFieldCapitals, 13 + n, 7, kMacroWidth,
                      kFieldAttr, kFieldAttr, kProblemAttr, AllowedFor(n));
  }
}

// A macro as its field shows it: in capitals, without surrounding blanks.
std::string ShownMacro(std::string_view macro) { return InCapitals(TrimBlanks(macro)); }

void DrawMacroWindow(App& app) {
  auto& kit = app.kit;
  kit.CloseWindow(kMacroWindow);
  kit.MakeWindow(kMacroWindow, "@ Make and Edit Macro(s) ", 2, 3, 76, 23, kWindowAttr,
                 textwin::kFrameDouble);
  kit.WindowColor(kWindowAttr);
  for (std::size_t i = 0; i < kDirections.size(); ++i) {
    kit.WindowPrint(kDirections[i], 2 + static_cast<int>(i), 3);
  }
  for (std::size_t i = 0; i < kBriefly.size(); ++i) {
    kit.WindowPrint(kBriefly[i], 6 + static_cast<int>(i), 3);
  }
  for (int n = 0; n < kMacroCount; ++n) {
    kit.WindowPrint(std::string(1, static_cast<char>('A' + n)), 12 + n, 2);
  }
  kit.WindowPrint(" F1=save      ESC=abort ", 22, textwin::kCentre);
}

}  // namespace

Step MacroScreen(App& app) {
  auto& kit = app.kit;
  kit.ClearScreen(kClearedAttr);
  OnFailure(app, Step::MemoryProblemBox);
  MacroForm(app);
  DrawMacroWindow(app);
  kit.MousePlace(14, 78);
  kit.CloseWindow(kMacroWindow);
  kit.InputOptions(1, 1, 1, 0, 1);

  MacroTable& macros = app.settings.macros;
  std::vector<std::string> texts;
  for (const auto& macro : macros) texts.push_back(ShownMacro(macro));
  const textwin::FormResult result = kit.FormScreen(kMacroForm, 1, texts);
  for (int n = 0; n < kMacroCount; ++n) {
    macros[static_cast<std::size_t>(n)] = texts[static_cast<std::size_t>(n)];
  }
  if (result.endKey == textwin::kEndEsc) return Step::Restart;

  return SaveSettings(app);
}

}  // namespace tavlik
