#include "base/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "base/small_file.h"
#include "base/text_rules.h"

namespace tavlik {
namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (SmallLetter(a[i]) != SmallLetter(b[i])) return false;
  }
  return true;
}

// Only plain names of the current directory: nothing that could reach
// another directory.
bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

void RequirePlainName(std::string_view name) {
  if (!IsPlainName(name)) {
    throw Failure("not a file name of the current directory: \"" + std::string(name) +
                  "\"");
  }
}

bool IsOrdinaryFile(const std::string& name) {
  struct stat info {};
  return stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now so that a failing close is reported.
  void Close(const std::string& what) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) FailFromErrno(what);
  }

 private:
  int fd_;
};

void WriteAll(int fd, std::string_view bytes, const std::string& what) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      FailFromErrno(what);
    }
    if (written == 0) throw Failure(what + ": nothing could be written");
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

std::string RewriteTarget(std::string_view name);

namespace {

// The contents of a rewrite, written into an open file.
using Filler = std::function<void(int fd, const std::string& what)>;

void SyncDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // Some file systems cannot sync a directory (EINVAL); the rename stands.
  const bool failed = ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS;
  ::close(fd);
  if (failed) FailFromErrno("syncing the directory " + dir);
}

// Where a rewrite of the file on disk named shown goes: the file a symbolic
// link points to, so that the link stays; else shown itself.
std::string FollowedTarget(const std::string& shown) {
  struct stat info {};
  if (::lstat(shown.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return shown;
  std::unique_ptr<char, void (*)(void*)> real(::realpath(shown.c_str(), nullptr),
                                              std::free);
  if (real) return real.get();
  // A link to a file that does not exist yet: the file is created there.
  std::string link(static_cast<std::size_t>(info.st_size) + 1, '\0');
  const ssize_t length = ::readlink(shown.c_str(), link.data(), link.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= link.size()) return shown;
  link.resize(static_cast<std::size_t>(length));
  return link;
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The old file that a rewrite replaces.
struct OldFile {
  bool exists = false;
  bool regular = true;
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;
};

OldFile Inspect(const std::string& target) {
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0) return {};
  return {true, S_ISREG(info.st_mode), info.st_uid, info.st_gid,
          static_cast<mode_t>(info.st_mode & 07777)};
}

// What the written file is given: an owner and group, and a mode.
struct Ownership {
  bool owner = false;     // give owner and group
  bool mode = false;      // give the mode too
  bool mustKeep = false;  // an owner that cannot be given sends the rewrite in place
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t bits = 0;
};

Ownership KeepOf(const OldFile& file) {
  return {file.exists, file.exists, file.exists, file.owner, file.group, file.mode};
}

// A new file's people: those of ownerOf when it is a file, else of the
// folder it is made in. Giving them may fail (only root may): the file then
// stays the program's own.
Ownership NewFileOwnership(std::string_view ownerOf, const std::string& dir) {
  struct stat info {};
  const bool found = (!ownerOf.empty() && ::stat(DiskName(ownerOf).c_str(), &info) == 0 &&
                      S_ISREG(info.st_mode)) ||
                     ::stat(dir.c_str(), &info) == 0;
  if (!found) return {};
  return {true, false, false, info.st_uid, info.st_gid, 0};
}

// Thrown inside a rewrite when the temporary file cannot be made to belong
// to the old file's owner and group: the rewrite goes in place instead.
struct OwnerNotKept {};

// Gives the written file its owner, group and mode (the mode after the
// owner: a change of owner clears the set-id bits). A new file keeps what
// the umask allows.
void TakeOver(int fd, const Ownership& want, const std::string& what) {
  if (!want.owner) return;
  struct stat info {};
  if (::fstat(fd, &info) != 0) FailFromErrno(what);
  if ((info.st_uid != want.uid || info.st_gid != want.gid) &&
      ::fchown(fd, want.uid, want.gid) != 0) {
    if (errno != EPERM) FailFromErrno(what);
    if (want.mustKeep) throw OwnerNotKept{};
  }
  if (want.mode && ::fchmod(fd, want.bits) != 0) FailFromErrno(what);
}

void FillAndSync(int fd, const Filler& fill, const Ownership& old,
                 const std::string& what) {
  TakeOver(fd, old, what);
  fill(fd, what);
  if (::fsync(fd) != 0) FailFromErrno(what);
}

// Gives an unnamed file the name temporary. False when the platform cannot.
bool LinkUnnamed(int fd, const std::string& temporary) {
  if (::linkat(fd, "", AT_FDCWD, temporary.c_str(), AT_EMPTY_PATH) == 0) return true;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(),
                  AT_SYMLINK_FOLLOW) == 0;
}

void MoveIntoPlace(const std::string& temporary, const std::string& target,
                   const std::string& what) {
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    errno = error;
    FailFromErrno(what);
  }
}

