// "Add to The Tavlik's list" and "Edit an entry": one three-field form in
// window 2; F1 saves through the list store, ESC abandons.
#include <string>
#include <utility>
#include <vector>

#include "base/sip_number.h"
#include "base/text_rules.h"
#include "dialing/dial_text.h"
#include "shell/app.h"
#include "shell/list_store.h"
#include "shell/screen_parts.h"
#include "shell/trap.h"

namespace tavlik {
namespace {

// Draws the window with its labels and key help and defines form 2.
void DrawEntryWindow(App& app, std::string_view title) {
  textwin::Kit& kit = app.kit;
  RepaintLowerScreen(app);
  kit.MakeWindow(kEntryWindow, title, 10, 9, 64, 14, kWindowAttr,
                 textwin::kFrameTitle + textwin::kFrameShadow + textwin::kFrameDouble);
  kit.WindowColor(kWindowAttr);
  kit.WindowPrint("Name:", 2, 2);
  kit.WindowPrint("Note:", 5, 2);
  kit.WindowPrint("Number:", 8, 2);
  kit.WindowPrint(" F1=Save    ESC=Abort ", 11, textwin::kCentre);
}

void DefineEntryFields(App& app) {
  textwin::Kit& kit = app.kit;
  kit.FormStart(kEntryForm, 25, textwin::kFormEnds, kFirstLetterAttr);
  kit.FormField(kEntryForm, 1, textwin::kFieldAsTyped, 15, 11, kNameWidth, kFieldAttr,
                kFieldAttr, kProblemAttr, "");
  kit.FormField(kEntryForm, 2, textwin::kFieldAsTyped, 18, 11, kNoteWidth, kFieldAttr,
                kFieldAttr, kProblemAttr, "");
  // A typed or pasted "+" is the international prefix, as in an import; on
  // the SIP line it stays, and the number is called in international form.
  const bool keepsPlus = app.options.line->keepsPlus;
  kit.FormField(kEntryForm, 3, textwin::kFieldCapitals, 21, 11, kNumberWidth, kFieldAttr,
                kFieldAttr, kProblemAttr,
                keepsPlus ? kPhoneCharactersWithPlus : kPhoneCharacters);
  if (!keepsPlus) kit.FieldTypedText(kEntryForm, 3, '+', app.options.plusPrefix);
  // On a line that calls SIP addresses, "sip:" leads to one.
  if (app.options.line->callsSipAddresses)
    kit.FieldAfterScheme(kEntryForm, 3, kSipScheme, kSipAddressCharacters);
}

// True when the line calls SIP addresses and number is one it cannot
// call (without a user or a host), or a "sip:" typed only in part. Any
// other number is kept as the field took it.
bool NoNumberToKeep(const App& app, const std::string& number) {
  if (!app.options.line->callsSipAddresses) return false;
  if (IsSipNumber(number)) return !IsWellFormedSipNumber(number);
  return !number.empty() && number.size() < kSipScheme.size() &&
         InSmallLetters(number) == kSipScheme.substr(0, number.size());
}

// Runs the form until ESC, or F1 with a number the line can keep; for
// one it cannot, two beeps, row 25 says why and the form goes on in the
// number field.
textwin::FormResult RunEntryForm(App& app, std::vector<std::string>& texts) {
  int start = 1;
  for (;;) {
    const textwin::FormResult result = app.kit.FormScreen(kEntryForm, start, texts);
    if (result.endKey != textwin::kEndF1 || texts[0].empty() ||
        !NoNumberToKeep(app, texts[2]))
      return result;
    TwoBeeps(app);
    StatusMessage(app,
                  "Not a SIP address: sip:USER@HOST or sip:USER, of letters, "
                  "digits, @ . - _");
    start = 3;
  }
}

}  // namespace

Step AddEntryScreen(App& app) {
  textwin::Kit& kit = app.kit;
  if (app.list.count() >= kListCapacity) {
    ListFullMessage(app);
    RepaintMenuAreaAndVersion(app);
    return Step::ShowMainList;
  }

  kit.CloseWindow(kEntryWindow);
  kit.CloseWindow(kMenuWindow);
  DrawEntryWindow(app, "@ Add to The Tavlik's list ");
  OnFailure(app, Step::MemoryProblemBox);
  DefineEntryFields(app);
  std::vector<std::string> texts = std::exchange(app.addTexts, {});
  texts.resize(3);
  // The editing options of the last form or input box stay in force.
  const textwin::FormResult result = RunEntryForm(app, texts);
  if (result.endKey != textwin::kEndF1 || texts[0].empty() || texts[2].empty()) {
    return Step::Restart;
  }
  return AddEntry(app, texts[0], texts[1], texts[2]);
}

Step EditEntryScreen(App& app) {
  textwin::Kit& kit = app.kit;
  const int selected = app.list.selected;
  if (selected < 1 || selected > app.list.count()) return Step::Restart;

  kit.CloseWindow(kEntryWindow);
  DrawEntryWindow(app, "@ Edit an entry ");
  OnFailure(app, Step::MemoryProblemBox);
  DefineEntryFields(app);
  const PhoneEntry& entry = app.list.entry(selected);
  std::vector<std::string> texts = {
      std::string(TrimTrailingBlanks(entry.name)),
      std::string(TrimTrailingBlanks(entry.displayLine.substr(0, kNoteWidth))),
      std::string(TrimTrailingBlanks(entry.number)),
  };
  kit.InputOptions(1, 1, 1, 0, 1);
  const textwin::FormResult result = RunEntryForm(app, texts);
  if (result.endKey == textwin::kEndEsc) return Step::Restart;
  return StoreEntry(app, texts[0], texts[1], texts[2]);
}

}  // namespace tavlik
