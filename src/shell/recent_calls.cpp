// The recent-calls window (F2 on the main list of a line that hears
// calls): the list's last calls from its calls record, newest first. ENTER
// calls the highlighted one back on the line in use (an entry's number
// dials that entry), F1 opens the add screen with its number and name, ESC
// goes back.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/text_rules.h"
#include "calls/call_history.h"
#include "calls/time_texts.h"
#include "dialing/dial_text.h"
#include "shell/app.h"
#include "shell/call_history.h"
#include "shell/dial_sequence.h"
#include "shell/screen_parts.h"
#include "shell/trap.h"

namespace tavlik {
namespace {

using history::Call;

// The window shows this many calls at most, the newest.
constexpr std::size_t kMostShown = 300;
constexpr std::size_t kNameColumns = 19;
constexpr std::size_t kNumberColumns = 19;

// text cut or padded to width.
std::string Column(std::string_view text, std::size_t width) {
  std::string column(text.substr(0, width));
  column.resize(width, ' ');
  return column;
}

// "mm-dd-yyyy hh:mm" of the call's start, zeros as the letter O.
std::string StartText(const Call& call) {
  const std::optional<history::LocalTime> t = history::LocalStart(call.start);
  if (!t) return std::string(16, ' ');
  char text[40];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d %02d:%02d", t->month % 100,
                t->day % 100, t->year % 10000, t->hour % 100, t->minute % 100);
  return ZeroToLetterO(text);
}

// The length of a call talked; how a dial that was not ended.
std::string LengthText(const Call& call) {
  if (call.outcome == history::Outcome::Talked) return ElapsedText(call.seconds);
  return std::string(history::OutcomeShort(call.outcome));
}

std::string ItemOf(const Call& call) {
  return Column(history::ShownDirection(call), 8) + " " +
         Column(call.name, kNameColumns) + " " + Column(call.number, kNumberColumns) +
         " " + StartText(call) + " " + LengthText(call);
}

// Row 25: the whole name and number, and how the call ended.
std::string InfoOf(const Call& call) {
  std::string info = call.name.empty() ? "(no name)" : call.name;
  info += "  " + (call.number.empty() ? std::string("(no number)") : call.number);
  return info + "  " + std::string(history::OutcomeWord(call.outcome));
}

void DrawWindow(App& app) {
  textwin::Kit& kit = app.kit;
  RepaintLowerScreenAndVersion(app);
  kit.CloseWindow(kNameListWindow);
  kit.MakeWindow(kNameListWindow, "@ENTER=call back  F1=add to list  ESC=back", 9, 2, 77,
                 14, kWindowAttr,
                 textwin::kFrameTitle + textwin::kFrameShadow + textwin::kFrameDouble);
  kit.WindowColor(kWindowAttr);
  kit.WindowPrint(" Recent calls ", 0, textwin::kCentre);
  kit.InfoLine(25, 1, 80, kWindowAttr);
}

// The list's entry whose number dials as number does; 0 when none.
int EntryWithNumber(const App& app, std::string_view number) {
  const std::vector<PhoneEntry>& entries = app.list.entries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (SameDialledNumber(TrimTrailingBlanks(entries[i].number), number,
                          app.options.plusPrefix))
      return static_cast<int>(i + 1);
  }
  return 0;
}

// ENTER: the call's number dialled; none when it cannot be (no number, or
// one a dial must not send): two beeps, and the window stays.
std::optional<Step> CallBack(App& app, const Call& call) {
  if (call.number.empty()) return std::nullopt;
  if (const int entry = EntryWithNumber(app, call.number); entry > 0) {
    app.dial.taggedDialPos = 0;
    app.dial.tryCount = 1;
    return DialEntry(app, entry);
  }
  const std::optional<std::string> number = NumberToDial(app, call.number);
  if (!number) return std::nullopt;
  return DialNumber(app, *number, call.name);
}

// F1: the add screen with the call's name and number.
Step AddCaller(App& app, const Call& call) {
  app.addTexts = {call.name.substr(0, kNameWidth), "",
                  call.number.substr(0, kNumberWidth)};
  return Step::AddEntryScreen;
}

}  // namespace

Step RecentCallsScreen(App& app) {
  OnFailure(app, Step::EnterMainScreen);
  history::SeenNow(app);
  const std::vector<Call> calls = history::RecentCalls(app, kMostShown);
  if (calls.empty()) {
    // Said by the main list's watch as it waits again.
    app.callNotice = "No calls have been recorded for this list yet.";
    history::ShowMissedLine(app);
    return Step::ShowMainList;
  }
  std::vector<std::string> items, infos;
  for (const Call& call : calls) {
    items.push_back(ItemOf(call));
    infos.push_back(InfoOf(call));
  }
  DrawWindow(app);
  int current = 1, top = 1;
  for (;;) {
    app.kit.PickListSetup(
        std::string{textwin::kEndsOnEsc, textwin::kEndsOnEnter, textwin::kEndsOnF1,
                    textwin::kMouse, textwin::kEndsOnDoubleClick},
        "");
    app.kit.HideCursor();
    const textwin::PickResult pick =
        app.kit.PickList(items, infos, "", current, top, 0, true, nullptr);
    current = pick.current;
    top = pick.top;
    const Call& call = calls[static_cast<std::size_t>(current - 1)];
    if (pick.endKey == textwin::kEndEsc) break;
    if (pick.endKey == textwin::kEndF1) return AddCaller(app, call);
    if (std::optional<Step> dial = CallBack(app, call)) return *dial;
    TwoBeeps(app);
  }
  app.kit.CloseWindow(kNameListWindow);
  RepaintLowerScreenAndVersion(app);
  return Step::ShowMainList;
}

}  // namespace tavlik
