#pragma once
// An open file descriptor, closed when this goes.
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "base/failure.h"

namespace tavlik {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.release();
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // The descriptor, no longer closed here.
  int release() { return std::exchange(fd_, -1); }
  // Closes now so that a failing close is reported (Failure).
  void Close(const std::string& what) {
    const int fd = release();
    if (::close(fd) != 0 && errno != EINTR) FailFromErrno(what);
  }

 private:
  int fd_;
};

}  // namespace tavlik
