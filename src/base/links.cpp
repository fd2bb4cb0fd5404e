#include "base/links.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "base/failure.h"

namespace tavlik {
namespace {

// As many links in a row as the kernel follows.
constexpr int kMostLinks = 40;
// How often a file that another program keeps making, or replacing where
// /proc cannot reopen it, is placed again before the open gives up.
constexpr int kPlaceTries = 8;

std::string UserName(uid_t uid) {
  // Looked up once per refusal only, so the reentrant form's buffer is
  // enough at its usual size.
  passwd entry{};
  passwd* found = nullptr;
  char buffer[1024];
  if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
    return found->pw_name;
  return "user " + std::to_string(uid);
}

bool MayFollow(uid_t linkOwner, const std::optional<uid_t>& targetOwner) {
  return linkOwner == ::geteuid() || linkOwner == 0 ||
         (targetOwner && linkOwner == *targetOwner);
}

// A link met on the way: where it is (as a path to show) and whose it is.
struct LinkMet {
  std::string path;
  uid_t owner;
};

std::string Joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// The steps of a path, without empty ones and ".", in front of rest.
void PutStepsInFront(std::string_view path, std::deque<std::string>& rest) {
  std::vector<std::string> steps;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view step = path.substr(0, slash);
    if (!step.empty() && step != ".") steps.emplace_back(step);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  rest.insert(rest.begin(), steps.begin(), steps.end());
}

Descriptor OpenFolder(const char* path, const std::string& what) {
  Descriptor folder(::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) FailFromErrno(what);
  return folder;
}

// What the link open (O_PATH) at fd holds.
std::string LinkText(int fd, const struct stat& link, const std::string& what) {
  std::string text(static_cast<std::size_t>(link.st_size) + 1, '\0');
  const ssize_t length = ::readlinkat(fd, "", text.data(), text.size());
  if (length < 0) FailFromErrno(what);
  // A link that changed size since it was looked at is read as it was.
  text.resize(std::min(static_cast<std::size_t>(length), text.size() - 1));
  if (text.empty()) {
    errno = ENOENT;
    FailFromErrno(what);
  }
  return text;
}

// The walk from path to its last step, each step opened without following a
// link (O_PATH | O_NOFOLLOW) and each link read here. The links met are
// judged once the file at the end is known.
PlacedFile Walk(std::string_view path, std::vector<LinkMet>& links,
                const std::string& what) {
  std::deque<std::string> rest;
  PutStepsInFront(path, rest);
  if (rest.empty()) {
    errno = EISDIR;
    FailFromErrno(what);
  }
  const bool absolute = path.starts_with('/');
  PlacedFile placed;
  // A relative path starts at the current folder itself (the program
  // changes its folder once, into the lists folder at start, and uses no
  // placement across that change).
  placed.folder = absolute ? OpenFolder("/", what) : Descriptor(AT_FDCWD);
  std::string folderPath = absolute ? "/" : "";
  int hops = 0;
  while (!rest.empty()) {
    std::string step = std::move(rest.front());
    rest.pop_front();
    Descriptor fd(
        ::openat(placed.folder.get(), step.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
      if (errno != ENOENT || !rest.empty()) FailFromErrno(what);
      placed.name = std::move(step);  // not there: it would be made here
      return placed;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) FailFromErrno(what);
    if (S_ISLNK(info.st_mode)) {
      if (++hops > kMostLinks) {
        errno = ELOOP;
        FailFromErrno(what);
      }
      const std::string text = LinkText(fd.get(), info, what);
      links.push_back({Joined(folderPath, step), info.st_uid});
      PutStepsInFront(text, rest);
      if (text.starts_with('/')) {
        placed.folder = OpenFolder("/", what);
        folderPath = "/";
      }
      continue;
    }
    if (!rest.empty()) {
      if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        FailFromErrno(what);
      }
      placed.folder = std::move(fd);
      folderPath = Joined(folderPath, step);
      continue;
    }
    placed.name = std::move(step);
    placed.file = std::move(fd);
    placed.info = info;
  }
  return placed;
}

// The links met judged by the owner of the file at the end (none: not there).
void JudgeLinks(const std::vector<LinkMet>& links, const PlacedFile& placed) {
  const std::optional<uid_t> owner =
      placed.there() ? std::optional<uid_t>(placed.info.st_uid) : std::nullopt;
  for (const LinkMet& link : links) {
    if (MayFollow(link.owner, owner)) continue;
    const std::string leads =
        owner ? "a file of " + UserName(*owner) : "a file not there yet";
    throw Failure(link.path + " is a symbolic link of " + UserName(link.owner) + " to " +
                      leads + "; it is not followed",
                  EPERM, FailureKind::LinkRefused);
  }
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// One placing: the walk, the links judged, the file opened as asked. None
// when the file was replaced or made by another program between its look
// and its open (only where /proc cannot reopen it): placed again.
std::optional<PlacedFile> PlaceOnce(std::string_view path, Opening how,
                                    const std::string& what) {
  std::vector<LinkMet> links;
  PlacedFile placed = Walk(path, links, what);
  JudgeLinks(links, placed);
  placed.path = links.empty() ? std::string(path) : RealPathOf(placed);
  if (how == Opening::Look || !placed.regular()) return placed;
  const int flags = how == Opening::Read ? O_RDONLY : O_WRONLY | O_APPEND;
  if (!placed.there()) {
    if (how == Opening::Read) return placed;
    Descriptor made(::openat(placed.folder.get(), placed.name.c_str(),
                             flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                             0666));
    if (made.get() < 0) {
      if (errno == EEXIST) return std::nullopt;  // another program made it meanwhile
      FailFromErrno(what);
    }
    if (::fstat(made.get(), &placed.info) != 0) FailFromErrno(what);
    placed.file = std::move(made);
    placed.made = true;
    return placed;
  }
  Descriptor opened(OpenPlaced(placed, flags));
  if (opened.get() < 0) {
    if (errno == EAGAIN) return std::nullopt;
    FailFromErrno(what);
  }
  placed.file = std::move(opened);
  return placed;
}

}  // namespace

int OpenPlaced(const PlacedFile& file, int flags) {
  flags |= O_NOCTTY | O_CLOEXEC;
  // Through /proc the descriptor's own file is opened, never a name.
  const std::string self = "/proc/self/fd/" + std::to_string(file.file.get());
  const int fd = ::open(self.c_str(), flags);
  if (fd >= 0 || errno != ENOENT) return fd;
  // No /proc: the name again, taken only while it is still that file.
  Descriptor again(
      ::openat(file.folder.get(), file.name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK));
  struct stat info {};
  if (again.get() < 0 && errno == ELOOP) errno = EAGAIN;  // a link there now
  if (again.get() < 0) return -1;
  if (::fstat(again.get(), &info) != 0) return -1;
  if (!SameFile(info, file.info)) {
    errno = EAGAIN;
    return -1;
  }
  return again.release();
}

std::string RealPathOf(const PlacedFile& file) {
  const std::string self = file.folder.get() == AT_FDCWD
                               ? std::string("/proc/self/cwd")
                               : "/proc/self/fd/" + std::to_string(file.folder.get());
  std::string folder(4096, '\0');
  const ssize_t length = ::readlink(self.c_str(), folder.data(), folder.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= folder.size())
    return file.path.empty() ? file.name : file.path;
  folder.resize(static_cast<std::size_t>(length));
  return Joined(folder, file.name);
}

PlacedFile PlaceFile(std::string_view path, Opening how, const std::string& what) {
  for (int tries = 1;; ++tries) {
    if (std::optional<PlacedFile> placed = PlaceOnce(path, how, what))
      return std::move(*placed);
    if (tries == kPlaceTries) {
      errno = EAGAIN;
      FailFromErrno(what);
    }
  }
}

std::optional<PlacedFile> TryPlaceFile(std::string_view path, Opening how) {
  try {
    return PlaceFile(path, how, "looking at " + std::string(path));
  } catch (const Failure& failure) {
    if (failure.kind == FailureKind::LinkRefused) throw;
  }
  return std::nullopt;
}

std::string LinkNotToFollow(std::string_view path) {
  try {
    PlaceFile(path, Opening::Look, "looking at " + std::string(path));
  } catch (const Failure& failure) {
    if (failure.kind == FailureKind::LinkRefused) return failure.what();
  }
  return "";
}

}  // namespace tavlik
