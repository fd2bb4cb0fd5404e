#include "shell/hayes_line.h"

#include <thread>

#include "base/failure.h"
#include "base/plus_rule.h"
#include "base/text_rules.h"
#include "calls/answer_watch.h"
#include "dialing/dial_text.h"
#include "dialing/settings_file.h"

namespace tavlik {

const std::string& PortDevice(const Options& options, int port) {
  if (port == 1) return options.com1;
  if (port == 2) return options.com2;
  throw Failure("no serial port COM" + std::to_string(port));
}

HayesLine::~HayesLine() { Close(); }

void HayesLine::Open() {
  Close();
  // Derived from the texts here, so a port chosen on a configure screen left
  // with ESC is the one used.
  port_.Open(PortDevice(options_, NumericValue(settings_.comPort)),
             NumericValue(settings_.baudRate));
}

void HayesLine::Send(std::string_view bytes) {
  try {
    port_.Write(bytes);
  } catch (const Failure&) {
    broken_ = true;
    throw;
  }
  lastSent_ = clock_.Now();
}

WaitEnd HayesLine::SendHangUp(LineHost& host) {
  for (const std::string& line : HangUpLines(settings_.hangUpCommand)) {
    SendLine(line);
    offHook_ = false;
    if (host.Wait(1) == WaitEnd::Esc) return WaitEnd::Esc;
  }
  return WaitEnd::Elapsed;
}

PrepareOutcome HayesLine::Prepare(LineHost& host) {
  host.Status("Preparing your modem...");
  if (SendHangUp(host) == WaitEnd::Esc) return PrepareOutcome::Restart;

  SendLine("AT S8=" + std::string(TrimLeadingBlanks(settings_.pauseSeconds)));
  if (host.Wait(1) == WaitEnd::Esc) return PrepareOutcome::Restart;

  // The modem needs longer to settle after the last command at low speeds.
  const int lastWait = NumericValue(settings_.baudRate) >= 2400 ? 1 : 2;
  const std::vector<std::string> lines = InitLines(settings_.initString);
  for (size_t i = 0; i < lines.size(); ++i) {
    SendLine(lines[i]);
    if (host.Wait(i + 1 == lines.size() ? lastWait : 1) == WaitEnd::Esc) {
      return PrepareOutcome::AbandonDial;
    }
  }
  // A modem echoes its commands and answers them; a port with nothing on it
  // has given back nothing at all. What came stays for the answer watch.
  return port_.Waiting() > 0 ? PrepareOutcome::Done : PrepareOutcome::Silent;
}

WaitEnd HayesLine::Dial(std::string_view number, LineHost& host) {
  offHook_ = true;
  Send("ATD" + settings_.dialMode);
  // A modem dials an international number's "+" as the prefix digits.
  const DialCharacters dial =
      BuildDialCharacters(WithPlusAs(number, options_.plusPrefix), settings_.dialMode,
                          settings_.PauseLength());
  for (const auto& piece : dial.pieces) Send(piece);
  SendLine("\r");
  return host.Wait(dial.waitSeconds);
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
  }
  return result;
}

WaitEnd HayesLine::HangUp(LineHost& host) { return SendHangUp(host); }

// A modem that is dialling takes any character as the end of the dial, one
// that is connected only "+++" between two guard times: the escape works
// for both, and the hang-up command then finds the modem in command mode.
template <typename PauseFn>
void HayesLine::EscapeAndHangUp(PauseFn pause) {
  try {
    const auto quiet = clock_.Now() - lastSent_;
    if (quiet < kEscapeGuard) {
      pause(std::chrono::ceil<std::chrono::milliseconds>(kEscapeGuard - quiet));
    }
    Send("+++");
    pause(kEscapeGuard);
    for (const std::string& line : HangUpLines(settings_.hangUpCommand)) {
      SendLine(line);
      pause(std::chrono::milliseconds(1000));
    }
  } catch (const Failure&) {
    broken_ = true;  // the modem has gone: there is nothing left to hang up
  }
  offHook_ = false;
}

void HayesLine::GiveUp(LineHost& host) {
  if (!offHook_ || broken_ || !port_.IsOpen()) return;
  EscapeAndHangUp([&](std::chrono::milliseconds length) { host.Pause(length); });
}

void HayesLine::Close() {
  // The screen may be gone (a signal, a failure on the way out): the waits
  // are plain sleeps here.
  if (offHook_ && !broken_ && port_.IsOpen()) {
    EscapeAndHangUp(
        [](std::chrono::milliseconds length) { std::this_thread::sleep_for(length); });
  }
  port_.Close();
  answer_.clear();
  offHook_ = false;
  broken_ = false;
}

}  // namespace tavlik
