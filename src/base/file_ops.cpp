#include "base/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "base/descriptor.h"
#include "base/failure.h"
#include "base/kept_rewrite.h"
#include "base/links.h"
#include "base/save_lock.h"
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

// A regular file, or a symbolic link that leads to one: one look at what is
// no link. absent, when given, tells whether nothing at all has the name
// (not even a link that leads nowhere).
bool IsOrdinaryFile(const std::string& name, bool* absent = nullptr) {
  struct stat info {};
  if (::lstat(name.c_str(), &info) != 0) {
    if (absent != nullptr) *absent = errno == ENOENT;
    return false;
  }
  if (S_ISLNK(info.st_mode) && ::stat(name.c_str(), &info) != 0) return false;
  return S_ISREG(info.st_mode);
}

// The name on disk of the ordinary file matching name, as FindFile finds it;
// absent as IsOrdinaryFile tells it of the name as given.
std::optional<std::string> Find(std::string_view name, bool* absent) {
  if (!IsPlainName(name)) return std::nullopt;
  const std::string exact(name);
  if (IsOrdinaryFile(exact, absent)) return exact;

  // Several spellings of one name: take the same one every time (the names
  // come sorted).
  for (const std::string& file : OrdinaryFileNames()) {
    if (SameIgnoringCase(file, name)) return file;
  }
  return std::nullopt;
}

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

// Flushes the folder open at dir (an O_PATH descriptor will do).
void SyncDirectory(int dir, const std::string& shown) {
  const Descriptor fd(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return;
  // Some file systems cannot sync a directory (EINVAL); the rename stands.
  if (::fsync(fd.get()) != 0 && errno != EINVAL && errno != EROFS)
    FailFromErrno("syncing the directory " + shown);
}

// The file on disk named shown, placed for a rewrite: a symbolic link is
// followed (by the rule of base/links.h), so that the link stays and the
// file it points to gets the new contents; a link to a file that does not
// exist yet has it made there.
PlacedFile PlaceTarget(const std::string& shown) {
  return PlaceFile(shown, Opening::Look, "writing " + shown);
}

}  // namespace

std::optional<PlacedFile> PlacedAsGiven(std::string_view name, Opening how,
                                        const std::string& doing) {
  if (!IsPlainName(name)) return std::nullopt;
  const std::string given(name);
  try {
    PlacedFile file = PlaceFile(given, how, doing + given);
    if (file.there() && S_ISREG(file.info.st_mode)) return file;
  } catch (const Failure&) {
  }
  return std::nullopt;
}

