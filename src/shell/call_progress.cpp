// After the dial: the wait for the modem's result or the user's ENTER, the
// hang-up, the call timer and the timer for an incoming call.
#include <chrono>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "calls/answer_watch.h"
#include "shell/app.h"
#include "shell/caller_id_watch.h"
#include "shell/dial_sequence.h"
#include "shell/modem_channel.h"
#include "shell/notes.h"
#include "shell/screen_parts.h"
#include "shell/status_row.h"

namespace tavlik {
namespace {

using textwin::KeyCode;
using textwin::WaitResult;

// Takes what the modem sent into the answer text (its last 100 characters
// are kept). A port that reports readiness but has nothing to give, or whose
// read fails, has gone away: it is closed so that the wait no longer watches
// it and goes on with the keyboard alone.
void TakeAnswer(App& app, bool portSignalled) {
  if (!app.modem.IsOpen()) return;
  try {
    if (app.modem.Waiting() > 0) {
      AppendAnswer(app.dial.answerText, app.modem.ReadWaiting());
    } else if (portSignalled) {
      app.modem.Close();
    }
  } catch (const Failure&) {
    app.modem.Close();
  }
}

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

// Busy, no answer or no dial tone: the message, two seconds, then the next
// try.
Step ReportFailedTry(App& app, std::string_view message) {
  app.dial.answerText.clear();
  StatusMessage(app, message, 2);
  const WaitEnd waited = ModemWait(app, 2);
  if (app.dial.taggedDialPos != 0) {
    ++app.dial.tryCount;
    return Step::DialFromList;
  }
  if (waited == WaitEnd::Esc) return ResumeMainList(app);
  ++app.dial.tryCount;
  return Step::Redial;
}

// The user has lifted the handset: the modem lets go of the line.
Step HangUp(App& app) {
  app.trap = Step::Restart;
  const WaitEnd hungUp = SendHangUp(app);
  app.CloseAllFiles();
  app.kit.WindowColor(kWindowAttr);
  return hungUp == WaitEnd::Esc ? Step::Restart : Step::RunCallTimer;
}

}  // namespace

Step AwaitAnswer(App& app) {
  for (;;) {
    const int fd = app.modem.IsOpen() ? app.modem.fd() : -1;
    const WaitResult waited = app.kit.Wait(app.clock.MillisToNextSecond(), fd);
    if (waited.kind == WaitResult::Kind::KeyPressed) {
      if (waited.key.Is(KeyCode::Enter)) return HangUp(app);
      if (waited.key.Is(KeyCode::Esc)) return Step::Restart;
    }
    ShowStatusClock(app);
    TakeAnswer(app, waited.kind == WaitResult::Kind::FdReady);
    const std::string_view word = ResultWord(app.dial.answerText);
    if (word.empty()) continue;
    const std::string_view message = ResultMessage(word);
    if (message.empty()) return Step::AbandonDial;  // CONNECT
    return ReportFailedTry(app, message);
  }
}

Step RunCallTimer(App& app) {
  auto& kit = app.kit;
  app.trap = Step::Restart;
  app.CloseAllFiles();
  kit.WindowColor(kWindowAttr);
  kit.PutRepeat(25, 1, ' ', 43, kWindowAttr);
  kit.PutText(25, 2, "Call timer: OO:OO:OO  ", kWindowAttr);

  kit.CloseWindow(kDialingWindow);
  kit.MakeWindow(kCallTimerWindow, "", 18, 5, 37, 4, kWindowAttr,
                 textwin::kFrameShadow + textwin::kFrameDouble);
  kit.WindowColor(kWindowAttr);
  kit.WindowPrint("Press F5 to take notes.", 1, textwin::kCentre);
  kit.WindowPrint("Press ESC when your call is done.", 2, textwin::kCentre);

  CallRecord& call = app.call;
  call.startTime = app.clock.TimeText();
  call.startDate = app.clock.DateText();
  // Counted from the start of the clock's current second, so the timer
  // counts whole seconds of the time of day and ticks with the clock beside
  // it.
  call.started =
      app.clock.Now() - std::chrono::milliseconds(1000 - app.clock.MillisToNextSecond());
  call.lengthText = "OO:OO:OO";
  call.notesLine = 0;

  for (;;) {
    ShowStatusClock(app);
    ShowCallTimer(app);
    // The timer counts from the start of a clock second, so both change
    // together: one wake-up and one update a second.
    const WaitResult waited = kit.Wait(app.clock.MillisToNextSecond());
    if (waited.kind != WaitResult::Kind::KeyPressed) continue;
    const textwin::Key& key = waited.key;
    if (key.Is(KeyCode::F5)) {
      TakeNotes(app, "@Type your comments and notes below.  Press F1 to go back.");
    } else if (key.Is(KeyCode::Esc) || key.IsChar('Q') || key.IsChar('q')) {
      return Step::FinishCall;
    }
  }
}

Step StartIncomingCall(App& app) {
  app.dial.target = CallTarget{"", "Incoming call", "", "Incoming call"};
  // A call that has just rung is logged with its caller's name.
  // The window's description line names it too.
  if (std::string caller = RecentCallerLogName(app); !caller.empty()) {
    app.dial.target.shownNote = caller;
    app.dial.target.logName = std::move(caller);
  }
  app.dial.dialledEntry = 0;
  app.dial.taggedDialPos = 0;
  EntryWindow(app);
  return Step::RunCallTimer;
}

}  // namespace tavlik
