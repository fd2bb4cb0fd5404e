// The dial sequence: from the request to dial to the lift-phone prompt.
#include "shell/dial_sequence.h"

#include <algorithm>
#include <optional>
#include <string>

#include "base/sip_number.h"
#include "base/text_rules.h"
#include "calls/dial_result.h"
#include "calls/time_texts.h"
#include "dialing/dial_text.h"
#include "shell/app.h"
#include "shell/call_history.h"
#include "shell/line_waits.h"
#include "shell/list_store.h"
#include "shell/screen_parts.h"
#include "shell/trap.h"

namespace tavlik {
namespace {

constexpr int kShownNumberWidth = 70;
constexpr int kPromptBlanks = 43;

// Row 4 of the dialing window.
void TryLine(App& app) {
  app.kit.WindowPrint(ZeroToLetterO(" Try #" + std::to_string(app.dial.tryCount) + " "),
                      4, textwin::kCentre);
}

// Blanks the left of row 25 and writes a dialing message there.
void PromptRow(App& app, std::string_view text, int column) {
  app.kit.PutRepeat(25, 1, ' ', kPromptBlanks, kWindowAttr);
  app.kit.PutText(25, column, text, kWindowAttr);
}

// Macro expansion of the number to dial; a cycle of macros dials nothing.
bool ExpandTarget(App& app) {
  auto expanded = ExpandMacros(app.dial.target.dialNumber, app.settings.macros);
  if (!expanded) return false;
  app.dial.target.dialNumber = std::move(*expanded);
  return true;
}

// From the line's preparation to the wait for the answer; the line is open.
Step PrepareAndDial(App& app) {
  switch (PrepareLine(app)) {
    case PrepareOutcome::Restart:
      return Step::Restart;
    case PrepareOutcome::AbandonDial:
      return Step::AbandonDial;
    case PrepareOutcome::Silent:
      return Step::ModemFailure;
    case PrepareOutcome::Done:
      break;
  }
  TryLine(app);
  PromptRow(app, "Dialing...", 2);

  auto& number = app.dial.target.dialNumber;
  // The ignored sequence is cut from the target itself, so a redial finds
  // it already gone; a SIP address is called as it stands.
  if (!IsSipNumber(number)) number = RemoveIgnored(number, app.settings.ignoreDigits);
  ScreenLineHost host(app);
  history::DialledNow(app);
  if (app.line->Dial(number, host) == WaitEnd::Esc) {
    history::RecordTry(app, history::Outcome::GivenUp);
    GiveUpDial(app);
    return Step::Restart;
  }
  if (!app.line->HearsAnswer()) {
    PromptRow(app, "Lift phone & press ENTER when ringing", 1);
  }
  return Step::AwaitAnswer;
}

// A SIP address on a line that calls none: said, and not dialled; a run
// of tagged entries goes on without it.
Step SipAddressRefused(App& app) {
  constexpr std::string_view kWhy = "SIP address: dialled only with --sip";
  history::DialledNow(app);
  return ReportFailedTry(app, DialResult{DialOutcome::Failed, kWhy});
}

// From the macro expansion on: window, port, preparation, dial. A SIP
// address has no macros.
Step DialTarget(App& app) {
  const bool sipAddress = IsSipNumber(app.dial.target.dialNumber);
  if (!sipAddress && !ExpandTarget(app)) {
    // In a run of tagged entries the previous try left its port open and
    // its window on screen: the idle main list holds neither.
    app.CloseAllFiles();
    app.kit.CloseWindow(3);
    RepaintUpperArea(app);
    TwoBeeps(app);
    return Step::BackToMainList;
  }
  EntryWindow(app);
  TryLine(app);
  if (sipAddress && !app.options.line->callsSipAddresses) return SipAddressRefused(app);
  OpenLine(app);
  return PrepareAndDial(app);
}

// The list entry at that position dialled (its call counted at the end).
Step DialListEntry(App& app, int entry) {
  PhoneList& list = app.list;
  app.dial.dialledEntry = entry;
  list.selected = entry;

  const PhoneEntry& dialled = list.entry(entry);
  CallTarget& target = app.dial.target;
  target.shownName = std::string(TrimTrailingBlanks(dialled.name));
  target.logName = target.shownName;
  target.shownNote = std::string(
      TrimTrailingBlanks(std::string_view(dialled.note).substr(0, kNoteWidth)));
  target.dialNumber = std::string(TrimTrailingBlanks(dialled.number));
  app.dial.peer = CallPeer{false, target.dialNumber, target.shownName};
  return DialTarget(app);
}

}  // namespace

DialChoice ChooseDialEntry(std::string_view tags, const std::vector<int>& gone,
                           int taggedDialPos, int selected, int count) {
  // The run's order as one number: entry p is 2p, a gone one that came
  // after entry q is 2q + 1. The next is the first after the last dialled,
  // else (in a run) the first of all.
  std::optional<int> first;
  std::optional<int> next;
  const auto take = [&](int turn) {
    if (!first || turn < *first) first = turn;
    if (turn > 2 * taggedDialPos && (!next || turn < *next)) next = turn;
  };
  const std::string_view looked =
      tags.substr(0, static_cast<std::size_t>(std::max(count, 0)));
  for (std::size_t i = 0; i < looked.size(); ++i) {
    if (looked[i] == static_cast<char>(textwin::kTagMark))
      take(2 * (static_cast<int>(i) + 1));
  }
  for (const int place : gone) take(2 * place + 1);
  std::optional<int> turn = next;
  if (!turn && taggedDialPos != 0) turn = first;
  if (!turn) return {selected, 0};
  if (*turn % 2 == 0) return {*turn / 2, *turn / 2};
  const auto at = std::find(gone.begin(), gone.end(), *turn / 2);
  return {0, *turn / 2, static_cast<std::size_t>(at - gone.begin())};
}

bool AnyTagLeft(const App& app) {
  const std::string_view tags(app.list.tags);
  return !app.dial.goneTags.empty() ||
         tags.substr(0, static_cast<std::size_t>(app.list.count()))
                 .find(static_cast<char>(textwin::kTagMark)) != std::string_view::npos;
}

void UntagDialledEntry(App& app) {
  std::string& tags = app.list.tags;
  const int position = app.dial.taggedDialPos;
  if (position >= 1 && static_cast<std::size_t>(position) <= tags.size()) {
    tags[static_cast<std::size_t>(position - 1)] = ' ';
  }
}

std::string ShownNumber(std::string_view number) {
  if (number.size() <= kShownNumberWidth) return std::string(number);
  return std::string(number.substr(0, kShownNumberWidth)) + " >>";
}

void EntryWindow(App& app) {
  auto& kit = app.kit;
  const CallTarget& target = app.dial.target;
  kit.CloseWindow(kDialingWindow);
  RepaintLowerScreenAndVersion(app);
  kit.PutRepeat(25, 1, ' ', 80, kWindowAttr);
  kit.MouseHide();

  kit.MakeWindow(kDialingWindow, "", 9, textwin::kCentre, 77, 6, kWindowAttr,
                 textwin::kFrameShadow + textwin::kFrameDouble);
  kit.WindowColor(kWindowAttr);
  kit.WindowPrint(target.shownName, 1, textwin::kCentre);
  const std::string note =
      target.shownNote.empty() ? "- No Description -" : target.shownNote;
  kit.WindowPrint(ZeroToLetterO(note), 2, textwin::kCentre);
  kit.WindowPrint(ZeroToLetterO(ShownNumber(target.dialNumber)), 3, textwin::kCentre);
}

std::optional<int> EntryInListNow(App& app, int entry) {
  ListReread reread;
  {
    const TrapScope scope(app, Step::FilesProblemBox);
    reread = RereadChangedList(app);
  }
  switch (reread.kind) {
    case ListReread::Kind::Same:
      return std::max(entry, 0);
    case ListReread::Kind::Unsettled:
      return std::nullopt;
    case ListReread::Kind::Changed:
      break;
  }
  const auto now = [&reread](int position) -> int {
    if (position < 1 || static_cast<std::size_t>(position) > reread.matches.size())
      return 0;
    const auto& match = reread.matches[static_cast<std::size_t>(position - 1)];
    return match ? static_cast<int>(*match) + 1 : 0;
  };
  // The bar goes with its entry; where that is gone it keeps its place, on
  // what another program put there.
  if (const int bar = now(app.list.current); bar > 0) app.list.current = bar;
  return now(entry);
}

Step EntryNotDialled(App& app, std::optional<int> found) {
  // From the main list the list stays whole under the message. A run of
  // tagged entries left its windows (the dialing window, the call timer's)
  // on the background instead: they go.
  if (!app.view.listShown) {
    app.kit.CloseWindow(kDialingWindow);
    RepaintLowerScreenAndVersion(app);
  }
  const Step then = ListChangedMessage(
      app, found
               ? " That entry was changed or deleted by another program; not dialled. "
               : " The list is being changed by another program; nothing was dialled. ");
  // A list that does not settle stops a run (its tags stay); past an entry
  // not found the run goes on with those left, as after a call.
  if (!found) return then;
  if (AnyTagLeft(app)) return Step::DialFromList;
  app.dial.taggedDialPos = 0;
  return then;
}

Step DialFromList(App& app) {
  PhoneList& list = app.list;
  // The number dialled is the one the list holds now: read again first, the
  // tags go with their entries, and a tagged entry changed or gone since is
  // said when its turn comes.
  const std::optional<int> selected = EntryInListNow(app, list.selected);
  if (!selected) return EntryNotDialled(app, selected);
  const DialChoice choice = ChooseDialEntry(
      list.tags, app.dial.goneTags, app.dial.taggedDialPos, *selected, list.count());
  app.dial.taggedDialPos = choice.taggedDialPos;
  if (choice.gone) {
    app.dial.goneTags.erase(app.dial.goneTags.begin() +
                            static_cast<std::ptrdiff_t>(*choice.gone));
    return EntryNotDialled(app, 0);
  }
  if (choice.entry == 0) return EntryNotDialled(app, 0);
  if (choice.entry < 1 || choice.entry > list.count()) return Step::BackToMainList;
  return DialListEntry(app, choice.entry);
}

Step DialEntry(App& app, int entry) {
  // The number dialled is the one the list holds now.
  const std::optional<int> now = EntryInListNow(app, entry);
  if (!now || *now == 0) return EntryNotDialled(app, now);
  return DialListEntry(app, *now);
}

Step DialTypedNumber(App& app) {
  app.dial.tryCount = 1;  // a new dial, as from the main list
  return DialTarget(app);
}

Step Redial(App& app) { return PrepareAndDial(app); }

void GiveUpDial(App& app) {
  ScreenLineHost host(app);
  host.Status("Hanging up...");
  app.line->GiveUp(host);
}

Step AbandonDial(App& app) {
  GiveUpDial(app);  // a connection stays up otherwise
  RepaintUpperArea(app);
  PaintBackgroundRow(app, 24);
  app.CloseAllFiles();
  return Step::BackToMainList;
}

}  // namespace tavlik
