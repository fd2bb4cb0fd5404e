#pragma once
// The screen's side of the line: opening it for a dial, its preparation run
// on the screen, and the timed waits with the status row's clock kept.
#include <chrono>
#include <string_view>

#include "lines/line.h"

namespace tavlik {

struct App;

// Closes all files, sets the trap to ModemFailure, opens the line (the
// modem: the port the settings' port number names, at their speed).
void OpenLine(App& app);

// Waits whole seconds (at least 1) with the status date and clock redrawn;
// ENTER or ESC end it at once. Other keys are thrown away.
WaitEnd LineWait(App& app, int seconds);

// The line's preparation for a dial, run on the screen.
PrepareOutcome PrepareLine(App& app);

// The screen's side of a line's work: LineWait, a pause that keeps the keys
// typed for the screen after it, and the status row.
class ScreenLineHost final : public LineHost {
 public:
  explicit ScreenLineHost(App& app) : app_(app) {}
  WaitEnd Wait(int seconds) override { return LineWait(app_, seconds); }
  bool Pause(std::chrono::milliseconds length, int fd) override;
  void Status(std::string_view message) override;

 private:
  App& app_;
};

}  // namespace tavlik
