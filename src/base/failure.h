#pragma once
// A failing step throws Failure (or std::bad_alloc); the loop that runs the
// steps catches it and runs the recovery action held in App::trap. The kind
// of failure is never examined: the step in force decides.
#include <stdexcept>
#include <string>

namespace tavlik {

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws Failure with what and the text of errno.
[[noreturn]] void FailFromErrno(const std::string& what);

}  // namespace tavlik
