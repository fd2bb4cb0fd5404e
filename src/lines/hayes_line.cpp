#include "lines/hayes_line.h"

#include <poll.h>

#include <utility>

#include "base/failure.h"
#include "base/plus_rule.h"
#include "calls/answer_watch.h"
#include "dialing/dial_text.h"
#include "lines/line_kinds.h"

namespace tavlik {

HayesLine::HayesLine(ModemSetup setup) : setup_(std::move(setup)) {
  if (setup_.callerIdCommand)
    callerId_ = std::make_unique<CallerIdWatch>(*setup_.callerIdCommand);
}

HayesLine::~HayesLine() { Close(); }

std::unique_ptr<Line> MakeHayesLine(const LineNeeds& needs) {
  return std::make_unique<HayesLine>(needs.modem);
}

void HayesLine::Open() {
  Close();
  OpenModemChannel(port_, setup_, *settings_);
}

void HayesLine::Send(std::string_view bytes) {
  try {
    port_.Write(bytes);
  } catch (const Failure&) {
    broken_ = true;
    throw;
  }
  lastSent_ = clock_->Now();
}

WaitEnd HayesLine::SendHangUp(LineHost& host) {
  for (const std::string& line : HangUpLines(settings_->hangUpCommand)) {
    SendLine(line);
    offHook_ = false;
    if (ModemWait(host, 1) == WaitEnd::Esc) return WaitEnd::Esc;
  }
  return WaitEnd::Elapsed;
}

PrepareOutcome HayesLine::PrepareModem(LineHost& host) {
  host.Status("Preparing your modem...");
  for (const PreparationCommand& command : PreparationCommands(*settings_)) {
    Send(command.line);
    if (command.part == PreparationPart::kHangUp) offHook_ = false;
    if (ModemWait(host, command.waitSeconds) == WaitEnd::Esc) {
      return command.part == PreparationPart::kInit ? PrepareOutcome::AbandonDial
                                                    : PrepareOutcome::Restart;
    }
  }
  // A modem echoes its commands and answers them; a port with nothing on it
  // has given back nothing at all. What came stays for the answer watch.
  return port_.Waiting() > 0 ? PrepareOutcome::Done : PrepareOutcome::Silent;
}

WaitEnd HayesLine::Dial(std::string_view number, LineHost& host) {
  offHook_ = true;
  online_ = false;
  Send("ATD" + settings_->dialMode);
  // A modem dials an international number's "+" as the prefix digits.
  const DialCharacters dial =
      BuildDialCharacters(WithPlusAs(number, setup_.plusPrefix), settings_->dialMode,
                          settings_->PauseLength());
  for (const auto& piece : dial.pieces) Send(piece);
  SendLine("\r");
  return ModemWait(host, dial.waitSeconds);
}

void HayesLine::Drop() {
  broken_ = true;
  Close();
}

// A port that reports readiness but has nothing to give, or whose read
// fails, has gone away: it is closed, so that the wait no longer watches it
// and goes on with the keyboard alone.
std::optional<DialResult> HayesLine::TakeResult(bool fdSignalled) {
  if (!port_.IsOpen()) return std::nullopt;
  try {
    if (port_.Waiting() > 0) {
      AppendAnswer(answer_, port_.ReadWaiting());
    } else if (fdSignalled) {
      Drop();
      return std::nullopt;
    }
  } catch (const Failure&) {
    Drop();
    return std::nullopt;
  }
  const std::optional<DialResult> result = FindModemResult(answer_);
  if (result) {
    answer_.clear();
    // A busy line, no answer or no dial tone ends the try at the modem; a
    // connection stays up until it is hung up.
    offHook_ = result->outcome == DialOutcome::Abandon;
    online_ = offHook_;
  }
  return result;
}

void HayesLine::TakeWaiting() {
  if (port_.Waiting() > 0) AppendAnswer(answer_, port_.ReadWaiting());
  if (const auto result = FindModemResult(answer_)) {
    online_ = result->outcome == DialOutcome::Abandon;
  }
}

std::string HayesLine::ReadReady() {
  // Readable with nothing to read: the modem has gone.
  if (port_.Waiting() == 0) throw Failure("the modem's line has gone");
  return port_.ReadWaiting();
}

void HayesLine::Quiet(const PortWait& wait, std::chrono::milliseconds length) {
  const auto end = clock_->Now() + length;
  for (auto left = end - clock_->Now(); left > left.zero(); left = end - clock_->Now()) {
    if (wait(std::chrono::ceil<std::chrono::milliseconds>(left))) ReadReady();
  }
}

void HayesLine::EscapeToCommandMode(const PortWait& wait) {
  const auto quiet = clock_->Now() - lastSent_;
  if (quiet < kEscapeGuard) {
    Quiet(wait, std::chrono::ceil<std::chrono::milliseconds>(kEscapeGuard - quiet));
  }
  Send("+++");
  Quiet(wait, kEscapeGuard);
}

void HayesLine::AwaitCommandAnswer(const PortWait& wait,
                                   std::chrono::milliseconds limit) {
  std::string reply;
  const auto end = clock_->Now() + limit;
  while (!CommandAnswered(reply)) {
    const auto left = end - clock_->Now();
    if (left <= left.zero()) return;
    if (wait(std::chrono::ceil<std::chrono::milliseconds>(left))) {
      AppendAnswer(reply, ReadReady());
    }
  }
}

// A modem that has not answered CONNECT is in command mode, dialling or
// ringing: the hang-up command goes at once, and a modem that takes any
// character as the end of a dial has its dial ended by the first one. An
// online modem takes commands only after "+++" between two guard times.
// Each part of the command waits for the modem's answer, at most a second.
void HayesLine::HangUpOutstanding(const PortWait& wait) {
  try {
    TakeWaiting();
    if (online_) EscapeToCommandMode(wait);
    for (const std::string& line : HangUpLines(settings_->hangUpCommand)) {
      SendLine(line);
      AwaitCommandAnswer(wait, std::chrono::milliseconds(1000));
    }
  } catch (const Failure&) {
    broken_ = true;  // the modem has gone: there is nothing left to hang up
  }
  offHook_ = false;
  online_ = false;
}

void HayesLine::GiveUp(LineHost& host) {
  if (!offHook_ || broken_ || !port_.IsOpen()) return;
  HangUpOutstanding(
      [&](std::chrono::milliseconds length) { return host.Pause(length, port_.fd()); });
}

void HayesLine::Close() {
  // The screen may be gone (a signal, a failure on the way out): the waits
  // are plain polls of the port here.
  if (offHook_ && !broken_ && port_.IsOpen()) {
    HangUpOutstanding([this](std::chrono::milliseconds length) {
      pollfd ready{port_.fd(), POLLIN, 0};
      return ::poll(&ready, 1, static_cast<int>(length.count())) > 0;
    });
  }
  port_.Close();
  answer_.clear();
  offHook_ = false;
  online_ = false;
  broken_ = false;
  listening_ = false;
}

void HayesLine::WatchForCalls() {
  // A port a dial opened is the dial's until it is closed.
  if (!callerId_ || (port_.IsOpen() && !listening_)) return;
  callerId_->Start(port_, setup_, *settings_);
  listening_ = port_.IsOpen();
}

std::vector<LineNews> HayesLine::Idle(bool fdSignalled) {
  if (!callerId_) return {};
  return callerId_->Take(port_, fdSignalled, *clock_);
}

std::optional<std::chrono::milliseconds> HayesLine::IdleWakeIn() const {
  if (!callerId_) return std::nullopt;
  return callerId_->WakeIn(clock_->Now());
}

std::optional<RingingCall> HayesLine::Ringing() const {
  if (!callerId_) return std::nullopt;
  return callerId_->Ringing(clock_->Now());
}

std::vector<callerid::Caller> HayesLine::TakeMissed(bool ending) {
  if (!callerId_) return {};
  return callerId_->TakeMissed(clock_->Now(), ending);
}

std::optional<callerid::Caller> HayesLine::TakeRecentCaller() {
  if (!callerId_) return std::nullopt;
  return callerId_->TakeRecent(clock_->Now());
}

}  // namespace tavlik
