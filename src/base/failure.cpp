#include "base/failure.h"

#include <cerrno>
#include <cstring>

namespace tavlik {

void FailFromErrno(const std::string& what) {
  const int error = errno;
  throw Failure(what + ": " + std::strerror(error));
}

}  // namespace tavlik
