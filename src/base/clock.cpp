#include "base/clock.h"

#include <cstdio>
#include <ctime>

namespace tavlik {
namespace {

// The same clock as MillisToNextSecond: time() can lag the real second by
// a few milliseconds, so a wake-up at the change of the second would still
// read the old one.
std::tm LocalNow() {
  timespec exact{};
  clock_gettime(CLOCK_REALTIME, &exact);
  const std::time_t now = exact.tv_sec;
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace

std::string Clock::DateText() const {
  const std::tm t = LocalNow();
  char text[48];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", t.tm_mon + 1, t.tm_mday,
                t.tm_year + 1900);
  return text;
}

std::string Clock::TimeText() const {
  const std::tm t = LocalNow();
  char text[48];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

int Clock::MillisToNextSecond() const {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const long remaining = 1'000'000'000L - now.tv_nsec;  // 1 .. 1e9
  const long millis = (remaining + 999'999L) / 1'000'000L;
  return millis < 1 ? 1 : (millis > 1000 ? 1000 : static_cast<int>(millis));
}

}  // namespace tavlik
