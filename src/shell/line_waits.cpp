/*
 * Runs the line's opening, preparation and timed waits on the screen. The waits sleep in slices
 * that end by the clock's next second, redrawing the clock before each slice and measuring against
 * an end time fixed at the start. Preparation hands the line a ScreenLineHost, through which it
 * can wait, pause and show status messages.
 */
#include "shell/line_waits.h"

#include <algorithm>
#include <chrono>

#include "shell/app.h"
#include "shell/incoming_calls.h"
#include "shell/screen_parts.h"
#include "shell/status_row.h"
#include "shell/trap.h"

namespace tavlik {
namespace {

using textwin::KeyCode;
using textwin::WaitResult;

// Milliseconds left until end, at most until the clock's second changes, so
// the clock on row 25 stays current without spinning.
int TimeoutTo(const App& app, std::chrono::steady_clock::time_point end) {
  using namespace std::chrono;
  // Rounded up, so that 0.4 ms left waits 1 ms and does not spin on 0. With 2500 ms left and 300
  // ms to the next second, the result is 300.
  const auto left = ceil<milliseconds>(end - app.clock.Now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, app.clock.MillisToNextSecond()));
}

}  // namespace

void OpenLine(App& app) {
  app.CloseAllFiles();
  OnFailure(app, Step::ModemFailure);
  app.line->Open();
}

WaitEnd LineWait(App& app, int seconds) {
  const auto end = app.clock.Now() + std::chrono::seconds(std::max(seconds, 1));
  const RingNoticeAt notice(app, RingPlace::BesideStatus);
  for (;;) {
    ShowStatusClock(app);
    const WaitResult result = app.kit.Wait(TimeoutTo(app, end));
    if (result.kind == WaitResult::Kind::KeyPressed) {
      if (result.key.Is(KeyCode::Esc)) return WaitEnd::Esc;
      if (result.key.Is(KeyCode::Enter)) return WaitEnd::Enter;
    }
    // Other keys fall through to here, so they neither end the wait nor lengthen it.
    if (app.clock.Now() >= end) return WaitEnd::Elapsed;
  }
}

PrepareOutcome PrepareLine(App& app) {
  ScreenLineHost host(app);
  return app.line->Prepare(host);
}

bool ScreenLineHost::Pause(std::chrono::milliseconds length, int fd) {
  const auto end = app_.clock.Now() + length;
  const RingNoticeAt notice(app_, RingPlace::BesideStatus);
  // A length of zero returns false without looking at fd.
  while (app_.clock.Now() < end) {
    ShowStatusClock(app_);
    if (app_.kit.WaitKeepingKeys(TimeoutTo(app_, end), fd).kind ==
        WaitResult::Kind::FdReady) {
      return true;
    }
  }
  return false;
}

void ScreenLineHost::Status(std::string_view message) { StatusMessage(app_, message, 2); }

}  // namespace tavlik
