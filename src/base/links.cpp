#include "base/links.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <optional>

#include "base/failure.h"

namespace tavlik {
namespace {

// As many links in a row as the kernel follows; a longer chain fails to
// open by itself (ELOOP).
constexpr int kMostLinks = 40;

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

// Where the link at path leads, as a path to open from here; none when it
// cannot be read.
std::optional<std::string> NextHop(const std::string& path, const struct stat& link) {
  std::string text(static_cast<std::size_t>(link.st_size) + 1, '\0');
  const ssize_t length = ::readlink(path.c_str(), text.data(), text.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= text.size()) return std::nullopt;
  text.resize(static_cast<std::size_t>(length));
  if (text.front() == '/') return text;
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return text;
  return path.substr(0, slash + 1) + text;
}

}  // namespace

std::string LinkNotToFollow(std::string_view path) {
  const std::string start(path);
  std::string hop = start;
  struct stat target {};
  std::optional<uid_t> targetOwner;
  if (::stat(start.c_str(), &target) == 0) targetOwner = target.st_uid;
  for (int n = 0; n < kMostLinks; ++n) {
    struct stat link {};
    if (::lstat(hop.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return "";
    if (!MayFollow(link.st_uid, targetOwner)) {
      const std::string leads =
          targetOwner ? "a file of " + UserName(*targetOwner) : "a file not there yet";
      return hop + " is a symbolic link of " + UserName(link.st_uid) + " to " + leads +
             "; it is not followed";
    }
    const std::optional<std::string> next = NextHop(hop, link);
    if (!next) return "";
    hop = *next;
  }
  return "";
}

void RefuseLinkNotToFollow(std::string_view path) {
  if (std::string refusal = LinkNotToFollow(path); !refusal.empty())
    throw Failure(refusal, EPERM, FailureKind::LinkRefused);
}

}  // namespace tavlik
