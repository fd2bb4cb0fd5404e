// After the dial: the wait for the line's result or the user's ENTER, the
// hang-up, the call timer and the timer for an incoming call.
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "calls/dial_result.h"
#include "lines/line.h"
#include "shell/app.h"
#include "shell/call_history.h"
#include "shell/dial_sequence.h"
#include "shell/incoming_calls.h"
#include "shell/line_waits.h"
#include "shell/notes.h"
#include "shell/screen_parts.h"
#include "shell/status_row.h"
#include "shell/trap.h"

namespace tavlik {
namespace {

using textwin::KeyCode;
using textwin::WaitResult;

// ESC in the result wait without tagged entries: back to the main list as
// it was, the list not read again.
Step ResumeMainList(App& app) {
  app.CloseAllFiles();
  PaintBackgroundRow(app, 24);
  app.kit.CloseWindow(kDialingWindow);
  for (int row = 15; row <= 24; ++row) PaintBackgroundRow(app, row, 44, 37);
  RepaintUpperArea(app);
  VersionBox(app);
  return Step::ShowMainList;
}

// ESC in the result wait, or a line that cannot call at all: back to the
// main list as it was; a run of tagged entries ends (its tags stay).
Step EndRun(App& app) {
  app.dial.taggedDialPos = 0;
  return ResumeMainList(app);
}

// How a try ended, on row 25 at once; then in the calls record.
void TellTry(App& app, const DialResult& result) {
  StatusMessage(app, result.message, 2);
  if (!history::Kept(app)) return;
  app.kit.Present();
  if (const std::optional<history::Outcome> ended = history::OutcomeOfTry(result))
    history::RecordTryNow(app, *ended);
}

}  // namespace

// A failed try: the message, two seconds, then the next tagged entry, or
// the same number again (a number that cannot be reached is not).
Step ReportFailedTry(App& app, const DialResult& result) {
  TellTry(app, result);
  const WaitEnd waited = LineWait(app, 2);
  if (app.dial.taggedDialPos != 0) {
    // On a line whose dial leaves ESC no moment of its own, ESC here is
    // the user's way to stop the run.
    if (waited == WaitEnd::Esc && app.line->EscEndsTaggedRun()) return EndRun(app);
    // A number that cannot be reached leaves the run: its tag goes, or the
    // run would come back to it for ever.
    if (result.outcome == DialOutcome::Failed) {
      UntagDialledEntry(app);
      if (!AnyTagLeft(app)) return EndRun(app);
    }
    ++app.dial.tryCount;
    return Step::DialFromList;
  }
  if (waited == WaitEnd::Esc || result.outcome == DialOutcome::Failed) {
    return ResumeMainList(app);
  }
  ++app.dial.tryCount;
  return Step::Redial;
}

namespace {

// The line cannot call at all: the message, then the main list; a run of
// tagged entries ends with it (its tags stay).
Step ReportRefusedLine(App& app, const DialResult& result) {
  TellTry(app, result);
  LineWait(app, 2);
  return EndRun(app);
}

// The user has lifted the handset: the line lets go of the call.
Step HangUp(App& app) {
  OnFailure(app, Step::Restart);
  ScreenLineHost host(app);
  const WaitEnd hungUp = app.line->HangUp(host);
  app.CloseAllFiles();
  app.kit.WindowColor(kWindowAttr);
  return hungUp == WaitEnd::Esc ? Step::Restart : Step::RunCallTimer;
}

// The step a result leads to; none while the wait goes on.
std::optional<Step> FollowResult(App& app, const DialResult& result) {
  switch (result.outcome) {
    case DialOutcome::Redial:
    case DialOutcome::Failed:
      return ReportFailedTry(app, result);
    case DialOutcome::Abandon:
      history::RecordTry(app, history::Outcome::NoVoice);
      return Step::AbandonDial;
    case DialOutcome::LineRefused:
      return ReportRefusedLine(app, result);
    case DialOutcome::Connected:
      app.kit.WindowColor(kWindowAttr);
      return Step::RunCallTimer;
    case DialOutcome::Ringing:
      StatusMessage(app, result.message, 2);
      return std::nullopt;
  }
  return Step::AbandonDial;
}

// How long a wait may sleep: to the next clock second, or sooner when the
// line has something to do.
int WaitMs(const App& app, std::optional<std::chrono::milliseconds> line) {
  int wait = app.clock.MillisToNextSecond();
  if (line)
    wait = std::min(wait, static_cast<int>(std::max<long long>(0, line->count())));
  return wait;
}

}  // namespace

Step AwaitAnswer(App& app) {
  Line& line = *app.line;
  const RingNoticeAt notice(app, RingPlace::BesideStatus);
  for (;;) {
    // A line with a result of its own time is asked when that is, so that
    // it is not told a second late.
    const WaitResult waited =
        app.kit.Wait(WaitMs(app, line.AnswerWakeIn()), line.WatchFd());
    if (waited.kind == WaitResult::Kind::KeyPressed) {
      if (waited.key.Is(KeyCode::Enter) && !line.HearsAnswer()) return HangUp(app);
      if (waited.key.Is(KeyCode::Esc)) {
        history::RecordTry(app, history::Outcome::GivenUp);
        GiveUpDial(app);
        return Step::Restart;
      }
    }
    ShowStatusClock(app);
    const auto result = line.TakeResult(waited.kind == WaitResult::Kind::FdReady);
    LogMissedNow(app);
    if (!result) continue;
    if (const std::optional<Step> next = FollowResult(app, *result)) return *next;
  }
}

namespace {

constexpr std::string_view kFarEndGone = " The other side has hung up. ";

// When the far end ended the call the line carried.
std::chrono::steady_clock::time_point FarEndedAt(const App& app) {
  return app.line->CallEnded().value_or(app.clock.Now());
}

// The call that goes on while its notes are taken: its tones, calls that
// ring and go, and its end by the far end, which the form then says on its
// bottom line. The call's length stops there.
class CallNotesWatch final : public textwin::PickWatch {
 public:
  explicit CallNotesWatch(App& app) : app_(app) {}

