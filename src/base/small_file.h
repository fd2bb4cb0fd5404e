#pragma once
// Small files read whole from a path (the options file, the SIP line's
// account and configuration): only a regular file, and only up to a limit,
// so that a FIFO cannot hold the program up and a device (/dev/zero behind
// a link) cannot fill its memory.
#include <sys/stat.h>

#include <cstddef>
#include <string>

namespace tavlik {

// What a file is when it is not a regular one, for a message: "a folder",
// "a FIFO", "a device", "a socket", else "not a regular file"; "" for a
// regular file.
std::string NotRegularKind(mode_t mode);

struct SmallFile {
  enum class Status {
    Read,        // bytes hold the file
    Missing,     // cannot be seen: no such file, or a folder on the way shut
    NotRegular,  // a folder, a FIFO, a device, a socket (info tells which)
    TooLong,     // more than the limit
    Unopenable,  // there, but cannot be opened (error tells why)
    Unreadable,  // opened, but reading failed (error tells why)
  };
  Status status = Status::Missing;
  std::string bytes;
  struct stat info {};  // the file's status, when it was seen
  int error = 0;        // errno of a failed open or read
};

// The file at path, at most limit bytes. Anything but a regular file is
// refused before it is opened, and again once open (it may have been
// replaced in between); the open never blocks. With followLinks false a
// symbolic link is Unopenable (ELOOP).
SmallFile ReadSmallFile(const std::string& path, std::size_t limit,
                        bool followLinks = true);

}  // namespace tavlik
