#pragma once
// The Hayes AT-command modem on a serial port as a Line. The modem's echoes
// and answers stay in the port's receive buffer while it is prepared and
// dials; the answer watch then reads them and looks for the result words.
// With a caller-ID command the same port hears calls that come in while
// the main list waits (caller_id_watch.h).
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "dialing/serial_port.h"
#include "dialing/settings.h"
#include "lines/caller_id_watch.h"
#include "lines/line.h"
#include "lines/modem_channel.h"

namespace tavlik {

// Silence the modem needs on either side of "+++" to take it as the escape
// to command mode (its S12 register, 1 s by default), with some room.
inline constexpr std::chrono::milliseconds kEscapeGuard{1200};

class HayesLine final : public Line {
 public:
  explicit HayesLine(ModemSetup setup);
  ~HayesLine() override;  // a dial still outstanding is hung up
  HayesLine(const HayesLine&) = delete;
  HayesLine& operator=(const HayesLine&) = delete;

  void Follow(const Settings& settings, const Clock& clock) override {
    settings_ = &settings;
    clock_ = &clock;
  }

  void Open() override;
  bool IsOpen() const override { return port_.IsOpen(); }
  PrepareOutcome Prepare(LineHost& host) override { return PrepareModem(host); }
  WaitEnd Dial(std::string_view number, LineHost& host) override;
  bool HearsAnswer() const override { return false; }
  int WatchFd() const override { return port_.IsOpen() ? port_.fd() : -1; }
  std::optional<DialResult> TakeResult(bool fdSignalled) override;
  WaitEnd HangUp(LineHost& host) override { return SendHangUp(host); }
  void GiveUp(LineHost& host) override;
  void Close() override;

  // Calls that come in: caller ID's, on the main list only.
  bool HearsCalls() const override { return callerId_ != nullptr; }
  // While the port is caller ID's, not a dial's.
  bool HearsCallsNow() const override { return listening_ && port_.IsOpen(); }
  void WatchForCalls() override;
  std::vector<LineNews> Idle(bool fdSignalled) override;
  std::optional<std::chrono::milliseconds> IdleWakeIn() const override;
  std::optional<RingingCall> Ringing() const override;
  std::vector<callerid::Caller> TakeMissed(bool ending) override;
  std::optional<callerid::Caller> TakeRecentCaller() override;

 private:
  void Send(std::string_view bytes);
  void SendLine(std::string_view text) { Send(std::string(text) + '\r'); }
  // The screen's timed wait of whole seconds, ENTER and ESC ending it.
  static WaitEnd ModemWait(LineHost& host, int seconds) { return host.Wait(seconds); }
  // The hang-up command, the pause register and the initialization
  // string, each followed by its wait.
  PrepareOutcome PrepareModem(LineHost& host);
  // Sends the hang-up command in its parts, each followed by a 1-second
  // wait; Esc when ESC ended one of them (the rest are not sent).
  WaitEnd SendHangUp(LineHost& host);

  // Waits up to the given time, or until the port has something to read:
  // true then.
  using PortWait = std::function<bool(std::chrono::milliseconds)>;
  // Hangs up a dial still outstanding, with its waits on `wait`.
  void HangUpOutstanding(const PortWait& wait);
  // What the modem sent since it was last looked at, into the answer;
  // notes whether it is online.
  void TakeWaiting();
  // "+++" alone between two guard times of silence.
  void EscapeToCommandMode(const PortWait& wait);
  // What the port has once a wait found it readable; throws Failure when it
  // has nothing (the modem has gone).
  std::string ReadReady();
  // Waits the whole time, taking and dropping what the modem sends.
  void Quiet(const PortWait& wait, std::chrono::milliseconds length);
  // Waits for the modem's final answer to a command, at most the time.
  void AwaitCommandAnswer(const PortWait& wait, std::chrono::milliseconds limit);
  void Drop();  // closes without a word to the modem

  ModemSetup setup_;
  SerialPort port_;
  const Settings* settings_ = nullptr;
  const Clock* clock_ = nullptr;
  // Made only when caller ID is asked for, so that a run without it runs
  // none of its code.
  std::unique_ptr<CallerIdWatch> callerId_;
  std::string answer_;  // what the modem sent, its last kAnswerKept characters
  // From the dial command until the modem reported how the try ended or
  // the hang-up command went out: the modem may be dialling, ringing or
  // connected, and closing the port alone does not hang up a modem that
  // ignores DTR (or one on a pseudo-terminal).
  bool offHook_ = false;
  // The modem answered CONNECT: it is online, and takes commands only after
  // "+++" between two guard times.
  bool online_ = false;
  bool broken_ = false;     // a write or read failed: nothing more is sent
  bool listening_ = false;  // the port is open for caller ID, not for a dial
  std::chrono::steady_clock::time_point lastSent_{};
};

}  // namespace tavlik
