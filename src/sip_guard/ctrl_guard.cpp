// Loaded into the SIP line's baresip with LD_PRELOAD. baresip's control
// module (ctrl_tcp) has no password and takes whichever connection comes
// last, so any local user reaching its port could place calls. This wraps
// accept() and accept4(): a connection to the control port (the port named
// by TAVLIK_CTRL_PORT) is kept only when the socket at its other end
// belongs to this process's own user, as the kernel lists it in
// /proc/net/tcp; any other (or one that cannot be found) is closed before
// baresip sees it, and accept() reports EAGAIN, which baresip passes over.
// Other sockets are left alone.
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

using AcceptFunction = int (*)(int, sockaddr*, socklen_t*);
using Accept4Function = int (*)(int, sockaddr*, socklen_t*, int);

int ControlPort() {
  static const int port = [] {
    const char* text = std::getenv("TAVLIK_CTRL_PORT");
    return text != nullptr ? std::atoi(text) : 0;
  }();
  return port;
}

bool LocalIpv4(int fd, bool peer, sockaddr_in& address) {
  socklen_t length = sizeof address;
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  const int got = peer ? getpeername(fd, raw, &length) : getsockname(fd, raw, &length);
  return got == 0 && address.sin_family == AF_INET;
}

bool IsControlSocket(int listening) {
  sockaddr_in address{};
  return ControlPort() > 0 && LocalIpv4(listening, false, address) &&
         ntohs(address.sin_port) == ControlPort();
}

// The owner of the socket whose own end is `local` and whose far end is
// `remote`; -1 when /proc/net/tcp lists none.
long OwnerOf(const sockaddr_in& local, const sockaddr_in& remote) {
  FILE* table = std::fopen("/proc/net/tcp", "re");
  if (table == nullptr) return -1;
  long owner = -1;
  char line[512];
  (void)std::fgets(line, sizeof line, table);  // the heading
  while (owner < 0 && std::fgets(line, sizeof line, table) != nullptr) {
    unsigned localAddress = 0;
    unsigned localPort = 0;
    unsigned remoteAddress = 0;
    unsigned remotePort = 0;
    long uid = -1;
    // sl local rem st tx:rx tr:when retrnsmt uid ...
    if (std::sscanf(line, " %*d: %8X:%4X %8X:%4X %*X %*X:%*X %*X:%*X %*X %ld",
                    &localAddress, &localPort, &remoteAddress, &remotePort, &uid) != 5) {
      continue;
    }
    if (localAddress == local.sin_addr.s_addr && localPort == ntohs(local.sin_port) &&
        remoteAddress == remote.sin_addr.s_addr && remotePort == ntohs(remote.sin_port)) {
      owner = uid;
    }
  }
  std::fclose(table);
  return owner;
}

// True when the accepted connection comes from a socket of our own user.
bool FromOurUser(int accepted) {
  sockaddr_in ours{};
  sockaddr_in theirs{};
  if (!LocalIpv4(accepted, false, ours) || !LocalIpv4(accepted, true, theirs))
    return false;
  return OwnerOf(theirs, ours) == static_cast<long>(getuid());
}

int Checked(int listening, int accepted) {
  if (accepted < 0 || !IsControlSocket(listening) || FromOurUser(accepted))
    return accepted;
  close(accepted);
  errno = EAGAIN;
  return -1;
}

}  // namespace

extern "C" int accept(int fd, sockaddr* address, socklen_t* length) {
  static const auto real = reinterpret_cast<AcceptFunction>(dlsym(RTLD_NEXT, "accept"));
  return Checked(fd, real(fd, address, length));
}

extern "C" int accept4(int fd, sockaddr* address, socklen_t* length, int flags) {
  static const auto real = reinterpret_cast<Accept4Function>(dlsym(RTLD_NEXT, "accept4"));
  return Checked(fd, real(fd, address, length, flags));
}
