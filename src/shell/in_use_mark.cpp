#include "shell/in_use_mark.h"

#include <fcntl.h>
#include <unistd.h>

#include "base/file_ops.h"
#include "base/links.h"
#include "base/save_lock.h"

namespace tavlik {

InUseMark::~InUseMark() { Drop(); }

void InUseMark::Drop() {
  if (lockFd_ >= 0) ::close(lockFd_);  // closing the description drops its lock
  lockFd_ = -1;
  marked_.clear();
}

bool InUseMark::Mark(std::string_view name) {
  std::optional<PlacedFile> given = PlacedAsGiven(name, Opening::Look, "reading ");
  const std::string shown = given ? std::string(name) : DiskName(name);
  const PlacedFile file =
      given ? std::move(*given) : PlaceFile(shown, Opening::Look, "reading " + shown);
  const off_t offset = OwnLockByte(file, "open");
  const std::string key = std::to_string(offset);
  if (key == marked_) return false;
  Drop();

  lockFd_ = OpenOwnLockFile();
  if (lockFd_ < 0) return false;
  marked_ = key;
  // Asking for an exclusive lock shows any shared one that others hold.
  const bool others = OwnByteHeld(lockFd_, offset, F_WRLCK);
  LockOwnByte(lockFd_, offset, F_RDLCK);
  return others;
}

}  // namespace tavlik
