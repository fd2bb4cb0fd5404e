// Dialing a typed number that is not in the list.
#include <optional>
#include <string>

#include "base/plus_rule.h"
#include "base/text_rules.h"
#include "dialing/dial_text.h"
#include "shell/app.h"
#include "shell/dial_sequence.h"
#include "shell/screen_parts.h"

namespace tavlik {
namespace {

// Draws the window and runs the field; returns the text as typed.
std::string AskForNumber(App& app) {
  auto& kit = app.kit;
  kit.CloseWindow(kManualDialingWindow);
  kit.MousePlace(11, 2);
  RepaintLowerScreenAndVersion(app);

  kit.MakeWindow(kManualDialingWindow, "@\xB5 Manual Dialing \xC6", 10, 2, 77, 4,
                 kFieldAttr, textwin::kFrameShadow + textwin::kFrameDouble);
  kit.WindowColor(kFieldAttr);
  kit.WindowPrint("Type a phone number.  Use ~ to pause" +
                      SignedNumberText(app.settings.PauseLength()) +
                      " sec.  Press ENTER to dial.",
                  1, textwin::kCentre);

  // The editing options are those set last, by whichever screen that was.
  // The SIP line keeps an international number's "+".
  kit.InputBoxKeys(
      "", app.options.line->keepsPlus ? kPhoneCharactersWithPlus : kPhoneCharacters);
  // ESC dials like ENTER: the end key is not looked at.
  const textwin::InputResult typed =
      kit.InputBox(textwin::kBoxCapitals, 12, 11, 60, kFieldAttr, kFieldAttr,
                   app.dial.lastManualNumber);
  kit.InputBoxClose(0);
  return typed.text;
}

}  // namespace

std::optional<std::string> NumberToDial(const App& app, std::string_view typed) {
  // Macros that name each other in a cycle are refused like a number
  // holding characters the modem must not get.
  std::optional<std::string> expanded =
      ExpandMacros(std::string(typed), app.settings.macros);
  const bool keepsPlus = app.options.line->keepsPlus;
  if (!expanded ||
      !ManualNumberAcceptable(keepsPlus ? WithPlusAs(*expanded, "") : *expanded)) {
    return std::nullopt;
  }
  return expanded;
}

Step DialNumber(App& app, const std::string& number, std::string name) {
  app.dial.target = CallTarget{"Dialing", number, "", number};
  app.dial.peer = CallPeer{false, number, std::move(name)};
  app.dial.dialledEntry = 0;
  // A typed number is no tagged entry: its failed tries redial it.
  app.dial.taggedDialPos = 0;
  return Step::DialTypedNumber;
}

Step ManualDialing(App& app) {
  for (;;) {
    const std::string typed = AskForNumber(app);
    app.dial.lastManualNumber = typed;
    app.dial.target.dialNumber = typed;
    if (typed.empty()) {
      RepaintUpperArea(app);
      return Step::BackToMainList;
    }
    const std::optional<std::string> expanded = NumberToDial(app, typed);
    if (!expanded) {
      app.kit.Beep();
      continue;
    }
    return DialNumber(app, *expanded, "");
  }
}

}  // namespace tavlik
