// Loaded into the SIP line's baresip with LD_PRELOAD. baresip's control
// module (ctrl_tcp) has no password and serves whichever connection came
// last, so any process that reaches its port could place calls or load a
// library. With this library ctrl_tcp has no port: its one connection is
// the end of a socket pair that tavlik made and baresip inherited (its
// descriptor named by TAVLIK_CTRL_FD), and no other process holds either
// end.
//
// ctrl_tcp listens through libre's tcp_listen: socket(), bind() to the
// address of ctrl_tcp_listen, listen(), then accept() each time the
// listening descriptor is readable. bind() to 127.0.0.1 on the port named
// by TAVLIK_CTRL_PORT puts an eventfd in the socket's place (nothing is
// bound, so nothing listens); it is readable once, and the first accept()
// on it hands over the inherited socket. Every later accept() on it says
// EAGAIN, which libre passes over. Other sockets are left alone. Should
// this library not be loaded, ctrl_tcp's bind fails: tavlik keeps that
// port bound itself for as long as baresip runs.
//
// tavlik hands this library to the loader as /proc/self/fd/N of a
// descriptor baresip inherits (TAVLIK_CTRL_LIBRARY_FD names it), since
// LD_PRELOAD splits a path at blanks and colons. Once loaded, the
// descriptor is closed and LD_PRELOAD taken away, so that nothing baresip
// might start inherits either. The same library keeps baresip from
// following redirects (no_redirect.cpp).
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using BindFunction = int (*)(int, const sockaddr*, socklen_t);
using ListenFunction = int (*)(int, int);
using AcceptFunction = int (*)(int, sockaddr*, socklen_t*);
using Accept4Function = int (*)(int, sockaddr*, socklen_t*, int);

int handed = -1;    // the inherited end, until ctrl_tcp has taken it
int listener = -1;  // the eventfd standing in for ctrl_tcp's socket
int port = 0;

// A number of the environment, 0 when it names none.
int Number(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return *end == '\0' && value > 0 && value < 65536 ? static_cast<int>(value) : 0;
}

bool IsUnixStream(int fd) {
  int domain = 0;
  int type = 0;
  socklen_t length = sizeof domain;
  if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0) return false;
  length = sizeof type;
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && domain == AF_UNIX &&
         type == SOCK_STREAM;
}

// The descriptor the loader read this library through, when it did so by
// /proc/self/fd/N with N that of TAVLIK_CTRL_LIBRARY_FD: closed.
void CloseLibraryDescriptor() {
  const int fd = Number("TAVLIK_CTRL_LIBRARY_FD");
  unsetenv("TAVLIK_CTRL_LIBRARY_FD");
  Dl_info self{};
  if (fd <= 2 || dladdr(&port, &self) == 0 || self.dli_fname == nullptr) return;
  char expected[32];
  std::snprintf(expected, sizeof expected, "/proc/self/fd/%d", fd);
  if (std::strcmp(self.dli_fname, expected) != 0) return;
  close(fd);
  const char* preload = std::getenv("LD_PRELOAD");
  if (preload != nullptr && std::strcmp(preload, expected) == 0) unsetenv("LD_PRELOAD");
}

__attribute__((constructor)) void TakeEnvironment() {
  CloseLibraryDescriptor();
  port = Number("TAVLIK_CTRL_PORT");
  const int fd = Number("TAVLIK_CTRL_FD");
  // Nothing baresip might start gets the connection or learns of it.
  unsetenv("TAVLIK_CTRL_FD");
  unsetenv("TAVLIK_CTRL_PORT");
  if (fd > 2 && port > 0 && IsUnixStream(fd) && fcntl(fd, F_SETFD, FD_CLOEXEC) == 0)
    handed = fd;
}

bool IsControlAddress(const sockaddr* address, socklen_t length) {
  if (address == nullptr || length < sizeof(sockaddr_in) || address->sa_family != AF_INET)
    return false;
  const auto* in = reinterpret_cast<const sockaddr_in*>(address);
  return in->sin_addr.s_addr == htonl(INADDR_LOOPBACK) && ntohs(in->sin_port) == port;
}

// The stand-in is still ours: the descriptor has not been closed and given
// to a socket since.
bool IsListener(int fd) {
  if (fd < 0 || fd != listener) return false;
  int type = 0;
  socklen_t length = sizeof type;
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 && errno == ENOTSOCK;
}

int HandOver(sockaddr* address, socklen_t* length, int flags) {
  if (handed < 0) {
    errno = EAGAIN;
    return -1;
  }
  std::uint64_t count = 0;
  (void)read(listener, &count, sizeof count);  // readable no more
  const int fd = handed;
  handed = -1;
  if ((flags & SOCK_NONBLOCK) != 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  if (address != nullptr && length != nullptr && *length >= sizeof(sa_family_t)) {
    address->sa_family = AF_UNIX;
    *length = sizeof(sa_family_t);
  }
  return fd;
}

}  // namespace

extern "C" int bind(int fd, const sockaddr* address, socklen_t length) {
  static const auto real = reinterpret_cast<BindFunction>(dlsym(RTLD_NEXT, "bind"));
  if (handed < 0 || listener >= 0 || !IsControlAddress(address, length))
    return real(fd, address, length);
  const int stand = eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stand < 0) return -1;
  const int put = dup3(stand, fd, O_CLOEXEC);
  close(stand);
  if (put < 0) return -1;
  listener = fd;
  return 0;
}

extern "C" int listen(int fd, int backlog) {
  static const auto real = reinterpret_cast<ListenFunction>(dlsym(RTLD_NEXT, "listen"));
  return IsListener(fd) ? 0 : real(fd, backlog);
}

extern "C" int accept(int fd, sockaddr* address, socklen_t* length) {
  static const auto real = reinterpret_cast<AcceptFunction>(dlsym(RTLD_NEXT, "accept"));
  return IsListener(fd) ? HandOver(address, length, 0) : real(fd, address, length);
}

extern "C" int accept4(int fd, sockaddr* address, socklen_t* length, int flags) {
  static const auto real = reinterpret_cast<Accept4Function>(dlsym(RTLD_NEXT, "accept4"));
  return IsListener(fd) ? HandOver(address, length, flags)
                        : real(fd, address, length, flags);
}
