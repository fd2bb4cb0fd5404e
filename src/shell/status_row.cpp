#include "shell/status_row.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "calls/time_texts.h"
#include "shell/app.h"
#include "shell/screen_parts.h"

namespace tavlik {
namespace {

constexpr int kStatusRow = 25;
constexpr int kDateEndColumn = 58;
constexpr int kClockColumn = 61;
constexpr int kTimerColumn = 14;

// Each print rewrites only its own columns, with no cursor left blinking on
// the status row.
void PutStatus(App& app, int column, const std::string& text) {
  app.kit.HideCursor();
  app.kit.PutText(kStatusRow, column, text, kWindowAttr);
  app.kit.HideCursor();
}

}  // namespace

void ShowStatusDate(App& app) {
  std::string text = "\xB3  " + LongDateText(app.clock.DateText());
  PutStatus(app, kDateEndColumn + 1 - static_cast<int>(text.size()), text);
}

void ShowStatusClock(App& app) {
  ShowStatusDate(app);
  PutStatus(app, kClockColumn, "\xB3 Time: " + ClockText(app.clock.TimeText()));
}

void ShowCallTimer(App& app) {
  // Measured on the monotonic clock, so a call over midnight (or across a
  // change of the system time) is still timed correctly.
  // A call the far end has ended is timed to its end.
  const auto end =
      app.call.ended ? std::min(*app.call.ended, app.clock.Now()) : app.clock.Now();
  auto elapsed = std::chrono::floor<std::chrono::seconds>(end - app.call.started);
  if (elapsed.count() < 0) elapsed = std::chrono::seconds(0);
  app.call.lengthSeconds = static_cast<long>(elapsed.count());
  app.call.lengthText = ElapsedText(app.call.lengthSeconds);
  PutStatus(app, kTimerColumn, app.call.lengthText);
  ShowStatusDate(app);
}

}  // namespace tavlik
