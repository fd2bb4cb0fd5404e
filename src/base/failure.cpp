/*
 * Throws errno as a Failure that keeps the number, by which full-disk failures are later told from
 * others.
 */
#include "base/failure.h"

#include <cerrno>
#include <cstring>

namespace tavlik {

void FailFromErrno(const std::string& what) {
  // Saved first, since building the message may itself change errno.
  const int error = errno;
  throw Failure(what + ": " + std::strerror(error), error);
}

namespace {

bool IsDiskFullError(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

}  // namespace

bool DiskIsFull(const Failure& failure) { return IsDiskFullError(failure.error); }
bool DiskIsFull(const Recoverable& failure) { return IsDiskFullError(failure.error); }

}  // namespace tavlik
