/*
 * Formats the fake time of day, wrapping at midnight: 86399 plus 1000 ms gives 00:00:00.
 */
#include "fake_clock.h"

#include <cstdio>

namespace tavlik::testing {

std::string FakeClock::TimeText() const {
  const long t = (startOfDay + ms / 1000) % 86400;
  char text[16];
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", t / 3600, t / 60 % 60, t % 60);
  return text;
}

}  // namespace tavlik::testing
