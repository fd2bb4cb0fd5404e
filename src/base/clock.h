#pragma once
// The clock: the local date and time of day as the texts the screens and the
// log use, and a monotonic clock for every timed wait and the call timer.
#include <chrono>
#include <string>

namespace tavlik {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::string DateText() const;  // mm-dd-yyyy, local time
  virtual std::string TimeText() const;  // hh:mm:ss, 24-hour, local time
  virtual std::chrono::steady_clock::time_point Now() const {
    return std::chrono::steady_clock::now();
  }
  // Milliseconds until the wall clock's second next changes (1-1000).
  virtual int MillisToNextSecond() const;
};

}  // namespace tavlik
