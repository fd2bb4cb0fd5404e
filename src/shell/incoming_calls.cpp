#include "shell/incoming_calls.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "calls/call_log.h"
#include "shell/app.h"
#include "shell/call_log_file.h"
#include "shell/trap.h"

namespace tavlik {
namespace {

using textwin::PickNotice;

// A call that rings while a message stands is shown again this soon.
constexpr int kShowAgainMs = 4000;

// What the line's news came to.
struct Followed {
  bool newCall = false;           // a call began to ring: one beep
  bool rang = false;              // the call that rings rang again: its line again
  std::vector<std::string> over;  // troubles that are over
};

// Follows the line's news in order into the notice to say, and logs the
// calls missed since.
Followed Follow(App& app, const std::vector<LineNews>& news) {
  std::string& notice = app.callNotice;
  Followed followed;
  for (const LineNews& piece : news) {
    switch (piece.kind) {
      case LineNews::Kind::NewCall:
        followed.newCall = true;
        break;
      case LineNews::Kind::Ring:
        followed.rang = true;
        break;
      case LineNews::Kind::Trouble:
        // In words, cut to what row 25 has room for already.
        notice = piece.reason;
        break;
      case LineNews::Kind::TroubleOver:
        // Its message goes, unsaid.
        if (notice == piece.reason) notice.clear();
        followed.over.push_back(piece.reason);
        break;
    }
  }
  // A call that can no longer be answered is missed now, not later.
  if (!LogMissedCalls(app, false)) notice = "A missed call could not be logged.";
  return followed;
}

std::string EntryNameFor(const App& app, const callerid::Caller& caller) {
  std::vector<std::string> numbers;
  numbers.reserve(app.list.entries.size());
  for (const PhoneEntry& entry : app.list.entries) numbers.push_back(entry.number);
  const int match = callerid::MatchNumber(numbers, caller.number);
  return match == 0 ? "" : app.list.entries[static_cast<std::size_t>(match - 1)].name;
}

}  // namespace

int IncomingCallWatch::Fd() { return app_.line->WatchFd(); }

int IncomingCallWatch::TimeoutMs() {
  if (!app_.callNotice.empty()) return 0;
  int timeout = -1;
  // A call not shown yet is shown at once, or after a message has stood.
  if (const auto ringing = app_.line->Ringing(); ringing && ringing->id != shownId_)
    timeout = shownProblem_.empty() ? 0 : kShowAgainMs;
  // The line's own next step (a call's line to take away, a registration
  // to try again).
  if (const auto line = app_.line->IdleWakeIn()) {
    const int ms = static_cast<int>(std::min<long long>(line->count(), 1 << 30));
    timeout = timeout < 0 ? ms : std::min(timeout, ms);
  }
  return timeout;
}

PickNotice IncomingCallWatch::Wake(bool fdReady) {
  Line& line = *app_.line;
  const Followed followed = Follow(app_, line.Idle(fdReady));
  if (followed.newCall) app_.kit.Beep();
  if (!app_.callNotice.empty()) {
    shownId_.clear();
    shownProblem_ = app_.callNotice;
    return PickNotice{PickNotice::Kind::Show, std::exchange(app_.callNotice, "")};
  }
  const std::optional<RingingCall> ringing = line.Ringing();
  // A trouble that is over takes its message away.
  if (!ringing && !shownProblem_.empty() &&
      std::find(followed.over.begin(), followed.over.end(), shownProblem_) !=
          followed.over.end()) {
    shownProblem_.clear();
    return PickNotice{PickNotice::Kind::Clear, ""};
  }
  if (ringing) {
    if (ringing->id == shownId_ && !followed.newCall && !followed.rang) return {};
    shownId_ = ringing->id;
    shownProblem_.clear();
    return PickNotice{PickNotice::Kind::Show, IncomingCallText(app_, ringing->caller)};
  }
  // Only a call's line goes by itself; a message said stays until the bar
  // moves, whatever the line brings next.
  if (shownId_.empty()) return {};
  shownId_.clear();
  return PickNotice{PickNotice::Kind::Clear, ""};
}

void CatchUpCalls(App& app) {
  // A problem found here waits to be said by the main list.
  if (app.line->HearsCalls()) Follow(app, app.line->Idle(false));
}

std::optional<RingingCall> CallToAnswer(App& app) {
  if (!app.line->AnswersCalls()) return std::nullopt;
  CatchUpCalls(app);
  return app.line->Ringing();
}

std::string IncomingCallText(const App& app, const callerid::Caller& caller) {
  return callerid::IncomingText(caller, EntryNameFor(app, caller));
}

std::string CallerLogName(const App& app, const callerid::Caller& caller) {
  return callerid::LogNameFor(caller, EntryNameFor(app, caller));
}

std::string RecentCallerLogName(App& app) {
  Line& line = *app.line;
  if (!line.HearsCalls()) return "";
  line.Idle(false);  // what came while the options menu was open
  LogMissedCalls(app, false);
  app.callNotice.clear();  // the timer's screen has no room for it now
  const auto caller = line.TakeRecentCaller();
  return caller ? CallerLogName(app, *caller) : "";
}

bool LogMissedCalls(App& app, bool ending) {
  if (!app.line->HearsCalls()) return true;
  bool logged = true;
  for (const callerid::Caller& caller : app.line->TakeMissed(ending)) {
    std::string name = CallerLogName(app, caller);
    if (name.empty()) name = "Incoming call";
    CallNotes notes;
    notes[0] = "Missed call";
    const bool dated = !caller.date.empty();
    const std::string date = dated ? caller.date : app.clock.DateText();
    const std::string time = dated ? caller.time : app.clock.TimeText();
    // The list's own recovery stays in force: a record that cannot be
    // appended is said, not a problem box.
    const TrapScope kept(app);
    logged = !Attempt([&] {
      AppendToCallLog(app, LogRecord(name, date, time, "OO:OO:OO", notes));
    }) && logged;
  }
  return logged;
}

void LogMissedNow(App& app) {
  // A modem's calls are logged by the main list's watch.
  if (!app.line->HearsCallsWhileBusy()) return;
  if (!LogMissedCalls(app, false)) app.callNotice = "A missed call could not be logged.";
}

}  // namespace tavlik
