#include "base/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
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

void SyncDirectory() {
  const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // Some file systems cannot sync a directory (EINVAL); the rename stands.
  const bool failed = ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS;
  ::close(fd);
  if (failed) FailFromErrno("syncing the current directory");
}

// The old file's permission bits, so that a rewrite keeps them; a new file
// gets what the umask allows.
std::optional<mode_t> ExistingMode(const std::string& target) {
  struct stat info {};
  if (stat(target.c_str(), &info) == 0) return info.st_mode & 07777;
  return std::nullopt;
}

void FillAndSync(int fd, std::string_view bytes, std::optional<mode_t> mode,
                 const std::string& what) {
  WriteAll(fd, bytes, what);
  if (mode && ::fchmod(fd, *mode) != 0) FailFromErrno(what);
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

// The file is written under its unnamed form and linked only when complete.
// False when unnamed files or their linking are not available here.
bool WriteUnnamed(const std::string& target, const std::string& temporary,
                  std::string_view bytes, std::optional<mode_t> mode,
                  const std::string& what) {
  Descriptor fd(::open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (fd.get() < 0) return false;
  FillAndSync(fd.get(), bytes, mode, what);
  ::unlink(temporary.c_str());
  if (!LinkUnnamed(fd.get(), temporary)) return false;
  try {
    fd.Close(what);
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  MoveIntoPlace(temporary, target, what);
  return true;
}

void WriteNamed(const std::string& target, const std::string& temporary,
                std::string_view bytes, std::optional<mode_t> mode,
                const std::string& what) {
  ::unlink(temporary.c_str());  // left by a crash during an earlier save
  Descriptor fd(::open(temporary.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (fd.get() < 0) FailFromErrno(what);
  try {
    FillAndSync(fd.get(), bytes, mode, what);
    fd.Close(what);
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  MoveIntoPlace(temporary, target, what);
}

}  // namespace

std::optional<std::string> FindFile(std::string_view name) {
  if (!IsPlainName(name)) return std::nullopt;
  const std::string exact(name);
  if (IsOrdinaryFile(exact)) return exact;

  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir("."), closedir);
  if (!dir) return std::nullopt;
  std::vector<std::string> matches;
  while (const dirent* item = readdir(dir.get())) {
    if (SameIgnoringCase(item->d_name, name) && IsOrdinaryFile(item->d_name)) {
      matches.emplace_back(item->d_name);
    }
  }
  if (matches.empty()) return std::nullopt;
  // Several spellings of one name: take the same one every time.
  std::string first = matches.front();
  for (const std::string& match : matches) {
    if (match < first) first = match;
  }
  return first;
}

std::string DiskName(std::string_view name) {
  RequirePlainName(name);
  if (auto found = FindFile(name)) return *found;
  return InSmallLetters(name);
}

bool FileExists(std::string_view name) { return FindFile(name).has_value(); }

std::string ReadFile(std::string_view name) {
  const std::optional<std::string> found = FindFile(name);
  if (!found) throw Failure("no file \"" + std::string(name) + "\" here");
  const std::string what = "reading " + *found;
  Descriptor fd(::open(found->c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) FailFromErrno(what);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      FailFromErrno(what);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

void WriteFileAtomic(std::string_view name, std::string_view bytes) {
  const std::string target = DiskName(name);
  const std::string what = "writing " + target;
  const std::string temporary = "." + target + ".tmp";
  const std::optional<mode_t> mode = ExistingMode(target);
  // Replacing goes by the directory, so a write-protected file would be
  // replaced without a word; refuse it as writing it in place would.
  if (mode &&
      ((*mode & 0222) == 0 || (::access(target.c_str(), W_OK) != 0 && errno == EACCES))) {
    throw Failure(what + ": the file is write-protected");
  }
  if (!WriteUnnamed(target, temporary, bytes, mode, what)) {
    WriteNamed(target, temporary, bytes, mode, what);
  }
  SyncDirectory();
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
  WriteFileAtomic(target, ReadFile(source));
}

void DeleteFile(std::string_view name) {
  const std::optional<std::string> found = FindFile(name);
  if (!found) return;
  if (::unlink(found->c_str()) != 0 && errno != ENOENT)
    FailFromErrno("deleting " + *found);
}

}  // namespace tavlik
