// The SIP line's baresip as a child: started from a private folder, its
// control port closed to other users, never outliving this program. Runs
// the real baresip in a network namespace of its own.
#include "sip/baresip_child.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "base/failure.h"
#include "sip/ctrl_messages.h"

namespace tavlik::sip {
namespace {

constexpr int kWaitMs = 10000;  // room for a slow machine

// A network of this process alone: nothing else on the machine meets the
// ports used, nor they it. False when none can be made (not root).
bool OwnNetwork() {
  if (unshare(CLONE_NEWNET) != 0) return false;
  return std::system("ip link set lo up") == 0;
}

ChildSettings TestSettings() {
  ChildSettings settings;
  settings.guard = CTRL_GUARD_LIBRARY;
  settings.audioPlayer = "aubridge,nil";
  settings.audioAlert = "aubridge,nil";
  settings.audioSource = "ausine,440";
  settings.sipListen = "127.0.0.1:15060";
  settings.extraConfig = "net_interface 127.0.0.1\nausrc_srate 48000\nausrc_channels 2\n";
  return settings;
}

SipAccount TestAccount() {
  SipAccount account;
  account.address = "sip:alice@127.0.0.1:15060";
  account.password = "s3cr3t";
  return account;
}

// Sends a command and returns the first reply: the messages read until
// one is a response; an empty Fields when the connection ended first.
Fields Ask(int fd, const std::string& command, const std::string& params) {
  const std::string sent = Netstring(CommandJson(command, params, "T1"));
  if (send(fd, sent.data(), sent.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(sent.size())) {
    return {};
  }
  NetstringReader reader;
  for (;;) {
    pollfd watch{fd, POLLIN, 0};
    if (poll(&watch, 1, kWaitMs) != 1) return {{"timeout", "true"}};
    char buffer[4096];
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return {};
    for (const std::string& payload :
         reader.Feed({buffer, static_cast<std::size_t>(got)})) {
      const std::optional<Fields> message = ParseMessage(payload);
      if (message && message->count("response") != 0) return *message;
    }
  }
}

int ConnectTo(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// True when the process ended within the wait.
bool Ends(pid_t pid) {
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;
  pollfd watch{fd, POLLIN, 0};
  const bool ended = poll(&watch, 1, kWaitMs) == 1;
  close(fd);
  return ended;
}

// The signals a process blocks (SigBlk of /proc/PID/status), "" unknown.
std::string BlockedSignals(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigBlk:", 0) == 0)
      return line.substr(line.find_first_not_of(" \t", 7));
  return "";
}

// The files a process has mapped (its /proc/PID/maps) or holds open (its
// /proc/PID/fd), by their real paths.
std::vector<std::string> MappedFiles(pid_t pid) {
  std::vector<std::string> files;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    if (const std::size_t slash = line.find('/'); slash != std::string::npos)
      files.push_back(line.substr(slash));
  }
  return files;
}

std::vector<std::string> OpenFiles(pid_t pid) {
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(
           "/proc/" + std::to_string(pid) + "/fd", error)) {
    files.push_back(std::filesystem::read_symlink(entry.path(), error).string());
  }
  return files;
}

bool Holds(const std::vector<std::string>& files, const std::string& file) {
  return std::find(files.begin(), files.end(), file) != files.end();
}

TEST(BaresipChild, StartsFromAPrivateFolderAndLeavesNothingBehind) {
  if (!OwnNetwork()) GTEST_SKIP() << "no network namespace can be made here (needs root)";
  BaresipChild child;
  // The dialer blocks signals it reads from a descriptor; baresip must not.
  sigset_t usr1;
  sigset_t before;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  sigprocmask(SIG_BLOCK, &usr1, &before);
  child.Start(TestAccount(), TestSettings());
  sigprocmask(SIG_SETMASK, &before, nullptr);
  const std::string folder = child.folder();
  const pid_t pid = child.pid();
  EXPECT_EQ(BlockedSignals(pid), "0000000000000000");
  EXPECT_EQ(ModeOf(folder), 0700u);
  // The account went over the control connection: no file holds it.
  EXPECT_EQ(access((folder + "/accounts").c_str(), F_OK), -1);
  EXPECT_EQ(getpgid(pid), pid) << "baresip runs in a group of its own";
  // The guard is loaded through a descriptor (its path may hold a blank),
  // which baresip then no longer holds.
  const std::string guard = std::filesystem::canonical(CTRL_GUARD_LIBRARY).string();
  EXPECT_TRUE(Holds(MappedFiles(pid), guard));
  EXPECT_FALSE(Holds(OpenFiles(pid), guard));
  const Fields reply = Ask(child.control(), "listcalls", "");
  EXPECT_EQ(reply.count("ok") ? reply.at("ok") : "", "true");
  child.Stop();
  EXPECT_TRUE(Ends(pid));
  EXPECT_EQ(access(folder.c_str(), F_OK), -1)
      << "the folder with the password is removed";
}

// ctrl_tcp's connection is the socket pair's end: the port its config
// names is held by the child and never listens, so no process, of another
// user or of ours, can connect to it; ours serves.
TEST(BaresipChild, NoProcessCanConnectToTheControlPort) {
  if (!OwnNetwork()) GTEST_SKIP() << "no network namespace can be made here (needs root)";
  BaresipChild child;
  child.Start(TestAccount(), TestSettings());
  ASSERT_GT(child.port(), 0);
  const pid_t intruder = fork();
  if (intruder == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
        setresuid(65534, 65534, 65534) != 0) {
      _exit(3);
    }
    _exit(ConnectTo(child.port()) < 0 ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(intruder, &status, 0), intruder);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "another user connected";
  EXPECT_LT(ConnectTo(child.port()), 0) << "our own user connected";
  const Fields reply = Ask(child.control(), "listcalls", "");
  EXPECT_EQ(reply.count("ok") ? reply.at("ok") : "", "true");
  // The account was made over the connection: baresip has it.
  const Fields registration = Ask(child.control(), "reginfo", "");
  EXPECT_NE(registration.count("data") ? registration.at("data").find("sip:alice@") : 0,
            std::string::npos);
}

TEST(BaresipChild, DiesWithTheProgramEvenOnSigkill) {
  if (!OwnNetwork()) GTEST_SKIP() << "no network namespace can be made here (needs root)";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t owner = fork();
  if (owner == 0) {
    close(ready[0]);
    BaresipChild child;
    child.Start(TestAccount(), TestSettings());
    struct {
      pid_t pid;
      char folder[512];
    } told{child.pid(), {}};
    child.folder().copy(told.folder, sizeof told.folder - 1);
    (void)write(ready[1], &told, sizeof told);
    pause();
    _exit(0);
  }
  close(ready[1]);
  struct {
    pid_t pid = -1;
    char folder[512] = {};
  } told;
  pollfd watch{ready[0], POLLIN, 0};
  ASSERT_EQ(poll(&watch, 1, kWaitMs), 1);
  ASSERT_EQ(read(ready[0], &told, sizeof told), static_cast<ssize_t>(sizeof told));
  close(ready[0]);
  ASSERT_GT(told.pid, 0);
  kill(owner, SIGKILL);
  waitpid(owner, nullptr, 0);
  EXPECT_TRUE(Ends(told.pid)) << "baresip outlived the program";
  // The folder the kill left is removed by the next start.
  const std::string left = told.folder;
  ASSERT_EQ(access(left.c_str(), F_OK), 0);
  BaresipChild next;
  next.Start(TestAccount(), TestSettings());
  EXPECT_EQ(access(left.c_str(), F_OK), -1) << left;
  next.Stop();
}

TEST(BaresipChild, AStartThatFailsSaysWhyAndCleansUp) {
  ChildSettings settings = TestSettings();
  settings.program = "/nonexistent/baresip";
  BaresipChild child;
  EXPECT_THROW(child.Start(TestAccount(), settings), tavlik::Failure);
  EXPECT_EQ(child.pid(), -1);
  EXPECT_TRUE(child.folder().empty());
  settings = TestSettings();
  settings.guard = "/nonexistent/guard.so";
  try {
    child.Start(TestAccount(), settings);
    ADD_FAILURE() << "started without the guard";
  } catch (const tavlik::Failure& failure) {
    EXPECT_NE(std::string(failure.what()).find("guard"), std::string::npos);
  }
}

}  // namespace
}  // namespace tavlik::sip
