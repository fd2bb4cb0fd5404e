#pragma once
// A clock that moves only when a test (or the scripted console's waits)
// moves it: fake milliseconds since the test began, with a time of day that
// starts at startOfDay seconds after midnight and runs with them.
#include <chrono>
#include <string>

#include "base/clock.h"

namespace tavlik::testing {

class FakeClock final : public Clock {
 public:
  long ms = 0;
  long startOfDay = 17 * 3600 + 5 * 60 + 9;  // 17:05:09
  std::string date = "07-04-1993";
  std::chrono::steady_clock::time_point base =
      std::chrono::steady_clock::time_point(std::chrono::hours(10000));

  std::string DateText() const override { return date; }
  std::string TimeText() const override;
  std::chrono::steady_clock::time_point Now() const override {
    return base + std::chrono::milliseconds(ms);
  }
  int MillisToNextSecond() const override { return static_cast<int>(1000 - ms % 1000); }
};

}  // namespace tavlik::testing
