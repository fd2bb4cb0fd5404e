// Loaded with LD_PRELOAD: read() on the file named by TAVLIK_FAIL_READ (as
// seen from the program's current directory) fails with the error named by
// TAVLIK_FAIL_READ_ERRNO ("EIO", the default, or "ENOMEM"), once the first
// TAVLIK_FAIL_READ_AFTER bytes of it (default 0) have been read. Other files
// read as usual.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

using ReadFunction = ssize_t (*)(int, void*, size_t);

ReadFunction RealRead() {
  static const auto real = reinterpret_cast<ReadFunction>(dlsym(RTLD_NEXT, "read"));
  return real;
}

bool IsTheFile(int fd, const char* name) {
  struct stat open {};
  struct stat named {};
  return fstat(fd, &open) == 0 && S_ISREG(open.st_mode) && stat(name, &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  const char* name = std::getenv("TAVLIK_FAIL_READ");
  if (name != nullptr && *name != '\0' && IsTheFile(fd, name)) {
    const char* after = std::getenv("TAVLIK_FAIL_READ_AFTER");
    const off_t good = after != nullptr ? std::atoll(after) : 0;
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (at >= good) {
      const char* error = std::getenv("TAVLIK_FAIL_READ_ERRNO");
      errno = error != nullptr && std::strcmp(error, "ENOMEM") == 0 ? ENOMEM : EIO;
      return -1;
    }
    if (at >= 0 && static_cast<off_t>(size) > good - at) {
      size = static_cast<size_t>(good - at);
    }
  }
  return RealRead()(fd, buffer, size);
}
