#include "shell/caller_id_watch.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "base/failure.h"
#include "calls/call_log.h"
#include "dialing/settings_file.h"
#include "shell/app.h"
#include "shell/call_log_file.h"
#include "shell/modem_channel.h"
#include "shell/trap.h"

namespace tavlik {
namespace {

using callerid::ModemLine;
using textwin::PickNotice;

// This many unreadable lines in a row are a flood, not a stray line.
constexpr int kUnreadableFlood = 5;

std::string EntryNameFor(const App& app, const callerid::Caller& caller) {
  std::vector<std::string> numbers;
  numbers.reserve(app.list.entries.size());
  for (const PhoneEntry& entry : app.list.entries) numbers.push_back(entry.number);
  const int match = callerid::MatchNumber(numbers, caller.number);
  return match == 0 ? "" : app.list.entries[static_cast<std::size_t>(match - 1)].name;
}

}  // namespace

void CallerIdWatch::Start() {
  CallerIdState& state = app_.callerId;
  if (!app_.options.callerId || state.off || app_.modem.IsOpen()) return;
  const auto opened = Attempt([&] {
    app_.modem.Open(ModemDevice(app_), NumericValue(app_.settings.baudRate));
    state.splitter = callerid::LineSplitter{};
    SendModemLine(app_, app_.options.callerIdCommand);
    state.awaitingAnswer = true;
  });
  if (opened) TurnOff("the modem's port cannot be opened");
}

void CallerIdWatch::TurnOff(std::string problem) {
  CallerIdState& state = app_.callerId;
  app_.modem.Close();
  state.off = true;
  state.awaitingAnswer = false;
  state.call.Forget();
  state.problem = "Caller ID is off: " + std::move(problem) + ".";
}

int CallerIdWatch::Fd() {
  return app_.callerId.off || !app_.modem.IsOpen() ? -1 : app_.modem.fd();
}

int CallerIdWatch::TimeoutMs() {
  const CallerIdState& state = app_.callerId;
  if (!state.problem.empty()) return 0;
  const auto now = app_.clock.Now();
  auto left = state.call.ShowLeft(now);
  if (const auto missed = state.call.MissedLeft(now);
      missed && (!left || *missed < *left))
    left = missed;
  return left ? static_cast<int>(std::max<long long>(1, left->count())) : -1;
}

CallerIdWatch::Read CallerIdWatch::TakeLines(bool fdReady) {
  CallerIdState& state = app_.callerId;
  if (state.off || !app_.modem.IsOpen()) return Read::Nothing;
  std::string bytes;
  bool hungUp = false;
  const auto failed = Attempt([&] {
    // Readable with nothing to give: the line has hung up.
    if (app_.modem.Waiting() > 0) {
      bytes = app_.modem.ReadWaiting();
    } else {
      hungUp = fdReady;
    }
  });
  if (failed || hungUp) {
    TurnOff("the modem has gone");
    return Read::Problem;
  }

  Read read = Read::Nothing;
  const auto now = app_.clock.Now();
  for (const auto& text : state.splitter.Feed(bytes)) {
    const ModemLine line = callerid::ParseLine(text);
    if (line.kind == ModemLine::Kind::Garbage) {
      if (text.overlong || ++state.unreadableRun >= kUnreadableFlood) {
        TurnOff("the modem sends unreadable lines");
        return Read::Problem;
      }
      continue;
    }
    state.unreadableRun = 0;
    if (state.awaitingAnswer && line.kind == ModemLine::Kind::Error) {
      TurnOff("the modem refused " + app_.options.callerIdCommand);
      return Read::Problem;
    }
    if (line.kind == ModemLine::Kind::Ok) state.awaitingAnswer = false;
    switch (state.call.OnLine(line, now)) {
      case callerid::CallState::Event::NewCall:
        state.call.Stamp(app_.clock.DateText(), app_.clock.TimeText());
        read = Read::NewCall;
        break;
      case callerid::CallState::Event::Ring:
        if (read == Read::Nothing) read = Read::Ring;
        break;
      case callerid::CallState::Event::None:
        break;
    }
  }
  return read;
}

std::string IncomingCallText(const App& app) {
  return IncomingCallText(app, app.callerId.call.current());
}

std::string IncomingCallText(const App& app, const callerid::Caller& caller) {
  return callerid::IncomingText(caller, EntryNameFor(app, caller));
}

std::string CallerLogName(const App& app, const callerid::Caller& caller) {
  return callerid::LogNameFor(caller, EntryNameFor(app, caller));
}

std::string CallerIdWatch::ShownText() const { return IncomingCallText(app_); }

PickNotice CallerIdWatch::Wake(bool fdReady) {
  CallerIdState& state = app_.callerId;
  const Read read = fdReady ? TakeLines(true) : Read::Nothing;
  if (!LogMissedCalls(app_, false)) state.problem = "A missed call could not be logged.";
  // A new call beeps once; every ring shows the line again.
  if (read == Read::NewCall) app_.kit.Beep();
  if (read == Read::NewCall || read == Read::Ring) {
    return PickNotice{PickNotice::Kind::Show, ShownText()};
  }
  if (!state.problem.empty()) {
    PickNotice said{PickNotice::Kind::Show, state.problem};
    state.problem.clear();
    return said;
  }
  if (!state.call.Showing(app_.clock.Now()))
    return PickNotice{PickNotice::Kind::Clear, ""};
  return PickNotice{};
}

std::string RecentCallerLogName(App& app) {
  if (!app.options.callerId && !app.options.sip) return "";
  CallerIdWatch watch(app);
  watch.TakeLines(false);  // what came while the options menu was open
  CallerIdState& state = app.callerId;
  LogMissedCalls(app, false);
  state.problem.clear();  // the timer's screen has no room for it now
  const auto caller = state.call.Recent(app.clock.Now());
  if (!caller) return "";
  state.call.Forget();
  return CallerLogName(app, *caller);
}

bool LogMissedCalls(App& app, bool ending) {
  if (!app.options.callerId && !app.options.sip) return true;
  std::vector<callerid::Caller> missed =
      app.callerId.call.TakeMissed(app.clock.Now(), ending);
  if (app.sipLine != nullptr) {
    for (const SipCaller& call : app.sipLine->TakeMissed(ending))
      missed.push_back(SipCallerId(call));
  }
  bool logged = true;
  for (const callerid::Caller& caller : missed) {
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
  // Caller ID's calls are logged by the main list's watch.
  if (app.sipLine == nullptr) return;
  if (!LogMissedCalls(app, false))
    app.callerId.problem = "A missed call could not be logged.";
}

callerid::Caller SipCallerId(const SipCaller& call) {
  callerid::Caller caller;
  caller.name = call.displayName;
  caller.number = call.number;
  caller.date = call.date;
  caller.time = call.time;
  return caller;
}

}  // namespace tavlik
