/*
 * Reads a whole file into memory after looking at it twice, by its path and again through the open
 * descriptor, because the path may lead elsewhere by the time it is opened. Each refusal after the
 * first look drops the bytes read so far, so bytes are only handed out with the status Read.
 */
#include "base/small_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tavlik {

std::string NotRegularKind(mode_t mode) {
  if (S_ISREG(mode)) return "";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

SmallFile ReadSmallFile(const std::string& path, std::size_t limit, bool followLinks) {
  SmallFile file;
  using Status = SmallFile::Status;
  const int seen =
      followLinks ? ::stat(path.c_str(), &file.info) : ::lstat(path.c_str(), &file.info);
  if (seen != 0) {
    // The status is still Missing, its starting value.
    file.error = errno;
    return file;
  }
  const auto refused = [&](Status status) {
    file.status = status;
    file.bytes.clear();
    return file;
  };
  // Only lstat reports a link, so this is met only when followLinks is false.
  if (S_ISLNK(file.info.st_mode)) {
    file.error = ELOOP;
    return refused(Status::Unopenable);
  }
  if (!S_ISREG(file.info.st_mode)) return refused(Status::NotRegular);
  if (static_cast<std::size_t>(file.info.st_size) > limit)
    return refused(Status::TooLong);
  // O_NONBLOCK keeps the open from waiting for a FIFO's writer, and O_NOFOLLOW refuses a link put
  // there since lstat.
  const int flags =
      O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW);
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) {
    file.error = errno;
    return refused(Status::Unopenable);
  }
  Status status = Status::Read;
  if (::fstat(fd, &file.info) != 0 || !S_ISREG(file.info.st_mode)) {
    status = Status::NotRegular;
  }
  char buffer[4096];
  while (status == Status::Read) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      file.error = errno;
      status = Status::Unreadable;
    }
    if (got <= 0) break;
    file.bytes.append(buffer, static_cast<std::size_t>(got));
    // The size seen earlier is not enough, as the file may grow while it is read. Exactly limit
    // bytes still pass.
    if (file.bytes.size() > limit) status = Status::TooLong;
  }
  ::close(fd);
  if (status != Status::Read) return refused(status);
  file.status = Status::Read;
  return file;
}

}  // namespace tavlik
