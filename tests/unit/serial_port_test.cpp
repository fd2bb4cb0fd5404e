// The serial port on a pseudo-terminal pair: the test holds the master side,
// as the modem would, and the port opens the slave.
#include "dialing/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "base/failure.h"
#include "test_files.h"

namespace tavlik {
namespace {

namespace fs = std::filesystem;

// A pty pair whose slave side nobody holds open yet.
struct Pty {
  int master = -1;
  std::string slave;

  Pty() {
    int slaveFd = -1;
    char name[256] = {};
    if (::openpty(&master, &slaveFd, name, nullptr, nullptr) != 0) {
      ADD_FAILURE() << "openpty failed";
      return;
    }
    slave = name;
    ::close(slaveFd);
  }
  ~Pty() {
    if (master >= 0) ::close(master);
  }
  std::string LockPath() const {
    return testing::TestLockDir() + "/LCK.." + slave.substr(slave.find_last_of('/') + 1);
  }

  // What the port has sent, read until want bytes arrived (at most 5 s).
  std::string Read(size_t want) const {
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (got.size() < want && std::chrono::steady_clock::now() < end) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[4096];
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
};

bool LockDirWritable() { return ::access(testing::TestLockDir().c_str(), W_OK) == 0; }

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string LockContent(pid_t pid) {
  char text[16];
  std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
  return text;
}

// A PID that belonged to a process that has ended.
pid_t DeadPid() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// Waits until the port has at least count characters waiting (at most 5 s).
bool WaitForWaiting(const SerialPort& port, int count) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (port.Waiting() < count) {
    if (std::chrono::steady_clock::now() >= end) return false;
    pollfd p{port.fd(), POLLIN, 0};
    ::poll(&p, 1, 50);
  }
  return true;
}

TEST(SerialPort, OpenSetsTheLineAndLocksTheRealDeviceUntilClosed) {
  if (!LockDirWritable()) GTEST_SKIP() << "the lock folder is not writable here";
  Pty pty;
  fs::path link =
      fs::temp_directory_path() / ("modem-link-" + std::to_string(::getpid()));
  fs::remove(link);
  fs::create_symlink(pty.slave, link);

  {
    SerialPort port;
    port.Open(link.string(), 1200);
    ASSERT_TRUE(port.IsOpen());
    EXPECT_EQ(FileText(pty.LockPath()), LockContent(::getpid()));

    termios tio{};
    ASSERT_EQ(::tcgetattr(pty.master, &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B1200));
    // The 7 bits and even parity cannot be seen here: a pty keeps 8 bits
    // without parity whatever is asked.
    EXPECT_FALSE(tio.c_cflag & CSTOPB);
    EXPECT_FALSE(tio.c_cflag & CRTSCTS);
    EXPECT_TRUE(tio.c_cflag & CLOCAL);
    EXPECT_TRUE(tio.c_cflag & HUPCL);
    EXPECT_FALSE(tio.c_iflag & (IXON | ICRNL));
    EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(tio.c_oflag & OPOST);

    port.Close();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(fs::exists(pty.LockPath()));
    port.Close();  // a second close is harmless
  }
  fs::remove(link);
}

TEST(SerialPort, APortInUseIsRefused) {
  Pty pty;
  SerialPort first;
  first.Open(pty.slave, 2400);

  SerialPort second;
  EXPECT_THROW(second.Open(pty.slave, 2400), Failure);
  EXPECT_FALSE(second.IsOpen());
  // The refused open must not take the first one's lock away.
  if (LockDirWritable()) {
    EXPECT_EQ(FileText(pty.LockPath()), LockContent(::getpid()));
  }

  first.Close();
  EXPECT_NO_THROW(second.Open(pty.slave, 2400));
}

TEST(SerialPort, ALockHeldByALivingProcessRefusesAndAStaleOneIsReplaced) {
  if (!LockDirWritable()) GTEST_SKIP() << "the lock folder is not writable here";
  Pty pty;
  {
    std::ofstream(pty.LockPath()) << LockContent(::getppid());
    SerialPort port;
    EXPECT_THROW(port.Open(pty.slave, 9600), Failure);
    EXPECT_EQ(FileText(pty.LockPath()), LockContent(::getppid()));
  }
  for (const std::string& stale :
       {LockContent(DeadPid()), std::string("garbage\n"), std::string()}) {
    SCOPED_TRACE(stale);
    std::ofstream(pty.LockPath()) << stale;
    SerialPort port;
    port.Open(pty.slave, 9600);
    EXPECT_EQ(FileText(pty.LockPath()), LockContent(::getpid()));
    port.Close();
    EXPECT_FALSE(fs::exists(pty.LockPath()));
  }
}

TEST(SerialPort, ADeviceHeldWithFlockByAnotherProgramIsRefused) {
  Pty pty;
  int other = ::open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  SerialPort port;
  EXPECT_THROW(port.Open(pty.slave, 1200), Failure);
  EXPECT_FALSE(port.IsOpen());
  if (LockDirWritable()) {
    EXPECT_FALSE(fs::exists(pty.LockPath()));
  }
  ::close(other);
}

TEST(SerialPort, RefusedOpensLeaveNoPortAndNoLock) {
  Pty pty;
  fs::path plain =
      fs::temp_directory_path() / ("not-a-tty-" + std::to_string(::getpid()));
  std::ofstream(plain) << "x";
  struct Case {
    std::string device;
    int baud;
  };
  for (const Case& c : {Case{"/dev/no-such-modem", 1200}, Case{pty.slave, 960},
                        Case{pty.slave, 0}, Case{plain.string(), 1200}}) {
    SCOPED_TRACE(c.device + " at " + std::to_string(c.baud));
    SerialPort port;
    EXPECT_THROW(port.Open(c.device, c.baud), Failure);
    EXPECT_FALSE(port.IsOpen());
  }
  EXPECT_FALSE(fs::exists(testing::TestLockDir() + "/LCK.." + plain.filename().string()));
  EXPECT_FALSE(fs::exists(pty.LockPath()));
  fs::remove(plain);
}

// A terminal the program runs on is no modem: /dev/tty always, a pty once
// it is the standard input, through a symbolic link too. Opening it fails
// before any lock is taken.
TEST(SerialPort, TheProgramsOwnTerminalIsNeverAModem) {
  Pty pty;
  const fs::path link =
      fs::temp_directory_path() / ("own-tty-" + std::to_string(::getpid()));
  fs::create_symlink(pty.slave, link);
  EXPECT_TRUE(IsOwnTerminal("/dev/tty"));
  EXPECT_FALSE(IsOwnTerminal("/dev/null"));
  EXPECT_FALSE(IsOwnTerminal("/no/such/device"));
  EXPECT_FALSE(IsOwnTerminal(pty.slave));

  const int savedInput = ::dup(0);
  const int slave = ::open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  ::dup2(slave, 0);
  ::close(slave);
  const bool direct = IsOwnTerminal(pty.slave);
  const bool linked = IsOwnTerminal(link.string());
  const bool viaStdin = IsOwnTerminal("/dev/stdin");
  SerialPort port;
  bool refused = false;
  try {
    port.Open(link.string(), 1200);
  } catch (const Failure&) {
    refused = true;
  }
  ::dup2(savedInput, 0);
  ::close(savedInput);
  fs::remove(link);

  EXPECT_TRUE(direct);
  EXPECT_TRUE(linked);
  EXPECT_TRUE(viaStdin);
  EXPECT_TRUE(refused);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_FALSE(fs::exists(pty.LockPath()));
  EXPECT_FALSE(IsOwnTerminal(pty.slave)) << "no longer the standard input";
}

TEST(SerialPort, WritesArriveWholeEvenWhenTheyFillTheLine) {
  Pty pty;
  SerialPort port;
  port.Open(pty.slave, 1200);

  port.Write("ATH0\r");
  EXPECT_EQ(pty.Read(5), "ATH0\r");

  // Far more than the pty's buffer holds: the write must wait for room and
  // go on, not stop short.
  std::string big;
  for (int i = 0; big.size() < 200000; ++i) big += std::to_string(i) + ",";
  std::string got;
  std::thread reader([&] { got = pty.Read(big.size()); });
  port.Write(big);
  reader.join();
  EXPECT_EQ(got.size(), big.size());
  EXPECT_TRUE(got == big);
}

TEST(SerialPort, AWriteToAVanishedModemFails) {
  SerialPort port;
  {
    Pty pty;
    port.Open(pty.slave, 1200);
  }  // the modem's side is gone
  EXPECT_THROW(port.Write("AT\r"), Failure);
  port.Close();
  EXPECT_THROW(port.Write("AT\r"), Failure);  // closed: nothing to write to
}

TEST(SerialPort, ReceivedCharactersWaitUntilRead) {
  Pty pty;
  SerialPort port;
  port.Open(pty.slave, 1200);
  EXPECT_EQ(port.Waiting(), 0);
  EXPECT_EQ(port.ReadWaiting(), "");

  const std::string answer = "OK\r\nBUSY\r\n";
  ASSERT_EQ(::write(pty.master, answer.data(), answer.size()),
            static_cast<ssize_t>(answer.size()));
  ASSERT_TRUE(WaitForWaiting(port, static_cast<int>(answer.size())));
  EXPECT_EQ(port.Waiting(), static_cast<int>(answer.size()));
  EXPECT_EQ(port.ReadWaiting(), answer);
  EXPECT_EQ(port.Waiting(), 0);
}

TEST(SerialPort, CloseAllSerialPortsClosesEveryOpenPort) {
  Pty a, b;
  SerialPort portA, portB;
  portA.Open(a.slave, 1200);
  portB.Open(b.slave, 2400);
  portA.Close();
  portA.Open(a.slave, 1200);  // reopened ports are tracked too

  CloseAllSerialPorts();
  EXPECT_FALSE(portA.IsOpen());
  EXPECT_FALSE(portB.IsOpen());
  if (LockDirWritable()) {
    EXPECT_FALSE(fs::exists(a.LockPath()));
    EXPECT_FALSE(fs::exists(b.LockPath()));
  }
  // The modem's side sees the line go: nothing holds the slave any more.
  char c;
  EXPECT_EQ(::read(a.master, &c, 1), -1);
  EXPECT_EQ(errno, EIO);
  CloseAllSerialPorts();  // again: nothing left, nothing happens
}

}  // namespace
}  // namespace tavlik