// A directory that takes no new file from this program.
bool Refused(int error) { return error == EACCES || error == EPERM; }

enum class Written { Done, Unavailable, DirectoryRefused };

// Runs work on the named temporary file, closes it and renames it over
// target; a failure on the way takes the temporary file away again.
template <class Work>
Written Commit(Descriptor& fd, const std::string& temporary, const std::string& target,
               const std::string& what, Work work) {
  try {
    work();
    fd.Close(what);
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  MoveIntoPlace(temporary, target, what);
  return Written::Done;
}

// The file is written under its unnamed form and linked only when complete.
Written WriteUnnamed(const std::string& dir, const std::string& target,
                     const std::string& temporary, const Filler& fill,
                     const Ownership& old, const std::string& what) {
  Descriptor fd(::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (fd.get() < 0)
    return Refused(errno) ? Written::DirectoryRefused : Written::Unavailable;
  FillAndSync(fd.get(), fill, old, what);
  ::unlink(temporary.c_str());
  if (!LinkUnnamed(fd.get(), temporary)) return Written::Unavailable;
  return Commit(fd, temporary, target, what, [] {});
}

Written WriteNamed(const std::string& target, const std::string& temporary,
                   const Filler& fill, const Ownership& old, const std::string& what) {
  Descriptor fd(::open(temporary.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (fd.get() < 0) {
    if (Refused(errno)) return Written::DirectoryRefused;
    FailFromErrno(what);
  }
  return Commit(fd, temporary, target, what,
                [&] { FillAndSync(fd.get(), fill, old, what); });
}

// The file itself rewritten and flushed, for a directory that takes no new
// file. The space is reserved first, so a full disk fails before anything
// of the old contents is overwritten.
void RewriteInPlace(const std::string& target, const Filler& fill, std::size_t size,
                    const std::string& what) {
  Descriptor fd(::open(target.c_str(), O_WRONLY | O_CLOEXEC));
  if (fd.get() < 0) FailFromErrno(what);
  if (size > 0 && ::fallocate(fd.get(), 0, 0, static_cast<off_t>(size)) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    FailFromErrno(what);
  }
  fill(fd.get(), what);
  const off_t end = ::lseek(fd.get(), 0, SEEK_CUR);
  if (end < 0 || ::ftruncate(fd.get(), end) != 0 || ::fsync(fd.get()) != 0) {
    FailFromErrno(what);
  }
  fd.Close(what);
}

// The temporary names of rewrites of base in its folder: this process's,
// and those crashed saves left (".BASE.PID.tmp", or ".BASE.tmp" of old).
std::string TemporaryName(const std::string& dir, const std::string& base) {
  return (dir == "." ? "" : dir + "/") + "." + base + "." + std::to_string(::getpid()) +
         ".tmp";
}

bool IsStaleTemporary(std::string_view name, const std::string& base) {
  const std::string head = "." + base + ".";
  if (!name.starts_with(head) || !name.ends_with(".tmp")) return false;
  name.remove_prefix(head.size());
  name.remove_suffix(4);
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// Under the save lock no other save is under way in the folder, so every
// temporary file of base there is left by a crash.
void RemoveStaleTemporaries(const std::string& dir, const std::string& base) {
  std::unique_ptr<DIR, int (*)(DIR*)> folder(opendir(dir.c_str()), closedir);
  if (!folder) return;
  const std::string prefix = dir == "." ? "" : dir + "/";
  while (const dirent* item = readdir(folder.get())) {
    if (IsStaleTemporary(item->d_name, base)) {
      ::unlink((prefix + item->d_name).c_str());
    }
  }
}

// FNV-1a: tells the old contents of an in-place rewrite from the others.
std::uint64_t Fingerprint(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : bytes) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  }
  return hash;
}

std::string HexOf(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

std::optional<std::string> ReadPath(const std::string& path) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return std::nullopt;
  std::string bytes;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) FailFromErrno("reading " + path);
    if (got == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

constexpr std::string_view kKeptHeading = "tavlik in-place rewrite";

// Where the new contents of an in-place rewrite of the file at path are
// kept; "" when there is no state folder.
std::string KeptCopyPath(const std::string& path) {
  const std::string folder = StateFolder();
  if (folder.empty()) return "";
  return folder + "/in-place-" + HexOf(Fingerprint(path));
}

bool MakeFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

std::string AbsolutePath(const std::string& target) {
  std::unique_ptr<char, void (*)(void*)> real(::realpath(target.c_str(), nullptr),
                                              std::free);
  return real ? std::string(real.get()) : target;
}

// Keeps the new contents of an in-place rewrite of target, flushed, with
// what tells the old contents apart; returns where, or "" when they could
// not be kept (the rewrite goes on without: it is no worse than before).
std::string KeepNewContents(const std::string& target, const Filler& fill) {
  const std::string path = AbsolutePath(target);
  std::string kept = KeptCopyPath(path);
  if (kept.empty() || !MakeFolders(StateFolder())) return "";
  const std::optional<std::string> old = ReadPath(target);
  if (!old) return "";
  const std::string part = kept + ".part";
  try {
    Descriptor fd(::open(part.c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) return "";
    const std::string what = "keeping a copy in " + part;
    WriteAll(fd.get(),
             std::string(kKeptHeading) + "\n" + path + "\n" +
                 std::to_string(old->size()) + " " + HexOf(Fingerprint(*old)) + "\n",
             what);
    fill(fd.get(), what);
    if (::fsync(fd.get()) != 0) FailFromErrno(what);
    fd.Close(what);
    if (::rename(part.c_str(), kept.c_str()) != 0) FailFromErrno(what);
    SyncDirectory(StateFolder());
  } catch (const Failure&) {
    ::unlink(part.c_str());
    return "";
  }
  return kept;
}

// A kept copy read back: the path it is for, the old contents' size and
// fingerprint, the new contents.
struct KeptCopy {
  std::string path;
  std::string oldMark;
  std::string contents;
};

std::optional<KeptCopy> ReadKeptCopy(const std::string& kept) {
  const std::optional<std::string> bytes = ReadPath(kept);
  if (!bytes) return std::nullopt;
  std::string_view rest(*bytes);
  std::vector<std::string> lines;
  for (int n = 0; n < 3; ++n) {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    lines.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  if (lines[0] != kKeptHeading) return std::nullopt;
  return KeptCopy{lines[1], lines[2], std::string(rest)};
}

// The file itself rewritten and flushed, for a directory that takes no new
// file; the new contents are kept first, so that a kill half-way can be
// mended at the next start.
void RewriteInPlaceKept(const std::string& target, const Filler& fill, std::size_t size,
                        const std::string& what) {
  const std::string kept = KeepNewContents(target, fill);
  RewriteInPlace(target, fill, size, what);
  if (!kept.empty()) ::unlink(kept.c_str());
}

// Replaces the file named name (matched as above) with what fill writes;
// size is what it will write, as far as known beforehand. given, when set,
// is what the file gets in place of the old file's owner, group and mode.
void ReplaceFile(std::string_view name, const Filler& fill, std::size_t size,
                 std::string_view ownerOf, const std::optional<Ownership>& given) {
  const SaveLock lock(name);
  const std::string target = RewriteTarget(name);
  const std::string what = "writing " + target;
  const std::string dir = DirectoryOf(target);
  const OldFile old = Inspect(target);
  if (!old.regular) throw Failure(what + ": it is not a regular file", EINVAL);
  // Replacing goes by the directory, so a write-protected file would be
  // replaced without a word; refuse it as writing it in place would.
  if (old.exists && ((old.mode & 0222) == 0 ||
                     (::access(target.c_str(), W_OK) != 0 && errno == EACCES))) {
    throw Failure(what + ": the file is write-protected", EACCES);
  }
  Ownership want = old.exists ? KeepOf(old) : NewFileOwnership(ownerOf, dir);
  if (given)
    want = {given->owner, given->mode, old.exists, given->uid, given->gid, given->bits};
  RemoveStaleTemporaries(dir, BaseOf(target));
  const std::string temporary = TemporaryName(dir, BaseOf(target));
  Written written = Written::Unavailable;
  try {
    written = WriteUnnamed(dir, target, temporary, fill, want, what);
    if (written == Written::Unavailable) {
      written = WriteNamed(target, temporary, fill, want, what);
    }
  } catch (const OwnerNotKept&) {
    written = Written::DirectoryRefused;
  }
  if (written == Written::DirectoryRefused) {
    if (!old.exists) {
      errno = EACCES;
      FailFromErrno(what);
    }
    RewriteInPlaceKept(target, fill, size, what);
    return;
  }
  SyncDirectory(dir);
}

// The save locks this process holds, by folder.
struct HeldLock {
  dev_t device = 0;
  ino_t inode = 0;
  int fd = -1;
  int count = 0;
};

std::vector<HeldLock>& HeldLocks() {
  static std::vector<HeldLock> held;
  return held;
}

// Waits for the lock on fd, at most about 30 s.
bool TakeLock(int fd) {
  for (int tries = 0; tries < 1500; ++tries) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return true;  // a file system without locks
    const timespec pause{0, 20'000'000};
    ::nanosleep(&pause, nullptr);
  }
  return false;
}

}  // namespace

std::optional<std::string> FindFile(std::string_view name) {
  if (!IsPlainName(name)) return std::nullopt;
  const std::string exact(name);
  if (IsOrdinaryFile(exact)) return exact;

  // Several spellings of one name: take the same one every time (the names
  // come sorted).
  for (const std::string& file : OrdinaryFileNames()) {
    if (SameIgnoringCase(file, name)) return file;
  }
  return std::nullopt;
}

std::vector<std::string> OrdinaryFileNames() {
  std::vector<std::string> names;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir("."), closedir);
  if (!dir) return names;
  while (const dirent* item = readdir(dir.get())) {
    if (IsOrdinaryFile(item->d_name)) names.emplace_back(item->d_name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string DiskName(std::string_view name) {
  RequirePlainName(name);
  if (auto found = FindFile(name)) return *found;
  return InSmallLetters(name);
}

std::string RewriteTarget(std::string_view name) {
  return FollowedTarget(DiskName(name));
}

bool FileExists(std::string_view name) { return FindFile(name).has_value(); }

std::optional<FileReader> FileReader::Open(std::string_view name) {
  const std::optional<std::string> found = FindFile(name);
  if (!found) return std::nullopt;
  const int fd = ::open(found->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;  // gone since it was found
    FailFromErrno("reading " + *found);
  }
  return FileReader(fd, "reading " + *found);
}

FileReader::FileReader(FileReader&& other) noexcept
    : fd_(other.fd_), what_(std::move(other.what_)) {
  other.fd_ = -1;
}

FileReader::~FileReader() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t FileReader::Read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) FailFromErrno(what_);
  }
}

std::optional<std::string> ReadFileIfPresent(std::string_view name) {
  std::optional<FileReader> file = FileReader::Open(name);
  if (!file) return std::nullopt;
  std::string bytes;
  char buffer[16384];
  while (const std::size_t got = file->Read(buffer, sizeof buffer)) {
    bytes.append(buffer, got);
  }
  return bytes;
}

std::string ReadFile(std::string_view name) {
  std::optional<std::string> bytes = ReadFileIfPresent(name);
  if (!bytes) throw Failure("no file \"" + std::string(name) + "\" here", ENOENT);
  return std::move(*bytes);
}

SaveLock::SaveLock(std::string_view name) {
  const std::string target = RewriteTarget(name);
  int fd = ::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be read: the file itself is locked.
  if (fd < 0) fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    return;
  }
  std::vector<HeldLock>& held = HeldLocks();
  for (std::size_t i = 0; i < held.size(); ++i) {
    if (held[i].count > 0 && held[i].device == info.st_dev &&
        held[i].inode == info.st_ino) {
      ::close(fd);
      ++held[i].count;
      slot_ = static_cast<int>(i);
      return;
    }
  }
  if (!TakeLock(fd)) {
    ::close(fd);
    throw Failure("writing " + target + ": another program keeps it locked", EAGAIN);
  }
  const HeldLock lock{info.st_dev, info.st_ino, fd, 1};
  const auto free = std::find_if(held.begin(), held.end(),
                                 [](const HeldLock& h) { return h.count == 0; });
  slot_ = static_cast<int>(free - held.begin());
  if (free == held.end()) {
    held.push_back(lock);
  } else {
    *free = lock;
  }
}

SaveLock::~SaveLock() {
  if (slot_ < 0) return;
  HeldLock& lock = HeldLocks()[static_cast<std::size_t>(slot_)];
  if (--lock.count == 0) {
    ::close(lock.fd);
    lock.fd = -1;
  }
}

std::string NotRegularFile(std::string_view name) {
  RequirePlainName(name);
  struct stat info {};
  // The name as given first: the case-blind match finds regular files only.
  if (::stat(std::string(name).c_str(), &info) != 0 &&
      ::stat(RewriteTarget(name).c_str(), &info) != 0)
    return "";
  return NotRegularKind(info.st_mode);
}

bool FileOpenForWriting(std::string_view name) {
  const std::optional<std::string> found = FindFile(name);
  if (!found) return false;
  Descriptor fd(::open(found->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return false;
  // A read lease is refused (EAGAIN) while anyone has the file open to write.
  if (::fcntl(fd.get(), F_SETLEASE, F_RDLCK) == 0) {
    ::fcntl(fd.get(), F_SETLEASE, F_UNLCK);
    return false;
  }
  return errno == EAGAIN;
}

std::string StateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/tavlik";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/')
    return std::string(home) + "/.local/state/tavlik";
  return "";
}

bool MendInPlaceRewrite(std::string_view name) {
  const std::string target = RewriteTarget(name);
  if (!Inspect(target).regular) return false;
  const std::string path = AbsolutePath(target);
  const std::string kept = KeptCopyPath(path);
  if (kept.empty()) return false;
  const std::optional<KeptCopy> copy = ReadKeptCopy(kept);
  if (!copy || copy->path != path) return false;
  const std::optional<std::string> now = ReadPath(target);
  const bool whole =
      !now || *now == copy->contents ||
      std::to_string(now->size()) + " " + HexOf(Fingerprint(*now)) == copy->oldMark;
  if (!whole) WriteFileAtomic(name, copy->contents);
  ::unlink(kept.c_str());
  return !whole;
}

void WriteFileAtomic(std::string_view name, std::string_view bytes,
                     std::string_view ownerOf) {
  ReplaceFile(
      name, [bytes](int fd, const std::string& what) { WriteAll(fd, bytes, what); },
      bytes.size(), ownerOf, std::nullopt);
}

// Opens target to append to it, creating it with its people when missing.
// A FIFO or a device is never opened for writing: it fails as a file that
// is not regular.
int OpenToAppend(const std::string& target, std::string_view ownerOf,
                 const std::string& what) {
  const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (!Inspect(target).regular)
    throw Failure(what + ": it is not a regular file", EINVAL);
  int fd = ::open(target.c_str(), flags);
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(target.c_str(), flags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      try {
        TakeOver(fd, NewFileOwnership(ownerOf, DirectoryOf(target)), what);
      } catch (...) {
        ::close(fd);
        throw;
      }
    }
  }
  if (fd < 0) FailFromErrno(what);
  return fd;
}

void AppendFile(std::string_view name, std::string_view bytes, std::string_view ownerOf) {
  const std::string target = DiskName(name);
  const std::string what = "appending to " + target;
  Descriptor fd(OpenToAppend(target, ownerOf, what));
  struct stat before {};
  if (::fstat(fd.get(), &before) != 0) FailFromErrno(what);
  if (!S_ISREG(before.st_mode))
    throw Failure(what + ": it is not a regular file", EINVAL);
  try {
    WriteAll(fd.get(), bytes, what);
    if (::fsync(fd.get()) != 0) FailFromErrno(what);
  } catch (...) {
    // Leave no half record behind: the file goes back to what it held.
    if (::ftruncate(fd.get(), before.st_size) == 0) ::fsync(fd.get());
    throw;
  }
  fd.Close(what);
}

void CopyFile(std::string_view source, std::string_view target) {
  const std::optional<std::string> found = FindFile(source);
  if (!found) throw Failure("no file \"" + std::string(source) + "\" here", ENOENT);
  struct stat info {};
  if (::stat(found->c_str(), &info) != 0) FailFromErrno("reading " + *found);
  const auto size = static_cast<std::size_t>(info.st_size);
  // The copy is the source's: its owner, group and mode too.
  const Ownership sourceOwnership{true,        true,
                                  false,       info.st_uid,
                                  info.st_gid, static_cast<mode_t>(info.st_mode & 07777)};
  // Each try at the rewrite reads the source afresh.
  const Filler fill = [&found](int fd, const std::string& what) {
    std::optional<FileReader> from = FileReader::Open(*found);
    if (!from) throw Failure("no file \"" + *found + "\" here", ENOENT);
    std::vector<char> buffer(16384);
    while (const std::size_t got = from->Read(buffer.data(), buffer.size())) {
      WriteAll(fd, std::string_view(buffer.data(), got), what);
    }
  };
  ReplaceFile(target, fill, size, {}, sourceOwnership);
}

void DeleteFile(std::string_view name) {
  const std::optional<std::string> found = FindFile(name);
  if (!found) return;
  if (::unlink(found->c_str()) != 0 && errno != ENOENT)
    FailFromErrno("deleting " + *found);
}

}  // namespace tavlik
