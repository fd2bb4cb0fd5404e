#pragma once
// A failing step throws; the loop that runs the steps (RunSteps) catches
// Failure, std::bad_alloc and std::system_error (std::ios_base::failure
// among them) and runs the recovery action held in App::trap. The kind of
// failure is never examined: the step in force decides. Anything else (a
// std::logic_error, the toolkit's SignalExit) passes through the loop and
// ends the program with the terminal restored. An expected absence, such as
// a file not there yet, is a result, never a Failure.
#include <stdexcept>
#include <string>

namespace tavlik {

struct Failure : std::runtime_error {
  explicit Failure(const std::string& what, int error = 0)
      : std::runtime_error(what), error(error) {}
  int error;  // the errno behind it, 0 when none
};

// Throws Failure with what and the text of errno.
[[noreturn]] void FailFromErrno(const std::string& what);

// True when the failure is a full disk (no space, a quota, a file-size limit)
// rather than a refused or damaged file.
bool DiskIsFull(const Failure& failure);

}  // namespace tavlik
