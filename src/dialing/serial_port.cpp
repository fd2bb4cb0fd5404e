#include "dialing/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "base/failure.h"

namespace tavlik {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The folder of the UUCP lock files: TAVLIK_LOCK_DIR when set (a test run
// keeps its own, so that other programs' locks on reused pseudo-terminal
// names never reach it), else /var/lock.
std::string LockDir() {
  const char* dir = std::getenv("TAVLIK_LOCK_DIR");
  return dir && *dir ? std::string(dir) : std::string("/var/lock");
}
constexpr auto kOpenReadyWait = std::chrono::seconds(10);
constexpr auto kWriteReadyWait = std::chrono::seconds(1);
constexpr auto kLinePollStep = milliseconds(20);

// Open ports, so that the signal and failure exits can hang them up. A fixed
// table: it is walked on the way out, where nothing should allocate.
std::array<SerialPort*, 4> openPorts{};

void Register(SerialPort* port) {
  for (auto& slot : openPorts) {
    if (slot == nullptr) {
      slot = port;
      return;
    }
  }
}

void Unregister(SerialPort* port) {
  for (auto& slot : openPorts) {
    if (slot == port) slot = nullptr;
  }
}

bool SpeedFor(int baud, speed_t& speed) {
  struct Pair {
    int baud;
    speed_t speed;
  };
  static constexpr Pair kSpeeds[] = {{300, B300},      {600, B600},     {1200, B1200},
                                     {2400, B2400},    {4800, B4800},   {9600, B9600},
                                     {19200, B19200},  {38400, B38400}, {57600, B57600},
                                     {115200, B115200}};
  for (const auto& p : kSpeeds) {
    if (p.baud == baud) {
      speed = p.speed;
      return true;
    }
  }
  return false;
}

// The PID a lock file names, or 0 when it holds none.
pid_t LockOwner(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return 0;
  char buf[32] = {};
  ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return 0;
  char* end = nullptr;
  long pid = std::strtol(buf, &end, 10);
  if (end == buf || pid <= 0 || pid > INT_MAX) return 0;
  return static_cast<pid_t>(pid);
}

bool ProcessAlive(pid_t pid) {
  return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

// The lock directory is missing or read-only for us: locking is skipped.
bool LockingUnavailable(int err) {
  return err == ENOENT || err == EACCES || err == EPERM || err == EROFS || err == ENOTDIR;
}

// Takes the UUCP lock for the device's base name. The lock is written whole
// to a private name first and then linked into place, so that another
// program never sees a half-written lock. Returns the lock's path, or "" when
// locking is not possible here. Throws when another living process holds it.
std::string TakeLock(const std::string& realDevice) {
  std::string base = realDevice.substr(realDevice.find_last_of('/') + 1);
  std::string path = LockDir() + "/LCK.." + base;
  std::string temp = LockDir() + "/LTMP." + std::to_string(::getpid());

  int fd =
      ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0 && errno == EEXIST) {
    // Left by an earlier run with our PID, which is gone: ours to replace.
    ::unlink(temp.c_str());
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  }
  if (fd < 0) {
    if (LockingUnavailable(errno)) return "";
    FailFromErrno("creating the lock for " + realDevice);
  }
  char content[16];
  int len =
      std::snprintf(content, sizeof content, "%10d\n", static_cast<int>(::getpid()));
  bool written = ::write(fd, content, len) == len;
  ::close(fd);
  if (!written) {
    ::unlink(temp.c_str());
    FailFromErrno("writing the lock for " + realDevice);
  }

  for (int attempt = 0; attempt < 2; ++attempt) {
    if (::link(temp.c_str(), path.c_str()) == 0) {
      ::unlink(temp.c_str());
      return path;
    }
    int err = errno;
    if (err != EEXIST) {
      ::unlink(temp.c_str());
      if (LockingUnavailable(err)) return "";
      errno = err;
      FailFromErrno("locking " + realDevice);
    }
    pid_t owner = LockOwner(path);
    if (ProcessAlive(owner)) {
      ::unlink(temp.c_str());
      throw Failure(realDevice + " is in use by process " + std::to_string(owner));
    }
    ::unlink(path.c_str());  // stale: its process is gone
  }
  ::unlink(temp.c_str());
  throw Failure("cannot lock " + realDevice);
}

// Applies tio. A device without a real line (a pseudo-terminal) keeps 8 bits
// without parity whatever is asked, and the C library then reports EINVAL
// although the rest was applied: that is accepted when the line reads back
// raw at the asked speed.
void SetLine(int fd, const termios& tio, const std::string& device) {
  if (::tcsetattr(fd, TCSANOW, &tio) == 0) return;
  int err = errno;
  constexpr tcflag_t kFrame = CSIZE | PARENB | PARODD;
  termios now{};
  if (err == EINVAL && ::tcgetattr(fd, &now) == 0 && now.c_iflag == tio.c_iflag &&
      now.c_oflag == tio.c_oflag && now.c_lflag == tio.c_lflag &&
      (now.c_cflag & ~kFrame) == (tio.c_cflag & ~kFrame) &&
      ::cfgetospeed(&now) == ::cfgetospeed(&tio)) {
    return;
  }
  errno = err;
  FailFromErrno("setting up " + device);
}

// Waits until every line in mask is up, for at most limit.
bool WaitForLines(int fd, int mask, steady_clock::duration limit) {
  auto end = steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    if (::ioctl(fd, TIOCMGET, &status) < 0) return false;
    if ((status & mask) == mask) return true;
    if (steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(kLinePollStep);
  }
}

// The controlling terminal's device number from /proc/self/stat (its
// seventh field, after the command name in parentheses); 0 when none.
dev_t ControllingTerminal() {
  const int fd = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buffer[1024];
  const ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (got <= 0) return 0;
  const std::string stat(buffer, static_cast<std::size_t>(got));
  const std::size_t nameEnd = stat.rfind(')');
  if (nameEnd == std::string::npos) return 0;
  char state = 0;
  long ppid = 0, pgrp = 0, session = 0;
  unsigned long ttyNr = 0;
  if (std::sscanf(stat.c_str() + nameEnd + 1, " %c %ld %ld %ld %lu", &state, &ppid, &pgrp,
                  &session, &ttyNr) != 5) {
    return 0;
  }
  // The kernel packs the number as minor bits 0-7 and 20-31, major 8-19.
  return ttyNr == 0
             ? 0
             : makedev((ttyNr >> 8) & 0xFFF, (ttyNr & 0xFF) | ((ttyNr >> 12) & 0xFFF00));
}

}  // namespace

bool IsOwnTerminal(const std::string& device) {
  struct stat target {};
  if (::stat(device.c_str(), &target) != 0 || !S_ISCHR(target.st_mode)) return false;
  if (target.st_rdev == makedev(5, 0)) return true;  // /dev/tty
  bool inputIsDevice = false;
  for (int fd = 0; fd <= 2; ++fd) {
    struct stat own {};
    if (::fstat(fd, &own) != 0 || !S_ISCHR(own.st_mode)) continue;
    if (own.st_rdev == target.st_rdev && ::isatty(fd)) return true;
    if (fd == 0) inputIsDevice = true;
  }
  // Standard input's terminal, when it is this session's, is the
  // controlling terminal: compared above already.
  if (inputIsDevice && ::tcgetsid(STDIN_FILENO) == ::getsid(0)) return false;
  const dev_t controlling = ControllingTerminal();
  return controlling != 0 && controlling == target.st_rdev;
}

SerialPort::~SerialPort() { Close(); }

void SerialPort::Open(const std::string& device, int baud) {
  Close();
  speed_t speed;
  if (!SpeedFor(baud, speed)) throw Failure("unsupported speed " + std::to_string(baud));

  char* resolved = ::realpath(device.c_str(), nullptr);
  if (resolved == nullptr) FailFromErrno("serial device " + device);
  std::string realDevice = resolved;
  std::free(resolved);
  // Modem commands sent there would land on the user's own screen.
  if (IsOwnTerminal(realDevice)) {
    throw Failure(realDevice + " is the terminal this program runs on, not a modem");
  }

  lockPath_ = TakeLock(realDevice);
  try {
    fd_ = ::open(realDevice.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) FailFromErrno("opening " + realDevice);
    if (::flock(fd_, LOCK_EX | LOCK_NB) < 0) FailFromErrno(realDevice + " is in use");

    termios tio{};
    if (::tcgetattr(fd_, &tio) < 0) FailFromErrno(realDevice + " is not a serial port");
    // Nobody else may open the line while it is ours (root is exempt, hence
    // the lock file and flock as well).
    if (::ioctl(fd_, TIOCEXCL) < 0) FailFromErrno("taking " + realDevice);
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | CSTOPB | PARODD | CRTSCTS);
    tio.c_cflag |= CS7 | PARENB | CREAD | CLOCAL | HUPCL;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetspeed(&tio, speed) < 0) FailFromErrno("setting up " + realDevice);
    SetLine(fd_, tio, realDevice);

