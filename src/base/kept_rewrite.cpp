/*
 * Builds, reads and judges the records by which an interrupted in-place rewrite can be told from a
 * foreign change. A record travels as one string: KeptRewriteHead lays down its beginning, and
 * ParseKeptRewrite splits it again into path, old and new contents. JudgeRewrite then compares
 * these with what the file holds now. The state folder is opened first, and ReadOwnRecord works
 * relative to that descriptor, under a name KeptRecordName derives from the file's path.
 */
#include "base/kept_rewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace tavlik {
namespace {

constexpr std::string_view kHeading = "tavlik in-place rewrite 2";
constexpr std::string_view kEarlierHeading = "tavlik in-place rewrite";

// FNV-1a: names records, and tells old contents in earlier records.
std::uint64_t Fingerprint(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : bytes) {
    // The cast keeps bytes from 128 up from being sign-extended where char is signed; the product
    // wraps modulo 2^64, as the hash requires.
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  }
  return hash;
}

std::string HexOf(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// The next line of rest (without its LF), taken off rest; none at the end.
std::optional<std::string_view> TakeLine(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  // A line without its LF counts as missing, so a record cut off within its head does not parse.
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view line = rest.substr(0, end);
  rest.remove_prefix(end + 1);
  return line;
}

// True when now is the new contents up to some point and the old ones after
// it, the old ones ending in the zeros of the reserved room where the new
// contents are longer.
bool TornBetween(std::string_view old, std::string_view fresh, std::string_view now) {
  const std::size_t length = now.size();
  if (length < old.size() || length > std::max(old.size(), fresh.size())) return false;
  // Measures the new contents from the front and the old from the back; the two must meet or
  // overlap. With old "abcd", fresh "uvwxyz" and now "uvcd" plus two zeros, newUpTo stops at 2 and
  // oldFrom comes down to 2, so the file is torn.
  std::size_t newUpTo = 0;
  while (newUpTo < length && newUpTo < fresh.size() && now[newUpTo] == fresh[newUpTo])
    ++newUpTo;
  std::size_t oldFrom = length;
  while (oldFrom > 0 &&
         now[oldFrom - 1] == (oldFrom - 1 < old.size() ? old[oldFrom - 1] : '\0'))
    --oldFrom;
  return oldFrom <= newUpTo;
}

bool MakeFolders(const std::string& path) {
  // Starts at 1 to pass over the leading slash. For "/a/b" it makes "/a", then "/a/b", where slash
  // is npos and the loop ends.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

// A folder or file that only this user can have written.
bool OwnAlone(const struct stat& info) {
  return info.st_uid == ::geteuid() && (info.st_mode & 022) == 0;
}

}  // namespace

std::string KeptRewriteHead(std::string_view path, std::string_view old) {
  // The size lets the parser find where the old contents end, as they may hold line ends
  // themselves.
  return std::string(kHeading) + "\n" + std::string(path) + "\n" +
         std::to_string(old.size()) + "\n" + std::string(old);
}

std::optional<KeptRewrite> ParseKeptRewrite(std::string_view bytes) {
  std::string_view rest = bytes;
  const std::optional<std::string_view> heading = TakeLine(rest);
  const std::optional<std::string_view> path = TakeLine(rest);
  const std::optional<std::string_view> sizes = TakeLine(rest);
  if (!heading || !path || !sizes) return std::nullopt;
  KeptRewrite kept{std::string(*path), std::nullopt, "", ""};
  // Here the third line is a mark rather than a size, and all that follows is the new contents.
  if (*heading == kEarlierHeading) {
    kept.oldMark = *sizes;
    kept.fresh = rest;
    return kept;
  }
  std::size_t oldSize = 0;
  const auto [end, error] =
      std::from_chars(sizes->data(), sizes->data() + sizes->size(), oldSize);
  // The size must be digits to the end of its line and fit what is left: "3" followed by "abcxy"
  // gives old "abc" and fresh "xy", while "9" there is refused.
  if (*heading != kHeading || error != std::errc() ||
      end != sizes->data() + sizes->size() || oldSize > rest.size())
    return std::nullopt;
  kept.old = std::string(rest.substr(0, oldSize));
  kept.fresh = rest.substr(oldSize);
  return kept;
}

RewriteLeft JudgeRewrite(const KeptRewrite& kept, const std::optional<std::string>& now) {
  if (!now) return RewriteLeft::Changed;
  // Tested before the old contents, so a rewrite that changed nothing counts as finished.
  if (*now == kept.fresh) return RewriteLeft::Finished;
  // With only a mark of the old contents, a torn file cannot be recognized and comes out as
  // Changed.
  if (!kept.old)
    return ContentsMark(*now) == kept.oldMark ? RewriteLeft::NotBegun
                                              : RewriteLeft::Changed;
  if (*now == *kept.old) return RewriteLeft::NotBegun;
  return TornBetween(*kept.old, kept.fresh, *now) ? RewriteLeft::Torn
                                                  : RewriteLeft::Changed;
}

std::string StateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/tavlik";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/')
    return std::string(home) + "/.local/state/tavlik";
  return "";
}

