// The SIP line against more far ends that others wrote: a baresip that
// takes one call at a time and is already in one, and linphone's daemon as
// a phone of another make. Each test runs in a network namespace of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "calls/dial_result.h"
#include "shell/line.h"
#include "shell/sip_line.h"
#include "sip/baresip_child.h"
#include "sip/ctrl_messages.h"
#include "sip_peers.h"

namespace tavlik {
namespace {

using peers::Account;
using peers::FarEvent;
using peers::FarSend;
using peers::kWaitMs;
using peers::NullHost;
using peers::Outcome;
using peers::OwnNetwork;
using peers::Settings;

TEST(SipLineBusy, AFarPhoneAtItsLimitOfCallsIsBusy) {
  if (!OwnNetwork()) GTEST_SKIP() << "no network namespace can be made here (needs root)";
  // The far phone takes one call at a time and is in one with a third.
  sip::BaresipChild far;
  far.Start(Account("sip:200@127.0.0.1:15062"),
            Settings("127.0.0.1:15062", "call_max_calls 1\n"));
  sip::BaresipChild third;
  third.Start(Account("sip:carol@127.0.0.1:15062"), Settings("127.0.0.1:15066"));
  sip::NetstringReader farReader;
  sip::NetstringReader thirdReader;
  FarSend(third.control(), "dial", "sip:200@127.0.0.1:15062");
  ASSERT_TRUE(FarEvent(far.control(), farReader, "CALL_INCOMING"));
  FarSend(far.control(), "accept");
  ASSERT_TRUE(FarEvent(third.control(), thirdReader, "CALL_ESTABLISHED"));

  NullHost host;
  SipLine line{Account("sip:alice@127.0.0.1:15062"), Settings("127.0.0.1:15060"),
               std::chrono::seconds(45)};
  line.Open();
  ASSERT_EQ(line.Prepare(host), PrepareOutcome::Done);
  line.Dial("200", host);
  bool rang = false;
  const auto result = Outcome(line, rang);
  ASSERT_TRUE(result);
  // "Busy!" and a redial, as a modem's BUSY.
  EXPECT_EQ(*result, (DialResult{DialOutcome::Redial, "Busy!"}));
  EXPECT_FALSE(rang);
  // The call the far phone is in goes on.
  FarSend(third.control(), "hangup");
  const auto closed = FarEvent(far.control(), farReader, "CALL_CLOSED");
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->at("peeruri"), "sip:carol@127.0.0.1:15062");
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    const std::string candidate = folders.substr(start, end - start) + "/" + program;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// linphone's daemon with a home of its own, driven over its command
// socket (--pipe NAME makes /tmp/NAME): each command a line, each answer
// "Status: Ok" or "Status: Error" and its fields. Its events wait in a
// queue that "pop-event" takes one at a time.
class LinphoneDaemon {
 public:
  LinphoneDaemon() {
    std::string pattern = ::testing::TempDir() + "/linphone-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return;
    home_ = pattern;
    std::filesystem::create_directories(home_ + "/.local/share/linphone");
    name_ = "tavlik-test-linphone-" + std::to_string(getpid());
    pid_ = fork();
    if (pid_ == 0) {
      // Its database and its sound server's folder stay in its home.
      setenv("HOME", home_.c_str(), 1);
      setenv("XDG_RUNTIME_DIR", home_.c_str(), 1);
      const std::string out = home_ + "/output";
      const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 1);
      dup2(fd, 2);
      execlp("linphone-daemon", "linphone-daemon", "--pipe", name_.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~LinphoneDaemon() {
    if (fd_ >= 0) {
      Send("quit");
      close(fd_);
    }
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    unlink(("/tmp/" + name_).c_str());
    if (!home_.empty()) std::filesystem::remove_all(home_);
  }
  LinphoneDaemon(const LinphoneDaemon&) = delete;
  LinphoneDaemon& operator=(const LinphoneDaemon&) = delete;

  // Connects to its command socket once the daemon has made it.
  bool Connect() {
    if (pid_ <= 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = "/tmp/" + name_;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (std::chrono::steady_clock::now() < deadline) {
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        fd_ = fd;
        return true;
      }
      close(fd);
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Sends command until what the daemon said since contains text.
  bool Await(const std::string& command, const std::string& text) {
    const std::size_t from = said_.size();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (std::chrono::steady_clock::now() < deadline) {
      if (!Send(command) || !Read()) return false;
      if (said_.find(text, from) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // Until its SIP port is open: "port sip" answers with it.
  bool Ready() { return Connect() && Await("port sip", "SIP: 5060 UDP"); }

  const std::string& said() const { return said_; }

 private:
  bool Send(const std::string& command) {
    const std::string line = command + "\n";
    return send(fd_, line.data(), line.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(line.size());
  }
  // What it says next (an answer may come in more than one piece; the
  // rest is read with the next one).
  bool Read() {
    pollfd watch{fd_, POLLIN, 0};
    if (poll(&watch, 1, kWaitMs) != 1) return false;
    char buffer[4096];
    const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    said_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  std::string home_;
  std::string name_;
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string said_;
};

TEST(SipLineAgainstLinphone, ACallRingsIsAnsweredAndHungUp) {
  if (!OnPath("linphone-daemon"))
    GTEST_SKIP() << "linphone-daemon is not installed (package linphone-cli)";
  if (!OwnNetwork()) GTEST_SKIP() << "no network namespace can be made here (needs root)";
  // linphone opens its SIP port only where a default route exists.
  ASSERT_EQ(std::system("ip route add default dev lo"), 0);
  LinphoneDaemon far;
  ASSERT_TRUE(far.Ready()) << far.said();

  NullHost host;
  SipLine line{Account("sip:alice@127.0.0.1:5060"), Settings("127.0.0.1:15060"),
               std::chrono::seconds(45)};
  line.Open();
  ASSERT_EQ(line.Prepare(host), PrepareOutcome::Done);
  line.Dial("100", host);
  bool rang = false;
  ASSERT_FALSE(Outcome(line, rang, true));
  ASSERT_TRUE(rang);
  ASSERT_TRUE(far.Await("pop-event", "Event: LinphoneCallIncomingReceived"))
      << far.said();
  EXPECT_NE(far.said().find("From: sip:alice@127.0.0.1:5060"), std::string::npos)
      << far.said();

  ASSERT_TRUE(far.Await("answer", "Status: Ok")) << far.said();
  const auto answered = Outcome(line, rang);
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->outcome, DialOutcome::Connected);

  line.HangUp(host);
  EXPECT_TRUE(far.Await("pop-event", "Event: LinphoneCallEnd")) << far.said();
  EXPECT_TRUE(far.Await("call-status", "No current call")) << far.said();
}

}  // namespace
}  // namespace tavlik
