// The SIP line against more peers that others wrote: a baresip that takes
// one call at a time and is already in one, linphone's daemon as a phone
// of another make, and sipp as a registrar that asks for a password. Each test runs in a
// network namespace of its own.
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
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "calls/dial_result.h"
#include "lines/line.h"
#include "lines/sip_line.h"
#include "sip/baresip_child.h"
#include "sip/ctrl_messages.h"
#include "sip/sip_account.h"
#include "sip/sip_outcome.h"
#include "sip/sip_trouble.h"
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
  // The call the far phone is in went on: the third ends it itself.
  FarSend(third.control(), "hangup");
  const auto closed = FarEvent(third.control(), thirdReader, "CALL_CLOSED");
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->at("param"), "Connection reset by user");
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
    unlink(("/tmp/" + name_).c_str());  // one left by a killed run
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

// The line rings linphone's daemon: it has told that it rings once SetUp
// is done.
class SipLineAgainstLinphone : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnPath("linphone-daemon"))
      GTEST_SKIP() << "linphone-daemon is not installed (package linphone-cli)";
    if (!OwnNetwork())
      GTEST_SKIP() << "no network namespace can be made here (needs root)";
    // linphone opens its SIP port only where a default route exists.
    ASSERT_EQ(std::system("ip route add default dev lo"), 0);
    far_.emplace();
    ASSERT_TRUE(far_->Ready()) << far_->said();
    line_.Open();
    ASSERT_EQ(line_.Prepare(host_), PrepareOutcome::Done);
    line_.Dial("100", host_);
    bool rang = false;
    ASSERT_FALSE(Outcome(line_, rang, true));
    ASSERT_TRUE(rang);
    ASSERT_TRUE(far_->Await("pop-event", "Event: LinphoneCallIncomingReceived"))
        << far_->said();
  }

  NullHost host_;
  std::optional<LinphoneDaemon> far_;
  SipLine line_{Account("sip:alice@127.0.0.1:5060"), Settings("127.0.0.1:15060"),
                std::chrono::seconds(45)};
};

TEST_F(SipLineAgainstLinphone, ACallRingsIsAnsweredAndHungUp) {
  LinphoneDaemon& far = *far_;
  EXPECT_NE(far.said().find("From: sip:alice@127.0.0.1:5060"), std::string::npos)
      << far.said();
  ASSERT_TRUE(far.Await("answer", "Status: Ok")) << far.said();
  bool rang = false;
  const auto answered = Outcome(line_, rang);
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->outcome, DialOutcome::Connected);

  line_.HangUp(host_);
  EXPECT_TRUE(far.Await("pop-event", "Event: LinphoneCallEnd")) << far.said();
  EXPECT_TRUE(far.Await("call-status", "No current call")) << far.said();
}

// linphone turns a call away with 603 Decline; after a ring of more than
// 10 s that is somebody who let it ring, not a line engaged: no answer.
TEST_F(SipLineAgainstLinphone, ACallLeftRingingThenTurnedAwayIsNoAnswer) {
  // It rings on, nothing told, for 11 s.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(11);
  while (std::chrono::steady_clock::now() < until) {
    pollfd watch{line_.WatchFd(), POLLIN, 0};
    const bool ready = poll(&watch, 1, 200) == 1;
    ASSERT_FALSE(line_.TakeResult(ready));
  }
  ASSERT_TRUE(far_->Await("terminate", "Status: Ok")) << far_->said();
  bool rang = false;
  const auto result = Outcome(line_, rang);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, sip::RingTimedOut());
}

// A registrar that asks for a digest (401 with a nonce) and checks the
// answer with sipp's verifyauth: 200 OK for user alice with password,
// 403 Forbidden for anything else. After a 200 OK it waits for the
// registration to be taken back (expires=0), then it ends.
std::string RegistrarScenario(const std::string& password) {
  const std::string reply = R"(
[last_Via:]
[last_From:]
[last_To:];tag=[pid]SIPpTag01[call_number]
[last_Call-ID:]
[last_CSeq:]
)";
  return R"(<?xml version="1.0" encoding="ISO-8859-1" ?>
<scenario name="registrar">
  <recv request="REGISTER"/>
  <send><![CDATA[
SIP/2.0 401 Unauthorized)" +
         reply +
         R"(WWW-Authenticate: Digest realm="tavlik.test", nonce="[pid]n[call_number]", algorithm=MD5
Content-Length: 0

]]></send>
  <recv request="REGISTER">
    <action>
      <verifyauth assign_to="right" username="alice" password=")" +
         password + R"("/>
    </action>
  </recv>
  <nop hide="true" test="right" next="right"/>
  <send next="done"><![CDATA[
SIP/2.0 403 Forbidden)" +
         reply + R"(Content-Length: 0

]]></send>
  <label id="right"/>
  <send><![CDATA[
SIP/2.0 200 OK)" +
         reply + R"([last_Contact:]
Content-Length: 0

]]></send>
  <recv request="REGISTER">
    <action>
      <ereg regexp="expires=0" search_in="msg" check_it="true" assign_to="gone"/>
    </action>
  </recv>
  <Reference variables="gone"/>
  <send><![CDATA[
SIP/2.0 200 OK)" +
         reply + R"(Content-Length: 0

]]></send>
  <label id="done"/>
</scenario>
)";
}