StateDir OpenStateDir(bool make) {
  StateDir dir;
  dir.path = StateFolder();
  if (dir.path.empty()) return dir;
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  int fd = ::open(dir.path.c_str(), kFlags);
  if (fd < 0 && errno == ENOENT && make && MakeFolders(dir.path))
    fd = ::open(dir.path.c_str(), kFlags);
  if (fd < 0) return dir;
  struct stat info {};
  // The descriptor stays open even when problem is set, so callers must look at both; closing it
  // is left to them.
  if (::fstat(fd, &info) != 0 || !OwnAlone(info))
    dir.problem = HomeShortened(dir.path) + ", not yours alone";
  dir.fd = fd;
  return dir;
}

std::optional<std::string> ReadOwnRecord(const StateDir& dir, const std::string& name,
                                         std::string& problem) {
  const std::string notOurs =
      "a kept save in " + HomeShortened(dir.path) + ", not yours alone";
  if (!dir.problem.empty()) {
    // Looked at, never read: only whether there is one to say so.
    struct stat seen {};
    if (::fstatat(dir.fd, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) == 0)
      problem = notOurs;
    return std::nullopt;
  }
  // O_NOFOLLOW refuses a symbolic link under the record's name, and O_NONBLOCK keeps a FIFO there
  // from blocking the open.
  const int fd =
      ::openat(dir.fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) problem = notOurs;
    return std::nullopt;
  }
  struct stat info {};
  std::optional<std::string> bytes;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && OwnAlone(info)) {
    bytes.emplace();
    char buffer[16384];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
      if (got > 0) bytes->append(buffer, static_cast<std::size_t>(got));
    }
    // A read error drops what was gathered, so a partial record is never returned; problem stays
    // as it was.
    if (got < 0) bytes.reset();
  } else {
    problem = notOurs;
  }
  ::close(fd);
  return bytes;
}

std::string HomeShortened(const std::string& path) {
  const char* home = std::getenv("HOME");
  const std::string_view start = home != nullptr ? home : "";
  // The slash test keeps home "/home/u" from matching "/home/u2/x"; a home of "/" is not
  // shortened.
  if (start.size() > 1 && path.starts_with(start) && path.size() > start.size() &&
      path[start.size()] == '/')
    return "~" + path.substr(start.size());
  return path;
}

std::string KeptRecordName(std::string_view path) {
  return "in-place-" + HexOf(Fingerprint(path));
}

std::string ContentsMark(std::string_view contents) {
  // Must keep this exact form, since JudgeRewrite compares it as text with the mark in earlier
  // records.
  return std::to_string(contents.size()) + " " + HexOf(Fingerprint(contents));
}

}  // namespace tavlik
