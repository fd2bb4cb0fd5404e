#include "base/failure.h"

#include <cerrno>
#include <cstring>

namespace tavlik {

void FailFromErrno(const std::string& what) {
  const int error = errno;
  throw Failure(what + ": " + std::strerror(error), error);
}

bool DiskIsFull(const Failure& failure) {
  return failure.error == ENOSPC || failure.error == EDQUOT || failure.error == EFBIG;
}

}  // namespace tavlik
