#include "shell/incoming_calls.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "calls/call_log.h"
#include "shell/app.h"
#include "shell/call_history.h"
#include "shell/call_log_file.h"
#include "shell/screen_parts.h"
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
      case LineNews::Kind::TroubleStill:
        if (notice.empty()) notice = piece.reason;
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

// The line's own next step (a call's line to take away, a registration to
// try again), in milliseconds; -1: none.
int LineWakeMs(const Line& line) {
  const auto wake = line.IdleWakeIn();
  if (!wake) return -1;
  return static_cast<int>(std::clamp<long long>(wake->count(), 0, 1 << 30));
}

// The call that rings as the main list's watch shows it: on a line that
// answers calls the kit's notice shows it instead (RingNotice).
std::optional<RingingCall> ListsOwnCall(const Line& line) {
  return line.AnswersCalls() ? std::nullopt : line.Ringing();
}

// The overlay's row 25: the notice from its column, in the help line's
// colour, the rest of its part of the row blank.
std::string RowOf(const std::string& text, int column) {
  std::string row = " " + text;
  row.resize(
      static_cast<std::size_t>(textwin::kCols) + 1 - static_cast<std::size_t>(column),
      ' ');
  return row;
}

}  // namespace

bool RingNotice::Follows() const {
  // On the main list the list's own watch follows the line; a modem's port
  // a dial holds is not caller ID's.
  return !mainList_ && app_.line->HearsCallsNow();
}

int RingNotice::Fd() { return Follows() ? app_.line->WatchFd() : -1; }

int RingNotice::TimeoutMs() { return Follows() ? LineWakeMs(*app_.line) : -1; }

void RingNotice::Wake(bool fdReady) {
  if (!Follows()) return;
  // The line's trouble stays in callNotice for the main list to say.
  if (Follow(app_, app_.line->Idle(fdReady)).newCall) app_.kit.Beep();
}

std::optional<textwin::RowOverlay> RingNotice::Overlay() {
  const Line& line = *app_.line;
  shown_ = mainList_ && !line.AnswersCalls() ? std::nullopt : line.Ringing();
  if (!shown_) return std::nullopt;
  const bool beside = place_ == RingPlace::BesideStatus;
  const int column = beside ? kBesideStatusColumn : 1;
  const callerid::Caller& caller = shown_->caller;
  // Made again only when the call, what is known of its caller or the
  // place has changed: the list is searched for the caller's entry.
  std::string key =
      shown_->id + '\n' + caller.name + '\n' + caller.number + (beside ? "\nb" : "\nr");
  if (key != key_) {
    const auto width = static_cast<std::size_t>(textwin::kCols - column);
    text_ = RowOf(IncomingCallText(app_, caller, width), column);
    key_ = std::move(key);
  }
  return textwin::RowOverlay{textwin::kRows, column, text_, kWindowAttr};
}

RingNoticeAt::RingNoticeAt(App& app, RingPlace place, bool mainList)
    : notice_(app.ringNotice.get()) {
  if (notice_ == nullptr) return;
  place_ = std::exchange(notice_->place_, place);
  mainList_ = std::exchange(notice_->mainList_, mainList);
}

RingNoticeAt::~RingNoticeAt() {
  if (notice_ == nullptr) return;
  notice_->place_ = place_;
  notice_->mainList_ = mainList_;
}

int IncomingCallWatch::Fd() { return app_.line->WatchFd(); }

int IncomingCallWatch::TimeoutMs() {
  if (!app_.callNotice.empty()) return 0;
  int timeout = -1;
  // A call not shown yet is shown at once, or after a message has stood.
  if (const auto ringing = ListsOwnCall(*app_.line); ringing && ringing->id != shownId_)
    timeout = shownProblem_.empty() ? 0 : kShowAgainMs;
  if (const int line = LineWakeMs(*app_.line); line >= 0)
    timeout = timeout < 0 ? line : std::min(timeout, line);
  return timeout;
}

