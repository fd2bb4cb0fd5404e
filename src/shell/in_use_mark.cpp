#include "shell/in_use_mark.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>

#include "base/file_ops.h"
#include "base/text_rules.h"

namespace tavlik {
namespace {

// A byte offset for a name: FNV-1a, kept well below the largest offset.
off_t OffsetOf(std::string_view name) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return static_cast<off_t>(hash >> 2);
}

struct flock ByteAt(off_t offset, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = offset;
  lock.l_len = 1;
  return lock;
}

}  // namespace

InUseMark::~InUseMark() { Drop(); }

void InUseMark::Drop() {
  if (dirFd_ >= 0) ::close(dirFd_);  // closing the description drops its lock
  dirFd_ = -1;
  marked_.clear();
}

bool InUseMark::Mark(std::string_view name) {
  const std::string target = RewriteTarget(name);
  const std::size_t slash = target.rfind('/');
  const std::string dir =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  const std::string base =
      InSmallLetters(slash == std::string::npos ? target : target.substr(slash + 1));
  // The directory by its real path, so that two ways to name it meet.
  char real[PATH_MAX];
  const std::string key =
      std::string(::realpath(dir.c_str(), real) != nullptr ? real : dir) + "/" + base;
  if (key == marked_) return false;
  Drop();

  dirFd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd_ < 0) return false;
  marked_ = key;
  const off_t offset = OffsetOf(base);
  // Asking for an exclusive lock shows any shared one that others hold.
  struct flock probe = ByteAt(offset, F_WRLCK);
  const bool others =
      ::fcntl(dirFd_, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  struct flock mark = ByteAt(offset, F_RDLCK);
  ::fcntl(dirFd_, F_OFD_SETLK, &mark);
  return others;
}

}  // namespace tavlik
