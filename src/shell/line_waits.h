#pragma once
// The program's connection to its line (the modem) and the timed waits the
// screen runs for it.
#include <chrono>
#include <string>
#include <string_view>

#include "shell/line.h"

namespace tavlik {

struct App;

// Closes all files, sets the trap to ModemFailure, opens the line: the port
// named by the settings' port number (--com1 / --com2) at the configured
// speed.
void OpenModemChannel(App& app);
// The device the settings' port number names; throws Failure for another.
const std::string& ModemDevice(const App& app);
void SendModemLine(App& app, std::string_view text);  // text + CR

// Waits whole seconds (at least 1) with the status date and clock redrawn;
// ENTER or ESC end it at once. Other keys are thrown away.
WaitEnd ModemWait(App& app, int seconds);

// The line's preparation for a dial, run on the screen.
PrepareOutcome PrepareModem(App& app);

// The screen's side of a line's work: ModemWait, a pause that keeps the keys
// typed for the screen after it, and the status row.
class ScreenLineHost final : public LineHost {
 public:
  explicit ScreenLineHost(App& app) : app_(app) {}
  WaitEnd Wait(int seconds) override { return ModemWait(app_, seconds); }
  bool Pause(std::chrono::milliseconds length, int fd) override;
  void Status(std::string_view message) override;

 private:
  App& app_;
};

}  // namespace tavlik
