#include "shell/sip_call_watch.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "calls/caller_id.h"
#include "shell/app.h"
#include "shell/caller_id_watch.h"
#include "shell/sip_line.h"

namespace tavlik {
namespace {

using callerid::ModemLine;
using textwin::PickNotice;

// While a call rings, the list is woken this often to keep its caller
// shown (the shown line goes 10 s after the last ring).
constexpr int kRingAgainMs = 4000;

// The caller as caller ID would have read it from a modem: name, number,
// then a ring.
callerid::CallState::Event Ring(App& app, const SipCaller& caller) {
  callerid::CallState& call = app.callerId.call;
  const auto now = app.clock.Now();
  call.OnLine(ModemLine{ModemLine::Kind::Name, caller.displayName}, now);
  call.OnLine(ModemLine{ModemLine::Kind::Number, caller.number}, now);
  const auto event = call.OnLine(ModemLine{ModemLine::Kind::Ring, ""}, now);
  if (event == callerid::CallState::Event::NewCall) {
    call.Stamp(app.clock.DateText(), app.clock.TimeText());
  }
  return event;
}

// Follows one piece of the line's news; true when a new call began to ring.
bool FollowOne(App& app, const SipLine::News& news, std::string& problem) {
  using Kind = SipLine::News::Kind;
  switch (news.kind) {
    case Kind::NewCall:
      return Ring(app, news.caller) == callerid::CallState::Event::NewCall;
    case Kind::CallerGone:
      // A call that can no longer be answered is missed now, not in 60 s.
      if (!LogMissedCalls(app, true)) problem = "A missed call could not be logged.";
      return false;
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

// Follows the line's news in order; true when a new call began to ring.
bool Follow(App& app, const std::vector<SipLine::News>& news, std::string& problem) {
  bool newCall = false;
  for (const SipLine::News& piece : news)
    newCall = FollowOne(app, piece, problem) || newCall;
  return newCall;
}

}  // namespace

int SipCallWatch::Fd() { return app_.sipLine == nullptr ? -1 : app_.sipLine->WatchFd(); }

int SipCallWatch::TimeoutMs() {
  if (!app_.callerId.problem.empty()) return 0;
  if (app_.sipLine != nullptr && app_.sipLine->ringing()) return kRingAgainMs;
  int timeout = app_.callerId.call.Showing(app_.clock.Now()) ? kRingAgainMs : -1;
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
    PickNotice said{PickNotice::Kind::Show, std::exchange(problem, "")};
    callShown_ = false;
    shownProblem_ = said.text;
    return said;
  }
  // A registration's trouble that is over takes its message away.
  for (const SipLine::News& piece : news) {
    if (piece.kind == SipLine::News::Kind::Registered && !shownProblem_.empty() &&
        piece.reason == shownProblem_ && !line.ringing()) {
      shownProblem_.clear();
      return PickNotice{PickNotice::Kind::Clear, ""};
    }
  }
  if (const auto& caller = line.ringing()) {
    if (!newCall) Ring(app_, *caller);  // still ringing: still shown
    callShown_ = true;
    shownProblem_.clear();
    return PickNotice{PickNotice::Kind::Show, IncomingCallText(app_)};
  }
  // Only a call's line goes by itself; a message said stays until the bar
  // moves, whatever the connection brings next.
  if (callShown_ && !app_.callerId.call.Showing(app_.clock.Now())) {
    callShown_ = false;
    return PickNotice{PickNotice::Kind::Clear, ""};
  }
  return PickNotice{};
}

void CatchUpSipCalls(App& app) {
  // A problem found here waits to be said by the main list, as caller ID's do.
  if (app.sipLine != nullptr) Follow(app, app.sipLine->Idle(true), app.callerId.problem);
}

}  // namespace tavlik
