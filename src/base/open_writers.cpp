// Whether another process has a file open for writing, from /proc: the
// descriptors of each process this user may look at, and their flags.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/file_ops.h"
#include "base/links.h"

namespace tavlik {
namespace {

bool AllDigits(std::string_view name) {
  return !name.empty() && name.find_first_not_of("0123456789") == std::string_view::npos;
}

// True when the descriptor whose /proc fdinfo is at path is open for writing.
bool OpenToWrite(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[512];
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0) return false;
  text[got] = '\0';
  const std::string_view info(text, static_cast<std::size_t>(got));
  const std::size_t flags = info.find("flags:");
  if (flags == std::string_view::npos) return false;
  const long value = std::strtol(text + flags + 6, nullptr, 8);
  return (value & O_ACCMODE) != O_RDONLY;
}

// True when the process whose /proc folder is at base holds the file open
// for writing.
bool ProcessWrites(const std::string& base, const struct stat& file) {
  const int fds = ::open((base + "/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fds < 0) return false;  // gone, or not ours to look at
  std::unique_ptr<DIR, int (*)(DIR*)> list(::fdopendir(fds), closedir);
  if (!list) {
    ::close(fds);
    return false;
  }
  while (const dirent* item = ::readdir(list.get())) {
    struct stat info {};
    if (!AllDigits(item->d_name) || ::fstatat(fds, item->d_name, &info, 0) != 0 ||
        info.st_dev != file.st_dev || info.st_ino != file.st_ino)
      continue;
    if (OpenToWrite(base + "/fdinfo/" + item->d_name)) return true;
  }
  return false;
}

}  // namespace

bool FileOpenForWriting(std::string_view name) {
  const std::optional<std::string> found = FindFile(name);
  if (!found) return false;
  const std::optional<PlacedFile> placed = TryPlaceFile(*found);
  if (!placed || !placed->there()) return false;
  const struct stat& file = placed->info;
  std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), closedir);
  if (!proc) return false;
  // This process's own descriptors are not another's: its save lock holds
  // the file open for writing.
  const std::string self = std::to_string(::getpid());
  while (const dirent* item = ::readdir(proc.get())) {
    if (!AllDigits(item->d_name) || item->d_name == self) continue;
    if (ProcessWrites(std::string("/proc/") + item->d_name, file)) return true;
  }
  return false;
}

}  // namespace tavlik
