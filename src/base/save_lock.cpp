#include "base/save_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "base/descriptor.h"
#include "base/failure.h"
#include "base/file_ops.h"
#include "base/kept_rewrite.h"
#include "base/links.h"
#include "base/small_file.h"
#include "base/text_rules.h"

namespace tavlik {
namespace {

using SteadyClock = std::chrono::steady_clock;

// How long a save waits while the file neither changes nor comes free, and
// how often the lock is looked at.
constexpr std::chrono::seconds kMostWait{30};
constexpr std::chrono::milliseconds kLookAgain{20};

// The file in the state folder whose bytes stand for lists: only this
// user's processes can open it, so only they can lock its bytes.
constexpr const char* kOwnLockFile = "list-locks";

// The save locks this process holds, by the path of the file: the
// descriptors that hold them (the file's, and the new file's after a
// rename), the one holding this user's own lock, how many SaveLocks share
// them, and whether there was no file to lock when they were taken.
struct HeldLock {
  std::string target;
  std::vector<int> fds;
  int own = -1;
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

struct flock ByteAt(off_t offset, short type) {
  struct flock lock = WholeFile(type);
  lock.l_start = offset;
  lock.l_len = 1;
  return lock;
}

// A byte offset that stands for key, well below the largest offset.
off_t LockByteOf(const std::string& key) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : key)
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  return static_cast<off_t>(hash >> 2);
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

Seen SeenOf(const struct stat& info) {
  return {info.st_dev, info.st_ino, info.st_size, info.st_ctim};
}

// The file at target as it is seen now, for a save that waits.
Seen SeenNow(const std::string& target) {
  struct stat info {};
  return ::stat(target.c_str(), &info) == 0 ? SeenOf(info) : Seen{};
}

// The offset of the mark a save leaves on the file seen as info, the same
// for every process that sees that file.
off_t MarkAt(const struct stat& info) {
  return LockByteOf("saving " + std::to_string(info.st_dev) + ":" +
                    std::to_string(info.st_ino));
}

// How many held read locks /proc/locks shows on the one byte at mark, the
// most of two readings (it is read a page at a time, so a lock let go
// meanwhile may hide another); none where it cannot be read.
std::optional<int> MarksShown(off_t mark) {
  const std::string at = std::to_string(mark);
  int most = 0;
  for (int reading = 0; reading < 2; ++reading) {
    const SmallFile locks = ReadSmallFile("/proc/locks", std::size_t{1} << 22);
    if (locks.status != SmallFile::Status::Read) return std::nullopt;
    int marks = 0;
    std::istringstream lines(locks.bytes);
    for (std::string line; std::getline(lines, line);) {
      // "1: OFDLCK ADVISORY READ -1 fe:00:1234 START END"; "1: -> ..." waits.
      std::istringstream words(line);
      std::vector<std::string> word{std::istream_iterator<std::string>(words),
                                    std::istream_iterator<std::string>()};
      if (word.size() == 8 && word[1] != "->" && word[3] == "READ" && word[6] == at &&
          word[7] == at)
        ++marks;
    }
    most = std::max(most, marks);
  }
  return most;
}

// One try at the lock on the file itself: the descriptor holding it, or
// what kept it (kNoLock, kBusy, kNoFile). seen is what the file is now.
// Kept from it by read locks alone, the save takes a read lock on the one
// byte of the file's mark instead (readers' locks do not meet it) and goes
// on when /proc/locks shows no other save's mark there: any user's readers
// hold up no save, and two savers that both read-locked the file still
// follow one another (each looks after it has marked, so at least one of
// two sees the other). Where /proc/locks cannot tell, the save goes on
// when this user's own lock serialises its savers (ownHeld), and waits as
// for a saver otherwise.
int TryLock(const std::string& target, Seen& seen, bool ownHeld) {
  // Looked at through a descriptor that is not open for writing, so that a
  // waiting save is no writer that the saver it waits for would see.
  std::optional<PlacedFile> look = TryPlaceFile(target, Opening::Read);
  if (!look) return kNoLock;
  if (!look->there()) return kNoFile;
  if (!look->regular()) return kNoLock;
  seen = SeenOf(look->info);
  if (WriteLocked(look->file.get())) return kBusy;
  Descriptor fd(OpenPlaced(*look, O_WRONLY | O_NONBLOCK));
  struct stat opened {};
  if (fd.get() < 0 || ::fstat(fd.get(), &opened) != 0) return kNoLock;
  struct flock lock = WholeFile(F_WRLCK);
  if (::fcntl(fd.get(), F_OFD_SETLK, &lock) != 0) {
    if (errno != EAGAIN && errno != EACCES) return kNoLock;  // no locks here
    if (WriteLocked(look->file.get())) return kBusy;
    // Only read locks: the mark, on the descriptor open for reading.
    fd = std::move(look->file);
    const off_t mark = MarkAt(opened);
    struct flock marked = ByteAt(mark, F_RDLCK);
    if (::fcntl(fd.get(), F_OFD_SETLK, &marked) != 0) return kBusy;
    const std::optional<int> marks = MarksShown(mark);
    if (!marks || *marks == 0) return ownHeld ? kNoLock : kBusy;
    if (*marks > 1) return kBusy;  // another save's mark: it goes first
  }
  // Still the file of that name, not one a save renamed away meanwhile.
  struct stat now {};
  if (::fstatat(look->folder.get(), look->name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
      !SameFile(now, opened))
    return kBusy;
  return fd.release();
}

// Waits for the locks on the file at target (shown by the name shown): this
// user's own on its byte of own (when own is open), then the file's.
int TakeLock(const std::string& target, const std::string& shown, int own, off_t at) {
  const SteadyClock::time_point start = SteadyClock::now();
  SteadyClock::time_point deadline = start + kMostWait;
  bool told = false;
  bool ownHeld = false;
  Seen last;
  for (;;) {
    Seen seen;
    // A file system without locks holds nobody up either.
    if (own >= 0 && !ownHeld)
      ownHeld = LockOwnByte(own, at, F_WRLCK) || (errno != EAGAIN && errno != EACCES);
    int fd = kBusy;
    if (own < 0 || ownHeld) {
      fd = TryLock(target, seen, ownHeld);
    } else {
      seen = SeenNow(target);
    }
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

int OpenOwnLockFile() {
  const StateDir state = OpenStateDir(true);
  if (state.fd < 0) return -1;
  const Descriptor dir(state.fd);
  if (!state.problem.empty()) return -1;
  Descriptor fd(::openat(dir.get(), kOwnLockFile,
                         O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  struct stat info {};
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_uid != ::geteuid())
    return -1;
  // Kept for this user's processes alone.
  if ((info.st_mode & 077) != 0 && ::fchmod(fd.get(), 0600) != 0) return -1;
  return fd.release();
}

bool LockOwnByte(int fd, off_t at, short type) {
  struct flock lock = ByteAt(at, type);
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool OwnByteHeld(int fd, off_t at, short type) {
  struct flock probe = ByteAt(at, type);
  return ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

off_t OwnLockByte(const PlacedFile& file, std::string_view purpose) {
  struct stat folder {};
  if (::fstatat(file.folder.get(), "", &folder, AT_EMPTY_PATH) != 0) folder = {};
  // By the folder's identity, which no name of it, bind mount or link
  // changes, and the file's name in any case.
  return LockByteOf(std::string(purpose) + " " + std::to_string(folder.st_dev) + ":" +
                    std::to_string(folder.st_ino) + "/" + InSmallLetters(file.name));
}

SaveLock::SaveLock(std::string_view name) {
  const std::string shown = DiskName(name);
  const PlacedFile place = PlaceFile(shown, Opening::Look, "saving " + shown);
  const std::string& target = place.path;
  std::vector<HeldLock>& held = HeldLocks();
  if (HeldLock* lock = HeldOn(target)) {
    ++lock->count;
    slot_ = static_cast<int>(lock - held.data());
    return;
  }
  Descriptor own(OpenOwnLockFile());
  const off_t at = own.get() >= 0 ? OwnLockByte(place, "save") : 0;
  const int fd = TakeLock(target, shown, own.get(), at);
  HeldLock lock{target, {}, own.release(), 1, fd == kNoFile};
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
  if (lock.own >= 0) ::close(lock.own);
  lock.own = -1;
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