    int status = 0;
    modemLines_ = ::ioctl(fd_, TIOCMGET, &status) == 0;
    if (modemLines_) {
      int raise = TIOCM_DTR | TIOCM_RTS;
      ::ioctl(fd_, TIOCMBIS, &raise);
      if (!WaitForLines(fd_, TIOCM_DSR, kOpenReadyWait)) {
        throw Failure("the modem on " + realDevice + " is not ready");
      }
    }
    ::tcflush(fd_, TCIOFLUSH);
  } catch (...) {
    Close();
    throw;
  }
  Register(this);
}

void SerialPort::Write(std::string_view bytes) {
  if (fd_ < 0) throw Failure("the modem's port is not open");
  if (modemLines_ && !WaitForLines(fd_, TIOCM_CTS | TIOCM_DSR, kWriteReadyWait)) {
    throw Failure("the modem is not ready to receive");
  }
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
      FailFromErrno("writing to the modem");
    // The output queue is full: give the line up to a second to take more.
    pollfd p{fd_, POLLOUT, 0};
    int r = ::poll(&p, 1, static_cast<int>(milliseconds(kWriteReadyWait).count()));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) FailFromErrno("writing to the modem");
    if (r == 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
      throw Failure("the modem does not take what is sent");
    }
  }
}

int SerialPort::Waiting() const {
  if (fd_ < 0) return 0;
  int count = 0;
  if (::ioctl(fd_, FIONREAD, &count) < 0) FailFromErrno("reading from the modem");
  return count;
}

std::string SerialPort::ReadWaiting() {
  std::string received;
  int count = Waiting();
  if (count <= 0) return received;
  received.resize(static_cast<size_t>(count));
  ssize_t n;
  do {
    n = ::read(fd_, received.data(), received.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
    FailFromErrno("reading from the modem");
  received.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return received;
}

void SerialPort::Close() {
  if (fd_ >= 0) {
    int drop = TIOCM_DTR;
    ::ioctl(fd_, TIOCMBIC, &drop);  // hangs up a real modem; a pty has no lines
    ::tcflush(fd_, TCIOFLUSH);
    ::close(fd_);
    fd_ = -1;
  }
  if (!lockPath_.empty()) {
    ::unlink(lockPath_.c_str());
    lockPath_.clear();
  }
  modemLines_ = false;
  Unregister(this);
}

void CloseAllSerialPorts() {
  for (SerialPort* port : openPorts) {
    if (port != nullptr) port->Close();
  }
}

}  // namespace tavlik