  int Fd() override { return ended_ ? -1 : app_.line->WatchFd(); }
  int TimeoutMs() override {
    const auto wake = ended_ ? std::nullopt : app_.line->CallWakeIn();
    return wake ? static_cast<int>(std::max<long long>(0, wake->count())) : -1;
  }
  textwin::PickNotice Wake(bool fdReady) override {
    if (!ended_ && !app_.line->KeepCall(fdReady)) {
      ended_ = true;
      app_.call.ended = FarEndedAt(app_);
      const int column = (80 - static_cast<int>(kFarEndGone.size())) / 2 + 1;
      app_.kit.PutText(25, column, kFarEndGone, kWindowAttr);
    }
    LogMissedNow(app_);
    return {};
  }

 private:
  App& app_;
  bool ended_ = false;
};

// Row 25's timer and the timer window, over the picture of the dialing
// window, whose slot it takes: the name, note and number stay in view.
void ShowTimerWindow(App& app) {
  auto& kit = app.kit;
  kit.WindowColor(kWindowAttr);
  kit.PutRepeat(25, 1, ' ', 43, kWindowAttr);
  kit.PutText(25, 2, "Call timer: OO:OO:OO  ", kWindowAttr);

  kit.CloseWindow(kDialingWindow);
  kit.MakeWindow(kCallTimerWindow, "", 18, 5, 37, 4, kWindowAttr,
                 textwin::kFrameShadow + textwin::kFrameDouble);
  kit.WindowColor(kWindowAttr);
  kit.WindowPrint("Press F5 to take notes.", 1, textwin::kCentre);
  kit.WindowPrint("Press ESC when your call is done.", 2, textwin::kCentre);
}

// The call's start: its time and date now, its length and notes empty.
void StartTiming(App& app) {
  CallRecord& call = app.call;
  call.startTime = app.clock.TimeText();
  call.startDate = app.clock.DateText();
  // Counted from the start of the clock's current second, so the timer
  // counts whole seconds of the time of day and ticks with the clock beside
  // it.
  call.started =
      app.clock.Now() - std::chrono::milliseconds(1000 - app.clock.MillisToNextSecond());
  call.ended.reset();
  call.lengthText = "OO:OO:OO";
  call.notesLine = 0;
  call.tones.clear();
  call.tonesShownUntil.reset();
}

// Keypad tones typed in the call timer stand on row 25 beside the timer,
// over the date, this long after the last one.
constexpr std::chrono::seconds kTonesShownFor{10};
constexpr int kTonesColumn = kBesideStatusColumn;
constexpr std::size_t kTonesWidth = 38;  // up to the clock's column

bool IsToneKey(const textwin::Key& key) {
  return key.Is(KeyCode::Char) &&
         ((key.ch >= '0' && key.ch <= '9') || key.ch == '*' || key.ch == '#');
}

// " Tones: 12# ": the tones sent lately, as many of the last as there is
// room for; the date again once they have stood long enough.
void ShowTones(App& app) {
  CallRecord& call = app.call;
  if (!call.tonesShownUntil) return;
  if (app.clock.Now() >= *call.tonesShownUntil) {
    call.tonesShownUntil.reset();
    app.kit.PutRepeat(25, kTonesColumn, ' ', static_cast<int>(kTonesWidth), kWindowAttr);
    ShowStatusDate(app);
    return;
  }
  constexpr std::string_view kSaid = " Tones: ";
  const std::size_t room = kTonesWidth - kSaid.size() - 1;
  const std::string_view tones(call.tones);
  std::string text =
      std::string(kSaid) +
      std::string(tones.substr(tones.size() - std::min(room, tones.size()))) + " ";
  text.resize(kTonesWidth, ' ');
  app.kit.PutText(25, kTonesColumn, text, kWindowAttr);
}

// A digit, "*" or "#" in a call the line carries goes to the far end as a
// keypad tone (a voice menu's choice), and row 25 shows it; false for any
// other key, or a line that carries no call.
bool SendTone(App& app, const textwin::Key& key) {
  if (!IsToneKey(key)) return false;
  const char tone = static_cast<char>(key.ch);
  if (!app.line->SendTones(std::string_view(&tone, 1))) return false;
  app.call.tones += tone;
  app.call.tonesShownUntil = app.clock.Now() + kTonesShownFor;
  ShowTones(app);
  return true;
}

// The far end has ended the call: its length is taken at the hang-up.
Step CallOver(App& app) {
  ShowCallTimer(app);
  return Step::FinishCall;
}

// F5: the notes during the call, which goes on meanwhile; the end of the
// call when the far end hung up during them (the length stands as the form
// took it).
std::optional<Step> NotesDuringCall(App& app, bool carried) {
  CallNotesWatch watch(app);
  TakeNotes(app, "@Type your comments and notes below.  Press F1 to go back.",
            carried ? &watch : nullptr);
  if (app.call.ended) return CallOver(app);
  return std::nullopt;
}

// What a key in the call timer leads to; none while the timer goes on.
std::optional<Step> FollowTimerKey(App& app, const textwin::Key& key, bool carried) {
  if (key.Is(KeyCode::F5)) return NotesDuringCall(app, carried);
  if (key.Is(KeyCode::Esc) || key.IsChar('Q') || key.IsChar('q')) {
    app.line->EndCall();
    return Step::FinishCall;
  }
  if (carried) SendTone(app, key);
  return std::nullopt;
}

// The call the line carries, followed in the timer's wait: the call's end
// when the far end has ended it (as ESC would; its length is taken at the
// hang-up).
std::optional<Step> FollowCarriedCall(App& app, const WaitResult& waited) {
  if (!app.line->KeepCall(waited.kind == WaitResult::Kind::FdReady)) {
    app.call.ended = FarEndedAt(app);
    return CallOver(app);
  }
  LogMissedNow(app);
  return std::nullopt;
}

// One pass of the timer: the clock and the timer shown, a wait, and what
// ended it followed; the step that follows once the call is over.
std::optional<Step> TimerPass(App& app, bool carried) {
  Line& line = *app.line;
  ShowStatusClock(app);
  ShowCallTimer(app);
  ShowTones(app);
  // The timer counts from the start of a clock second, so both change
  // together: one wake-up and one update a second.
  const WaitResult waited =
      app.kit.Wait(WaitMs(app, line.CallWakeIn()), carried ? line.WatchFd() : -1);
  if (carried) {
    if (std::optional<Step> over = FollowCarriedCall(app, waited)) return over;
  }
  if (waited.kind != WaitResult::Kind::KeyPressed) return std::nullopt;
  return FollowTimerKey(app, waited.key, carried);
}

}  // namespace

Step RunCallTimer(App& app) {
  OnFailure(app, Step::Restart);
  // A SIP call stays up while it is timed; the line's other files close.
  app.CloseFilesKeepingCall();
  ShowTimerWindow(app);
  StartTiming(app);
  const bool carried = app.line->CarriesCall();
  // A call that comes in meanwhile is told beside the timer.
  const RingNoticeAt notice(app, RingPlace::BesideStatus);
  for (;;) {
    if (const std::optional<Step> next = TimerPass(app, carried)) return *next;
  }
}

namespace {

// Answers the call and waits for the caller to take the answer; false when
// it failed (said on the main list, the call logged as missed). ESC gives
// the answer up.
bool AnswerRingingCall(App& app, const RingingCall& call) {
  Line& line = *app.line;
  if (!line.Answer(call.id)) {
    // It rang no more: its caller gave up (it is logged as missed).
    LogMissedNow(app);
    app.callNotice = std::string(kCallerGaveUp);
    return false;
  }
  bool answering = true;
  StatusMessage(app, " Answering... ", 1);
  const RingNoticeAt notice(app, RingPlace::BesideStatus);
  AnswerState state = AnswerState::Waiting;
  while (answering && state == AnswerState::Waiting) {
    const WaitResult waited =
        app.kit.Wait(app.clock.MillisToNextSecond(), line.WatchFd());
    if (waited.kind == WaitResult::Kind::KeyPressed && waited.key.Is(KeyCode::Esc)) {
      ScreenLineHost host(app);
      line.GiveUp(host);
      answering = false;
    }
    ShowStatusClock(app);
    state = line.Answering(waited.kind == WaitResult::Kind::FdReady);
  }
  if (answering && state == AnswerState::Up) return true;
  LogMissedNow(app);
  const std::string problem = line.AnswerProblem();
  app.callNotice = problem.empty() ? "The call was not answered." : problem;
  return false;
}

}  // namespace

Step StartIncomingCall(App& app) {
  // A call that rings on a line that answers calls is answered; its caller
  // is then the one the call is logged with.
  std::string caller;
  CallPeer peer{true, "", ""};
  if (const std::optional<RingingCall> ringing = ShownCall(app)) {
    if (!AnswerRingingCall(app, *ringing)) return Step::BackToMainList;
    caller = CallerLogName(app, ringing->caller);
    peer = CallPeerOf(app, ringing->caller);
  } else {
    // A call that has just rung (caller ID) is logged with its caller's name.
    caller = RecentCallerLogName(app, &peer);
  }
  app.dial.target = CallTarget{"", "Incoming call", "", "Incoming call"};
  // The window's description line names it too.
  if (!caller.empty()) {
    app.dial.target.shownNote = caller;
    app.dial.target.logName = std::move(caller);
  }
  app.dial.peer = std::move(peer);
  app.dial.dialledEntry = 0;
  app.dial.taggedDialPos = 0;
  EntryWindow(app);
  return Step::RunCallTimer;
}

}  // namespace tavlik