namespace {

// The old file that a rewrite replaces.
struct OldFile {
  bool exists = false;
  bool regular = true;
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;
};

OldFile Inspect(const PlacedFile& target) {
  if (!target.there()) return {};
  const struct stat& info = target.info;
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

// The people of the file ownerOf (matched as above), when it is a regular
// file that may be looked at.
std::optional<struct stat> PeopleOf(std::string_view ownerOf) {
  if (ownerOf.empty()) return std::nullopt;
  const std::optional<PlacedFile> file = TryPlaceFile(DiskName(ownerOf));
  if (!file || !file->there() || !S_ISREG(file->info.st_mode)) return std::nullopt;
  return file->info;
}

// A new file's people: those of ownerOf when it is a file, else of the
// folder it is made in (open at dir). Giving them may fail (only root may):
// the file then stays the program's own.
Ownership NewFileOwnership(std::string_view ownerOf, int dir) {
  std::optional<struct stat> info = PeopleOf(ownerOf);
  if (!info) {
    struct stat folder {};
    if (::fstatat(dir, "", &folder, AT_EMPTY_PATH) != 0) return {};
    info = folder;
  }
  return {true, false, false, info->st_uid, info->st_gid, 0};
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

// Gives an unnamed file the name temporary in the folder open at dir, which
// must not be there: 0, or the errno of the failure (EEXIST: the name is
// taken).
int LinkUnnamed(int fd, int dir, const std::string& temporary) {
  if (::linkat(fd, "", dir, temporary.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (errno == EEXIST) return EEXIST;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), dir, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0
             ? 0
             : errno;
}

[[noreturn]] void FailAppeared(const std::string& what) {
  throw FileAppeared(what + ": another program made it meanwhile", EEXIST);
}

// Moves temporary to name, both in the folder open at dir: over the old
// file, or, where there was none, only as long as there is still none.
void MoveIntoPlace(int dir, const std::string& temporary, const std::string& name,
                   const std::string& what, bool noOldFile) {
  bool failed = false;
  if (!noOldFile) {
    failed = ::renameat(dir, temporary.c_str(), dir, name.c_str()) != 0;
  } else if (::renameat2(dir, temporary.c_str(), dir, name.c_str(), RENAME_NOREPLACE) !=
             0) {
    // A file system that cannot: a link is made only where no name is.
    failed =
        errno != EINVAL || ::linkat(dir, temporary.c_str(), dir, name.c_str(), 0) != 0;
    if (!failed) ::unlinkat(dir, temporary.c_str(), 0);
  }
  if (failed) {
    const int error = errno;
    ::unlinkat(dir, temporary.c_str(), 0);
    if (error == EEXIST) FailAppeared(what);
    errno = error;
    FailFromErrno(what);
  }
}

// A directory that takes no new file from this program.
bool Refused(int error) { return error == EACCES || error == EPERM; }

enum class Written { Done, Unavailable, DirectoryRefused };

// A rewrite of one file: where it goes, what is written and what the new
// file gets.
struct Rewrite {
  int dir;                       // the folder the file is in
  const std::string& name;       // its name there
  const std::string& target;     // where it is (the save lock's name for it)
  const std::string& temporary;  // in the folder too
  const Filler& fill;
  const Ownership& want;
  const std::string& what;
  bool noOldFile;  // a new file: made only where none is yet
};

// The new file written, flushed and given the save lock of its name.
void FillNew(int fd, const Rewrite& r) {
  FillAndSync(fd, r.fill, r.want, r.what);
  PassSaveLock(r.target, fd);
}

// Runs work on the named temporary file, closes it and moves it into place;
// a failure on the way takes the temporary file away again.
template <class Work>
Written Commit(Descriptor& fd, const Rewrite& r, Work work) {
  try {
    work();
    fd.Close(r.what);
  } catch (...) {
    ::unlinkat(r.dir, r.temporary.c_str(), 0);
    throw;
  }
  MoveIntoPlace(r.dir, r.temporary, r.name, r.what, r.noOldFile);
  return Written::Done;
}

// The file is written under its unnamed form and linked only when complete:
// a new file straight to its name, which fails where another program made
// one meanwhile.
Written WriteUnnamed(const Rewrite& r) {
  Descriptor fd(::openat(r.dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (fd.get() < 0)
    return Refused(errno) ? Written::DirectoryRefused : Written::Unavailable;
  FillNew(fd.get(), r);
  if (r.noOldFile) {
    const int error = LinkUnnamed(fd.get(), r.dir, r.name);
    if (error == EEXIST) FailAppeared(r.what);
    if (error != 0) return Written::Unavailable;
    fd.Close(r.what);
    return Written::Done;
  }
  ::unlinkat(r.dir, r.temporary.c_str(), 0);
  if (LinkUnnamed(fd.get(), r.dir, r.temporary) != 0) return Written::Unavailable;
  return Commit(fd, r, [] {});
}

Written WriteNamed(const Rewrite& r) {
  Descriptor fd(::openat(r.dir, r.temporary.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (fd.get() < 0) {
    if (Refused(errno)) return Written::DirectoryRefused;
    FailFromErrno(r.what);
  }
  return Commit(fd, r, [&] { FillNew(fd.get(), r); });
}

// The file itself rewritten and flushed, for a directory that takes no new
// file. The space is reserved first, so a full disk fails before anything
// of the old contents is overwritten.
void RewriteInPlace(const PlacedFile& target, const Filler& fill, std::size_t size,
                    const std::string& what) {
  Descriptor fd(OpenPlaced(target, O_WRONLY));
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

// The temporary name of rewrites of base in its folder by this process
// (".BASE.PID.tmp"; ".BASE.tmp" of old).
std::string TemporaryName(const std::string& base) {
  return "." + base + "." + std::to_string(::getpid()) + ".tmp";
}

// True when name is a temporary file of base that a crashed save left: one
// of this process (whose saves come one after another) or of a process
// that is gone. A process of another user's that saves beside this one
// without the lock (where read locks kept it from it and /proc/locks could
// not show its mark) keeps its own.
bool IsStaleTemporary(std::string_view name, const std::string& base) {
  const std::string head = "." + base + ".";
  if (name == head + "tmp") return true;  // of an earlier version
  if (name.size() <= head.size() + 4 || !name.starts_with(head) ||
      !name.ends_with(".tmp"))
    return false;
  name.remove_prefix(head.size());
  name.remove_suffix(4);
  if (name.size() > 9 ||
      !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  const auto pid = static_cast<pid_t>(std::stol(std::string(name)));
  return pid == ::getpid() || (::kill(pid, 0) != 0 && errno == ESRCH);
}

// Under the save lock no other save is under way in the folder open at dir,
// so the temporary files of base there were left by crashes.
void RemoveStaleTemporaries(int dir, const std::string& base) {
  const int listed = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return;
  std::unique_ptr<DIR, int (*)(DIR*)> folder(::fdopendir(listed), closedir);
  if (!folder) {
    ::close(listed);
    return;
  }
  while (const dirent* item = readdir(folder.get())) {
    if (IsStaleTemporary(item->d_name, base)) ::unlinkat(dir, item->d_name, 0);
  }
}

// The whole of a placed file; none when it is not there or cannot be opened.
std::optional<std::string> ReadPlaced(const PlacedFile& file) {
  if (!file.there()) return std::nullopt;
  Descriptor fd(OpenPlaced(file, O_RDONLY | O_NONBLOCK));
  if (fd.get() < 0) return std::nullopt;
  std::string bytes;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) FailFromErrno("reading " + file.path);
    if (got == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

// Why the state folder, or a record in it, was not used, until it is said.
struct StateNotice {
  std::string text;
  bool said = false;
};

StateNotice& PendingStateNotice() {
  static StateNotice notice;
  return notice;
}

void NoteStateProblem(const std::string& problem) {
  StateNotice& notice = PendingStateNotice();
  if (!problem.empty() && !notice.said && notice.text.empty()) notice.text = problem;
}

// The state folder, open when it may be used to keep records in; another
// is said.
StateDir UsableStateDir(bool make) {
  StateDir state = OpenStateDir(make);
  if (state.problem.empty()) return state;
  NoteStateProblem(state.problem);
  if (state.fd >= 0) ::close(state.fd);
  state.fd = -1;
  return state;
}

// Keeps the new contents of an in-place rewrite of target, flushed, with
// the old ones; returns where, or "" when they could not be kept (the
// rewrite goes on without: it is no worse than before). Only a state folder
// of this user's alone takes them.
std::string KeepNewContents(const PlacedFile& target, const Filler& fill) {
  const StateDir state = UsableStateDir(true);
  if (state.fd < 0) return "";
  const Descriptor dir(state.fd);
  const std::string path = RealPathOf(target);
  const std::string name = KeptRecordName(path);
  const std::optional<std::string> old = ReadPlaced(target);
  if (!old) return "";
  const std::string part = name + ".part";
  try {
    Descriptor fd(::openat(dir.get(), part.c_str(),
                           O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) return "";
    const std::string what = "keeping a copy in " + state.path;
    WriteAll(fd.get(), KeptRewriteHead(path, *old), what);
    fill(fd.get(), what);
    if (::fsync(fd.get()) != 0) FailFromErrno(what);
    fd.Close(what);
    if (::renameat(dir.get(), part.c_str(), dir.get(), name.c_str()) != 0)
      FailFromErrno(what);
    SyncDirectory(dir.get(), state.path);
  } catch (const Failure&) {
    ::unlinkat(dir.get(), part.c_str(), 0);
    return "";
  }
  return state.path + "/" + name;
}

// The file itself rewritten and flushed, for a directory that takes no new
// file; the new contents are kept first, so that a kill half-way can be
// mended at the next start.
void RewriteInPlaceKept(const PlacedFile& target, const Filler& fill, std::size_t size,
                        const std::string& what) {
  const std::string kept = KeepNewContents(target, fill);
  RewriteInPlace(target, fill, size, what);
  if (!kept.empty()) ::unlink(kept.c_str());
}

// The new contents of a rewrite that is not to be finished, as a file of
// their own in the state folder open at dir: NAME.unfinished, or with a
// number after it where that is taken. Where it is, or "" when it could
// not be written.
std::string KeepAside(const StateDir& state, const std::string& base,
                      std::string_view contents) {
  for (int n = 1; n <= 100; ++n) {
    const std::string name =
        base + ".unfinished" + (n == 1 ? "" : "-" + std::to_string(n));
    Descriptor fd(::openat(state.fd, name.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0 && errno == EEXIST) continue;
    if (fd.get() < 0) return "";
    const std::string what = "keeping " + name;
    const auto written = Attempt([&] {
      WriteAll(fd.get(), contents, what);
      if (::fsync(fd.get()) != 0) FailFromErrno(what);
      fd.Close(what);
    });
    if (written) {
      ::unlinkat(state.fd, name.c_str(), 0);
      return "";
    }
    return state.path + "/" + name;
  }
  return "";
}

// Replaces the file named name (matched as above) with what fill writes;
// size is what it will write, as far as known beforehand. given, when set,
// is what the file gets in place of the old file's owner, group and mode.
void ReplaceFile(std::string_view name, const Filler& fill, std::size_t size,
                 std::string_view ownerOf, const std::optional<Ownership>& given) {
  const SaveLock lock(name);
  const PlacedFile place = PlaceTarget(DiskName(name));
  const std::string& target = place.path;
  const std::string what = "writing " + target;
  const int dir = place.folder.get();
  const OldFile old = Inspect(place);
  if (!old.regular) throw Failure(what + ": it is not a regular file", EINVAL);
  // A save that found no file holds no lock on the one another made since.
  if (old.exists && SaveLockFoundNoFile(target)) FailAppeared(what);
  // Replacing goes by the directory, so a write-protected file would be
  // replaced without a word; refuse it as writing it in place would.
  if (old.exists && ((old.mode & 0222) == 0 ||
                     (::faccessat(place.file.get(), "", W_OK, AT_EMPTY_PATH) != 0 &&
                      errno == EACCES))) {
    throw Failure(what + ": the file is write-protected", EACCES);
  }
  Ownership want = old.exists ? KeepOf(old) : NewFileOwnership(ownerOf, dir);
  if (given)
    want = {given->owner, given->mode, old.exists, given->uid, given->gid, given->bits};
  // Only a save that holds the lock knows that no other is under way.
  if (HoldsSaveLock(target)) RemoveStaleTemporaries(dir, place.name);
  const std::string temporary = TemporaryName(place.name);
  const Rewrite rewrite{dir,  place.name, target, temporary,
                        fill, want,       what,   !old.exists};
  Written written = Written::Unavailable;
  try {
    written = WriteUnnamed(rewrite);
    if (written == Written::Unavailable) written = WriteNamed(rewrite);
  } catch (const OwnerNotKept&) {
    written = Written::DirectoryRefused;
  }
  if (written == Written::DirectoryRefused) {
    if (!old.exists) {
      errno = EACCES;
      FailFromErrno(what);
    }
    RewriteInPlaceKept(place, fill, size, what);
    return;
  }
  SyncDirectory(dir, target);
}

}  // namespace

std::optional<std::string> FindFile(std::string_view name) { return Find(name, nullptr); }

std::vector<std::string> OrdinaryFileNames() {
  std::vector<std::string> names;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir("."), closedir);
  if (!dir) return names;
  while (const dirent* item = readdir(dir.get())) {
    // The kind the scan tells is taken where it tells one that is no link.
    const bool regular = item->d_type == DT_REG ||
                         ((item->d_type == DT_LNK || item->d_type == DT_UNKNOWN) &&
                          IsOrdinaryFile(item->d_name));
    if (regular) names.emplace_back(item->d_name);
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
  return PlaceTarget(DiskName(name)).path;
}

bool FileExists(std::string_view name) { return FindFile(name).has_value(); }

std::optional<FileReader> FileReader::Open(std::string_view name) {
  if (std::optional<PlacedFile> file = PlacedAsGiven(name, Opening::Read, "reading ")) {
    return FileReader(file->file.release(), "reading " + std::string(name),
                      static_cast<std::size_t>(file->info.st_size));
  }
  const std::optional<std::string> found = FindFile(name);
  if (!found) return std::nullopt;
  const std::string what = "reading " + *found;
  PlacedFile file = PlaceFile(*found, Opening::Read, what);
  if (!file.there()) return std::nullopt;  // gone since it was found
  if (!file.regular()) throw Failure(what + ": it is not a regular file", EINVAL);
  return FileReader(file.file.release(), what,
                    static_cast<std::size_t>(file.info.st_size));
}

FileReader::FileReader(FileReader&& other) noexcept
    : fd_(other.fd_), what_(std::move(other.what_)), size_(other.size_) {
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

FileIdentity FileReader::Identity() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) FailFromErrno(what_);
  return {static_cast<unsigned long long>(info.st_dev),
          static_cast<unsigned long long>(info.st_ino),
          static_cast<unsigned long long>(info.st_size)};
}

std::optional<std::string> ReadFileIfPresent(std::string_view name) {
  std::optional<FileReader> file = FileReader::Open(name);
  if (!file) return std::nullopt;
  // Room for the whole file and a byte more, so that one read takes it all
  // and the next tells its end.
  constexpr std::size_t kLeast = 16384;
  std::string bytes(std::max(file->Size() + 1, kLeast), '\0');
  std::size_t length = 0;
  while (const std::size_t got =
             file->Read(bytes.data() + length, bytes.size() - length)) {
    length += got;
    if (length == bytes.size()) bytes.resize(bytes.size() * 2);
  }
  bytes.resize(length);
  return bytes;
}

std::string ReadFile(std::string_view name) {
  std::optional<std::string> bytes = ReadFileIfPresent(name);
  if (!bytes) throw Failure("no file \"" + std::string(name) + "\" here", ENOENT);
  return std::move(*bytes);
}

std::string LinkRefusalAndKind(std::string_view name, std::optional<std::string>& kind) {
  RequirePlainName(name);
  bool absent = false;
  const std::optional<std::string> found = Find(name, &absent);
  const std::string shown = found ? *found : InSmallLetters(name);
  // Nothing by the name as given, which is the name looked at: no link.
  if (!found && absent && shown == name) {
    kind = "";
    return "";
  }
  if (shown != name) return LinkNotToFollow(shown);
  // The name as given is the file's: one look tells its links and its kind.
  try {
    const PlacedFile file = PlaceFile(shown, Opening::Look, "looking at " + shown);
    kind = file.there() ? NotRegularKind(file.info.st_mode) : "";
  } catch (const Failure& failure) {
    if (failure.kind == FailureKind::LinkRefused) return failure.what();
  }
  return "";
}

std::string NotRegularFile(std::string_view name) {
  RequirePlainName(name);
  // The name as given first: the case-blind match finds regular files only.
  for (const std::string& shown : {std::string(name), DiskName(name)}) {
    const std::optional<PlacedFile> file = TryPlaceFile(shown);
    if (file && file->there()) return NotRegularKind(file->info.st_mode);
  }
  return "";
}

std::string TakeStateFolderNotice() {
  StateNotice& notice = PendingStateNotice();
  if (notice.said || notice.text.empty()) return "";
  notice.said = true;
  return notice.text;
}

namespace {

// MendInPlaceRewrites' work on one file, with the state folder open.
MendOutcome MendInPlaceRewrite(std::string_view name, const StateDir& state) {
  std::optional<PlacedFile> given = PlacedAsGiven(name, Opening::Look, "writing ");
  const PlacedFile target = given ? std::move(*given) : PlaceTarget(DiskName(name));
  if (!target.regular()) return {};
  const int dir = state.fd;
  const std::string path = RealPathOf(target);
  const std::string record = KeptRecordName(path);
  std::string problem;
  const std::optional<std::string> bytes = ReadOwnRecord(state, record, problem);
  NoteStateProblem(problem);
  const std::optional<KeptRewrite> kept =
      bytes ? ParseKeptRewrite(*bytes) : std::optional<KeptRewrite>();
  if (!kept || kept->path != path) return {};
  MendOutcome outcome;
  switch (JudgeRewrite(*kept, ReadPlaced(target))) {
    case RewriteLeft::Finished:
      break;
    case RewriteLeft::Torn:
      WriteFileAtomic(name, kept->fresh);
      outcome.mended = true;
      break;
    case RewriteLeft::NotBegun:
    case RewriteLeft::Changed:
      // Not ours to finish: the file stays, the save it did not get is kept.
      outcome.keptAs = KeepAside(state, target.name, kept->fresh);
      if (outcome.keptAs.empty()) {
        outcome.keptAs = state.path + "/" + record;
        return outcome;
      }
      break;
  }
  ::unlinkat(dir, record.c_str(), 0);
  return outcome;
}

}  // namespace

std::vector<MendOutcome> MendInPlaceRewrites(const std::vector<std::string>& names) {
  std::vector<MendOutcome> outcomes(names.size());
  // Without a state folder there is nothing to mend: no file is looked at.
  const StateDir state = OpenStateDir(false);
  if (state.fd < 0) return outcomes;
  const Descriptor dir(state.fd);
  for (std::size_t i = 0; i < names.size(); ++i) {
    try {
      outcomes[i] = MendInPlaceRewrite(names[i], state);
    } catch (const Failure&) {
      outcomes[i] = {};  // read as it is
    }
  }
  return outcomes;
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
Descriptor OpenToAppend(const std::string& target, std::string_view ownerOf,
                        const std::string& what) {
  PlacedFile file = PlaceFile(target, Opening::Append, what);
  if (!file.regular()) throw Failure(what + ": it is not a regular file", EINVAL);
  if (file.made)
    TakeOver(file.file.get(), NewFileOwnership(ownerOf, file.folder.get()), what);
  return std::move(file.file);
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
  const PlacedFile from = PlaceFile(*found, Opening::Look, "reading " + *found);
  if (!from.there()) throw Failure("no file \"" + *found + "\" here", ENOENT);
  const struct stat& info = from.info;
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
  try {
    ReplaceFile(target, fill, size, {}, sourceOwnership);
  } catch (const FileAppeared&) {
    // The copy does not build on what it replaces: over the one now there.
    ReplaceFile(target, fill, size, {}, sourceOwnership);
  }
}

void DeleteFile(std::string_view name) {
  const std::optional<std::string> found = FindFile(name);
  if (!found) return;
  if (::unlink(found->c_str()) != 0 && errno != ENOENT)
    FailFromErrno("deleting " + *found);
}

}  // namespace tavlik
