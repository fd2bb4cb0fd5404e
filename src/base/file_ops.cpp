#include "base/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "base/failure.h"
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
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;
};

OldFile Inspect(const std::string& target) {
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0) return {};
  return {true, info.st_uid, info.st_gid, static_cast<mode_t>(info.st_mode & 07777)};
}

// Thrown inside a rewrite when the temporary file cannot be made to belong
// to the old file's owner and group: the rewrite goes in place instead.
struct OwnerNotKept {};

// Gives the temporary file the old file's owner, group and mode (the mode
// after the owner: a change of owner clears the set-id bits). A new file
// keeps what the umask allows.
void TakeOver(int fd, const OldFile& old, const std::string& what) {
  if (!old.exists) return;
  struct stat info {};
  if (::fstat(fd, &info) != 0) FailFromErrno(what);
  if (info.st_uid != old.owner || info.st_gid != old.group) {
    if (::fchown(fd, old.owner, old.group) != 0) {
      if (errno == EPERM) throw OwnerNotKept{};
      FailFromErrno(what);
    }
  }
  if (::fchmod(fd, old.mode) != 0) FailFromErrno(what);
}

void FillAndSync(int fd, const Filler& fill, const OldFile& old,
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
                     const std::string& temporary, const Filler& fill, const OldFile& old,
                     const std::string& what) {
  Descriptor fd(::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (fd.get() < 0)
    return Refused(errno) ? Written::DirectoryRefused : Written::Unavailable;
  FillAndSync(fd.get(), fill, old, what);
  ::unlink(temporary.c_str());
  if (!LinkUnnamed(fd.get(), temporary)) return Written::Unavailable;
  return Commit(fd, temporary, target, what, [] {});
}

Written WriteNamed(const std::string& target, const std::string& temporary,
                   const Filler& fill, const OldFile& old, const std::string& what) {
  ::unlink(temporary.c_str());  // left by a crash during an earlier save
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

// Replaces the file named name (matched as above) with what fill writes;
// size is what it will write, as far as known beforehand.
void ReplaceFile(std::string_view name, const Filler& fill, std::size_t size) {
  const std::string target = RewriteTarget(name);
  const std::string what = "writing " + target;
  const std::string dir = DirectoryOf(target);
  const std::string temporary =
      (dir == "." ? "" : dir + "/") + "." + BaseOf(target) + ".tmp";
  const OldFile old = Inspect(target);
  // Replacing goes by the directory, so a write-protected file would be
  // replaced without a word; refuse it as writing it in place would.
  if (old.exists && ((old.mode & 0222) == 0 ||
                     (::access(target.c_str(), W_OK) != 0 && errno == EACCES))) {
    throw Failure(what + ": the file is write-protected", EACCES);
  }
  Written written = Written::Unavailable;
  try {
    written = WriteUnnamed(dir, target, temporary, fill, old, what);
    if (written == Written::Unavailable) {
      written = WriteNamed(target, temporary, fill, old, what);
    }
  } catch (const OwnerNotKept&) {
    written = Written::DirectoryRefused;
  }
  if (written == Written::DirectoryRefused) {
    if (!old.exists) {
      errno = EACCES;
      FailFromErrno(what);
    }
    RewriteInPlace(target, fill, size, what);
    return;
  }
  SyncDirectory(dir);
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

void WriteFileAtomic(std::string_view name, std::string_view bytes) {
  ReplaceFile(
      name, [bytes](int fd, const std::string& what) { WriteAll(fd, bytes, what); },
      bytes.size());
}

void AppendFile(std::string_view name, std::string_view bytes) {
  const std::string target = DiskName(name);
  const std::string what = "appending to " + target;
  Descriptor fd(::open(target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (fd.get() < 0) FailFromErrno(what);
  struct stat before {};
  if (::fstat(fd.get(), &before) != 0) FailFromErrno(what);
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
  const std::size_t size =
      ::stat(found->c_str(), &info) == 0 ? static_cast<std::size_t>(info.st_size) : 0;
  // Each try at the rewrite reads the source afresh.
  const Filler fill = [&found](int fd, const std::string& what) {
    std::optional<FileReader> from = FileReader::Open(*found);
    if (!from) throw Failure("no file \"" + *found + "\" here", ENOENT);
    std::vector<char> buffer(16384);
    while (const std::size_t got = from->Read(buffer.data(), buffer.size())) {
      WriteAll(fd, std::string_view(buffer.data(), got), what);
    }
  };
  ReplaceFile(target, fill, size);
}

void DeleteFile(std::string_view name) {
  const std::optional<std::string> found = FindFile(name);
  if (!found) return;
  if (::unlink(found->c_str()) != 0 && errno != ENOENT)
    FailFromErrno("deleting " + *found);
}

}  // namespace tavlik
