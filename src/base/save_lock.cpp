#include "base/save_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "base/descriptor.h"
#include "base/failure.h"
#include "base/file_ops.h"

namespace tavlik {
namespace {

using SteadyClock = std::chrono::steady_clock;

// How long a save waits while the file neither changes nor comes free, and
// how often the lock is looked at.
constexpr std::chrono::seconds kMostWait{30};
constexpr std::chrono::milliseconds kLookAgain{20};

// The save locks this process holds, by the path of the file: the
// descriptors that hold them (the file's, and the new file's after a
// rename), how many SaveLocks share them, and whether there was no file to
// lock when they were taken.
struct HeldLock {
  std::string target;
  std::vector<int> fds;
  int count = 0;
  bool noFile = false;
};

// What a try at the lock comes to besides a descriptor that holds it.
constexpr int kNoLock = -1;  // none to be had: the save goes on without
constexpr int kBusy = -2;    // another saver holds it
constexpr int kNoFile = -3;  // no file yet

std::vector<HeldLock>& HeldLocks() {
  static std::vector<HeldLock> held;
  return held;
}

struct Notice {
  const SaveWaitNotice* owner;
  std::function<void(const std::string&)> tell;
  std::chrono::milliseconds after;
};

std::vector<Notice>& Notices() {
  static std::vector<Notice> notices;
  return notices;
}

struct flock WholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;  // l_start 0, l_len 0: the whole file, however long
}

// True when a write lock is held on the file open at fd: a read lock is
// refused only by one, and only a writer can take that.
bool WriteLocked(int fd) {
  struct flock probe = WholeFile(F_RDLCK);
  return ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type == F_WRLCK;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The file at target, seen now; what tells a save of another from no change.
struct Seen {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec changed{};
  bool operator==(const Seen& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           changed.tv_sec == other.changed.tv_sec &&
           changed.tv_nsec == other.changed.tv_nsec;
  }
};

// One try at the lock: the descriptor holding it, or what kept it (kNoLock,
// kBusy, kNoFile). seen is what the file is now.
int TryLock(const std::string& target, Seen& seen) {
  constexpr int kFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // Looked at through a descriptor that is not open for writing, so that a
  // waiting save is no writer that the saver it waits for would see.
  const Descriptor look(::open(target.c_str(), O_RDONLY | kFlags));
  if (look.get() < 0 && errno == ENOENT) return kNoFile;
  struct stat info {};
  if (look.get() < 0 || ::fstat(look.get(), &info) != 0 || !S_ISREG(info.st_mode))
    return kNoLock;
  seen = {info.st_dev, info.st_ino, info.st_size, info.st_ctim};
  if (WriteLocked(look.get())) return kBusy;
  Descriptor fd(::open(target.c_str(), O_WRONLY | kFlags));
  struct stat opened {};
  if (fd.get() < 0 || ::fstat(fd.get(), &opened) != 0) return kNoLock;
  if (!SameFile(info, opened)) return kBusy;  // replaced meanwhile: look again
  struct flock lock = WholeFile(F_WRLCK);
  if (::fcntl(fd.get(), F_OFD_SETLK, &lock) != 0) {
    if (errno != EAGAIN && errno != EACCES) return kNoLock;  // no locks here
    // Kept from the lock by others' read locks alone: readers hold up nothing.
    return WriteLocked(look.get()) ? kBusy : kNoLock;
  }
  // Still the file of that name, not one a save renamed away meanwhile.
  struct stat now {};
  if (::stat(target.c_str(), &now) != 0 || !SameFile(now, opened)) return kBusy;
  return fd.release();
}

// Waits for the lock on the file at target (shown by the name shown).
int TakeLock(const std::string& target, const std::string& shown) {
  const SteadyClock::time_point start = SteadyClock::now();
  SteadyClock::time_point deadline = start + kMostWait;
  bool told = false;
  Seen last;
  for (;;) {
    Seen seen;
    const int fd = TryLock(target, seen);
    if (fd != kBusy) return fd;
    const SteadyClock::time_point now = SteadyClock::now();
    // A save of another that went through: the wait is for the next one.
    if (!(seen == last)) deadline = now + kMostWait;
    last = seen;
    if (now >= deadline) {
      throw Failure(shown + " was not saved: another program kept it locked for " +
                        std::to_string(kMostWait.count()) + " seconds",
                    EAGAIN, FailureKind::SaveHeldUp);
    }
    if (!told && !Notices().empty() && now - start >= Notices().back().after) {
      told = true;
      Notices().back().tell(shown);
    }
    std::this_thread::sleep_for(kLookAgain);
  }
}

HeldLock* HeldOn(const std::string& target) {
  for (HeldLock& lock : HeldLocks()) {
    if (lock.count > 0 && lock.target == target) return &lock;
  }
  return nullptr;
}

}  // namespace

SaveLock::SaveLock(std::string_view name) {
  const std::string target = RewriteTarget(name);
  std::vector<HeldLock>& held = HeldLocks();
  if (HeldLock* lock = HeldOn(target)) {
    ++lock->count;
    slot_ = static_cast<int>(lock - held.data());
    return;
  }
  const int fd = TakeLock(target, DiskName(name));
  HeldLock lock{target, {}, 1, fd == kNoFile};
  if (fd >= 0) lock.fds.push_back(fd);
  const auto free = std::find_if(held.begin(), held.end(),
                                 [](const HeldLock& h) { return h.count == 0; });
  slot_ = static_cast<int>(free - held.begin());
  if (free == held.end()) {
    held.push_back(std::move(lock));
  } else {
    *free = std::move(lock);
  }
}

SaveLock::~SaveLock() {
  HeldLock& lock = HeldLocks()[static_cast<std::size_t>(slot_)];
  if (--lock.count > 0) return;
  for (const int fd : lock.fds) ::close(fd);  // closing the description lets go
  lock.fds.clear();
}

void PassSaveLock(const std::string& target, int fd) {
  HeldLock* lock = HeldOn(target);
  if (lock == nullptr) return;
  struct flock whole = WholeFile(F_WRLCK);
  if (::fcntl(fd, F_OFD_SETLK, &whole) != 0) return;
  // A descriptor of the same description keeps the lock when the rewrite
  // closes its own.
  const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (kept >= 0) lock->fds.push_back(kept);
  lock->noFile = false;
}

bool SaveLockFoundNoFile(const std::string& target) {
  const HeldLock* lock = HeldOn(target);
  return lock != nullptr && lock->noFile;
}

bool HoldsSaveLock(const std::string& target) {
  const HeldLock* lock = HeldOn(target);
  return lock != nullptr && !lock->fds.empty();
}

SaveWaitNotice::SaveWaitNotice(std::function<void(const std::string& file)> tell,
                               std::chrono::milliseconds after) {
  Notices().push_back({this, std::move(tell), after});
}

SaveWaitNotice::~SaveWaitNotice() {
  std::erase_if(Notices(), [this](const Notice& notice) { return notice.owner == this; });
}

}  // namespace tavlik
