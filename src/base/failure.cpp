/*
 * Turns errno values into localized messages and Failure exceptions, and tells disk-full errors
 * from the rest.
 */
#include "base/failure.h"

#include <cerrno>
#include <clocale>
#include <cstring>

namespace tavlik {

std::string ErrorText(int error) {
  static const bool messagesLoaded = std::setlocale(LC_MESSAGES, "") != nullptr;
  static_cast<void>(messagesLoaded);
  return std::strerror(error);
}

void FailFromErrno(const std::string& what) {
  // Saved first, because building the message may itself change errno; the same value then
  // supplies both the text and the error field.
  const int error = errno;
  throw Failure(what + ": " + ErrorText(error), error);
}

namespace {

bool IsDiskFullError(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

}  // namespace

bool DiskIsFull(const Failure& failure) { return IsDiskFullError(failure.error); }
bool DiskIsFull(const Recoverable& failure) { return IsDiskFullError(failure.error); }

}  // namespace tavlik
