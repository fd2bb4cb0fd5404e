#pragma once
// A failing step throws Failure (or std::bad_alloc); the loop that runs the
// steps catches it and runs the recovery action held in App::trap. The kind
// of failure is never examined by that loop: the step in force decides.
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