// The processes this one started that run baresip.
std::vector<pid_t> OurBaresips() {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string pid;
    std::string comm;
    std::string state;
    pid_t parent = 0;
    if (stat >> pid >> comm >> state >> parent && comm == "(baresip)" &&
        parent == getpid()) {
      found.push_back(std::stoi(pid));
    }
  }
  return found;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SipLineRegistrar : public ::testing::Test {
 protected:
  static constexpr const char* kPassword = "s3cret-Pass";

  void SetUp() override {
    if (!OwnNetwork())
      GTEST_SKIP() << "no network namespace can be made here (needs root)";
  }

  // sipp as the registrar on 15070, then a line whose account registers
  // there as alice with password.
  void Register(const std::string& password) {
    scenario_ = ::testing::TempDir() + "/registrar-" + std::to_string(getpid()) + ".xml";
    ASSERT_TRUE(peers::WriteFile(scenario_, RegistrarScenario(kPassword)));
    registrar_ = peers::StartSipp(scenario_, 15070);
    ASSERT_TRUE(peers::Listens(15070)) << "sipp did not start";
    sip::SipAccount account;
    account.address = "sip:alice@127.0.0.1:15070";
    account.user = "alice";
    account.password = password;
    account.registers = "yes";
    line_.emplace(account, Settings("127.0.0.1:15060"), std::chrono::seconds(45));
    line_->Open();
  }

  // Follows baresip's events while no dial is awaited, until the line
  // knows how its registration went; the news told meanwhile are kept.
  tavlik::Registration Registration() {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (std::chrono::steady_clock::now() < deadline &&
           line_->State().registration == Registration::Unknown) {
      pollfd watch{line_->WatchFd(), POLLIN, 0};
      for (LineNews& news : line_->Idle(poll(&watch, 1, 1000) == 1))
        news_.push_back(std::move(news));
    }
    return line_->State().registration;
  }

  std::size_t Refusals() const {
    return std::count_if(news_.begin(), news_.end(), [](const LineNews& news) {
      return news.kind == LineNews::Kind::Trouble;
    });
  }

  // The registrar ran its one registration through.
  void ExpectRegistrarDone() {
    int status = -1;
    ASSERT_EQ(waitpid(registrar_, &status, 0), registrar_);
    registrar_ = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  void TearDown() override {
    line_.reset();
    if (registrar_ > 0) {
      kill(registrar_, SIGTERM);
      waitpid(registrar_, nullptr, 0);
    }
    if (!scenario_.empty()) unlink(scenario_.c_str());
  }

  NullHost host_;
  std::optional<SipLine> line_;
  std::string scenario_;
  pid_t registrar_ = -1;
  std::vector<LineNews> news_;
};

TEST_F(SipLineRegistrar, TheRightPasswordRegistersAndStaysPrivate) {
  ASSERT_NO_FATAL_FAILURE(Register(kPassword));
  ASSERT_EQ(Registration(), Registration::Ok);
  EXPECT_EQ(Refusals(), 0U);
  // The password went over the control connection only: it is not on
  // baresip's command line, in its environment or in what it wrote.
  const std::vector<pid_t> baresips = OurBaresips();
  ASSERT_EQ(baresips.size(), 1U);
  const std::string proc = "/proc/" + std::to_string(baresips[0]);
  std::string command = FileText(proc + "/cmdline");
  ASSERT_NE(command.find("baresip"), std::string::npos);
  EXPECT_EQ(command.find(kPassword), std::string::npos);
  EXPECT_EQ(FileText(proc + "/environ").find(kPassword), std::string::npos);
  std::replace(command.begin(), command.end(), '\0', ' ');
  const std::string folder = command.substr(command.find(" -f ") + 4);
  const std::string output = FileText(folder.substr(0, folder.find(' ')) + "/output");
  EXPECT_NE(output.find("200 OK"), std::string::npos) << output;
  EXPECT_EQ(output.find(kPassword), std::string::npos) << output;
  // Ending the line takes the registration back.
  line_.reset();
  ExpectRegistrarDone();
}

TEST_F(SipLineRegistrar, AWrongPasswordIsRefusedInWordsAndTheNextDialIsRefusedToo) {
  ASSERT_NO_FATAL_FAILURE(Register("not-the-password"));
  ASSERT_EQ(Registration(), Registration::Failed);
  // The refusal is news once, for the main list to say.
  for (LineNews& news : line_->Idle(false)) news_.push_back(std::move(news));
  EXPECT_EQ(Refusals(), 1U);
  const auto refusal = std::find_if(news_.begin(), news_.end(), [](const auto& news) {
    return news.kind == LineNews::Kind::Trouble;
  });
  ASSERT_NE(refusal, news_.end());
  EXPECT_EQ(refusal->reason,
            "The SIP account was refused (403 Forbidden): wrong user or password.");
  ExpectRegistrarDone();
  ASSERT_EQ(line_->Prepare(host_), PrepareOutcome::Done);
  line_->Dial("300", host_);
  // Told at once, without waiting for baresip: nothing was dialled, and a
  // run of tagged entries ends rather than dialling on.
  const auto result = line_->TakeResult(false);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, sip::AccountRefused());
  EXPECT_EQ(result->outcome, DialOutcome::LineRefused);
}

}  // namespace
}  // namespace tavlik
