#pragma once
// Caller ID on the modem's port (--caller-id), the Hayes line's ear while
// the main list waits: the port stays open there, the caller-ID command is
// sent once each time it is opened, and the modem's lines are read in the
// list's own wait. Any problem (the port, ERROR for the command, a modem
// gone, an overlong line or a flood of unreadable ones) is told once as
// the line's trouble and turns caller ID off for the rest of the run; a
// single unreadable line is passed over. A call that rang and was not
// timed is given as missed.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "calls/caller_id.h"
#include "dialing/serial_port.h"
#include "dialing/settings.h"
#include "lines/line.h"
#include "lines/modem_channel.h"

namespace tavlik {

class CallerIdWatch {
 public:
  explicit CallerIdWatch(std::string command) : command_(std::move(command)) {}

  // Opens the port and sends the command, unless it is open already (or
  // caller ID is off).
  void Start(SerialPort& port, const ModemSetup& setup, const Settings& settings);
  // Reads what the modem has sent and feeds the call state; the news of it
  // (and of a problem found since). fdReady: the port was readable.
  std::vector<LineNews> Take(SerialPort& port, bool fdReady, const Clock& clock);
  // How soon there is something to do without the port: news to give, a
  // call's line to take away, a call to give as missed.
  std::optional<std::chrono::milliseconds> WakeIn(callerid::TimePoint now) const;
  // The call whose line is shown (10 s after its last ring).
  std::optional<RingingCall> Ringing(callerid::TimePoint now) const;
  // The call that rang within the last 60 s; it is not offered again.
  std::optional<callerid::Caller> TakeRecent(callerid::TimePoint now);
  std::vector<callerid::Caller> TakeMissed(callerid::TimePoint now, bool ending) {
    return call_.TakeMissed(now, ending);
  }

 private:
  // Closes the port, turns caller ID off and tells why.
  void TurnOff(SerialPort& port, const std::string& problem);
  // Feeds one of the modem's lines, its news into read; false when it
  // turned caller ID off.
  bool TakeLine(const callerid::LineSplitter::Line& text, SerialPort& port,
                const Clock& clock, std::vector<LineNews>& read);

  std::string command_;
  bool off_ = false;             // a problem turned it off
  bool awaitingAnswer_ = false;  // the command sent, no OK or ERROR yet
  int unreadableRun_ = 0;        // unreadable lines since the last readable one
  int calls_ = 0;                // calls heard: the one that rings is named by it
  callerid::LineSplitter splitter_;
  callerid::CallState call_;
  std::vector<LineNews> news_;  // not given yet
};

}  // namespace tavlik
