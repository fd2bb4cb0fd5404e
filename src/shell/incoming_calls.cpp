#include "shell/sip_call_watch.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/app.h"
#include "shell/caller_id_watch.h"
#include "shell/sip_line.h"

namespace tavlik {
namespace {

using textwin::PickNotice;

// A call that rings while a message stands is shown again this soon.
constexpr int kShowAgainMs = 4000;

// Follows one piece of the line's news; true when a new call began to ring.
bool FollowOne(const SipLine::News& news, std::string& problem) {
  using Kind = SipLine::News::Kind;
  switch (news.kind) {
    case Kind::NewCall:
      return true;
    case Kind::NotRegistered:
      // The trouble in words, cut to what row 25 has room for already.
      problem = news.reason;
      return false;
    case Kind::Registered:
      // The trouble is over: its message goes, unsaid.
      if (problem == news.reason) problem.clear();
      return false;
    case Kind::LineGone:
      problem = "The SIP line has stopped; it starts again at the next dial.";
      return false;
  }
  return false;
}

// Follows the line's news in order and logs the calls missed since; true
// when a new call began to ring.
bool Follow(App& app, const std::vector<SipLine::News>& news, std::string& problem) {
  bool newCall = false;
  for (const SipLine::News& piece : news) newCall = FollowOne(piece, problem) || newCall;
  // A call that can no longer be answered is missed now, not in 60 s.
  if (!LogMissedCalls(app, false)) problem = "A missed call could not be logged.";
  return newCall;
}

}  // namespace

int SipCallWatch::Fd() { return app_.sipLine == nullptr ? -1 : app_.sipLine->WatchFd(); }

int SipCallWatch::TimeoutMs() {
  if (!app_.callerId.problem.empty()) return 0;
  int timeout = -1;
  const SipCaller* caller = app_.sipLine == nullptr ? nullptr : app_.sipLine->ringing();
  // A call not shown yet is shown at once, or after a message has stood.
  if (caller != nullptr && caller->id != shownId_)
    timeout = shownProblem_.empty() ? 0 : kShowAgainMs;
  // The line's own next step (a registration to try again).
  if (const auto line =
          app_.sipLine == nullptr ? std::nullopt : app_.sipLine->IdleWakeIn()) {
    const int ms = static_cast<int>(std::min<long long>(line->count(), 1 << 30));
    timeout = timeout < 0 ? ms : std::min(timeout, ms);
  }
  return timeout;
}

PickNotice SipCallWatch::Wake(bool fdReady) {
  SipLine& line = *app_.sipLine;
  std::string& problem = app_.callerId.problem;
  const std::vector<SipLine::News> news = line.Idle(fdReady);
  const bool newCall = Follow(app_, news, problem);
  if (newCall) app_.kit.Beep();
  if (!problem.empty()) {
    shownId_.clear();
    shownProblem_ = problem;
    return PickNotice{PickNotice::Kind::Show, std::exchange(problem, "")};
  }
  // A registration's trouble that is over takes its message away.
  for (const SipLine::News& piece : news) {
    if (piece.kind == SipLine::News::Kind::Registered && !shownProblem_.empty() &&
        piece.reason == shownProblem_ && line.ringing() == nullptr) {
      shownProblem_.clear();
      return PickNotice{PickNotice::Kind::Clear, ""};
    }
  }
  if (const SipCaller* caller = line.ringing()) {
    if (caller->id == shownId_ && !newCall) return PickNotice{};
    shownId_ = caller->id;
    shownProblem_.clear();
    return PickNotice{PickNotice::Kind::Show,
                      IncomingCallText(app_, SipCallerId(*caller))};
  }
  // Only a call's line goes by itself; a message said stays until the bar
  // moves, whatever the connection brings next.
  if (shownId_.empty()) return PickNotice{};
  shownId_.clear();
  return PickNotice{PickNotice::Kind::Clear, ""};
}

void CatchUpSipCalls(App& app) {
  // A problem found here waits to be said by the main list, as caller ID's do.
  if (app.sipLine != nullptr) Follow(app, app.sipLine->Idle(true), app.callerId.problem);
}

}  // namespace tavlik
