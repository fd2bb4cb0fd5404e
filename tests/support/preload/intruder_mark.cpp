// The library an intruder asks baresip to load ("insmod"): once loaded, it
// leaves a file beside itself, named as it is with ".ran" added, holding
// the user it ran as. A test that finds the file knows that the intruder's
// code ran in baresip.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace {

__attribute__((constructor)) void Mark() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&Mark), &info) == 0 || info.dli_fname == nullptr)
    return;
  const std::string mark = std::string(info.dli_fname) + ".ran";
  const int fd = open(mark.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string uid = std::to_string(getuid()) + "\n";
  (void)write(fd, uid.data(), uid.size());
  close(fd);
}

}  // namespace