PickNotice IncomingCallWatch::Wake(bool fdReady) {
  Line& line = *app_.line;
  const Followed followed = Follow(app_, line.Idle(fdReady));
  // A call missed now is counted at once.
  history::ShowMissedLine(app_);
  if (followed.newCall) app_.kit.Beep();
  if (!app_.callNotice.empty()) {
    shownId_.clear();
    shownProblem_ = app_.callNotice;
    return PickNotice{PickNotice::Kind::Show, std::exchange(app_.callNotice, "")};
  }
  const std::optional<RingingCall> ringing = ListsOwnCall(line);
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

std::optional<RingingCall> ShownCall(App& app) {
  if (!app.line->AnswersCalls() || !app.ringNotice) return std::nullopt;
  // The notice shown is kept: what is read now is shown at the next wait.
  std::optional<RingingCall> shown = app.ringNotice->Shown();
  CatchUpCalls(app);
  return shown;
}

bool CallRings(App& app) {
  if (!app.line->AnswersCalls()) return false;
  CatchUpCalls(app);
  return app.line->Ringing().has_value();
}

void DeclineCall(App& app, const RingingCall& call) {
  if (!app.line->Decline(call.id)) return;
  if (!LogDeclinedCall(app, call.caller))
    app.callNotice = "A declined call could not be logged.";
}

std::string CallerEntryName(const App& app, const callerid::Caller& caller) {
  std::vector<std::string> numbers;
  numbers.reserve(app.list.entries.size());
  for (const PhoneEntry& entry : app.list.entries) numbers.push_back(entry.number);
  const int match = callerid::MatchNumber(numbers, caller.number);
  return match == 0 ? "" : app.list.entries[static_cast<std::size_t>(match - 1)].name;
}

CallPeer CallPeerOf(const App& app, const callerid::Caller& caller) {
  std::string name = CallerEntryName(app, caller);
  if (name.empty()) name = callerid::NameOf(caller);
  return CallPeer{true, callerid::NumberOf(caller), std::move(name)};
}

std::string IncomingCallText(const App& app, const callerid::Caller& caller,
                             std::size_t width) {
  return callerid::IncomingText(caller, CallerEntryName(app, caller), width);
}

std::string CallerLogName(const App& app, const callerid::Caller& caller) {
  return callerid::LogNameFor(caller, CallerEntryName(app, caller));
}

std::string RecentCallerLogName(App& app, CallPeer* peer) {
  Line& line = *app.line;
  if (!line.HearsCalls()) return "";
  line.Idle(false);  // what came while the options menu was open
  LogMissedCalls(app, false);
  app.callNotice.clear();  // the timer's screen has no room for it now
  const auto caller = line.TakeRecentCaller();
  if (caller && peer != nullptr) *peer = CallPeerOf(app, *caller);
  return caller ? CallerLogName(app, *caller) : "";
}

namespace {

// The record of a call that rang here and was not talked: under the
// caller's name, when it began to ring, length OO:OO:OO, the note saying
// why, and the same in the calls record with its outcome. False when the
// log's record could not be appended. Every missed and declined call is
// written here, and only here.
bool LogNotTalked(App& app, const callerid::Caller& caller, std::string_view why,
                  history::Outcome outcome) {
  std::string name = CallerLogName(app, caller);
  if (name.empty()) name = "Incoming call";
  CallNotes notes;
  notes[0] = why;
  const bool dated = !caller.date.empty();
  const std::string date = dated ? caller.date : app.clock.DateText();
  const std::string time = dated ? caller.time : app.clock.TimeText();
  // The list's own recovery stays in force: a record that cannot be
  // appended is said, not a problem box.
  const TrapScope kept(app);
  const bool logged = !Attempt(
      [&] { AppendToCallLog(app, LogRecord(name, date, time, "OO:OO:OO", notes)); });
  history::RecordNotTalked(app, caller, outcome, date, time);
  return logged;
}

}  // namespace

bool LogMissedCalls(App& app, bool ending) {
  if (!app.line->HearsCalls()) return true;
  bool logged = true;
  for (const callerid::Caller& caller : app.line->TakeMissed(ending))
    logged = LogNotTalked(app, caller, "Missed call", history::Outcome::Missed) && logged;
  return logged;
}

bool LogDeclinedCall(App& app, const callerid::Caller& caller) {
  return LogNotTalked(app, caller, "Declined call", history::Outcome::Declined);
}

void LogMissedNow(App& app) {
  // A modem's calls are logged by the main list's watch.
  if (!app.line->HearsCallsWhileBusy()) return;
  if (!LogMissedCalls(app, false)) app.callNotice = "A missed call could not be logged.";
}

}  // namespace tavlik
