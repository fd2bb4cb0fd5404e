// The SIP line against a far phone: a second baresip, driven over its own
// control connection, answering, rejecting or letting it ring. Both run in
// a network namespace of this test alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "shell/sip_line.h"
#include "sip/ctrl_messages.h"
#include "sip/sip_outcome.h"

namespace tavlik {
namespace {

constexpr int kWaitMs = 10000;  // room for a slow machine

bool OwnNetwork() {
  if (unshare(CLONE_NEWNET) != 0) return false;
  return std::system("ip link set lo up") == 0;
}

sip::ChildSettings Settings(const std::string& listen) {
  sip::ChildSettings settings;
  settings.guard = CTRL_GUARD_LIBRARY;
  settings.audioPlayer = "aubridge,nil";
  settings.audioAlert = "aubridge,nil";
  settings.audioSource = "ausine,440";
  settings.sipListen = listen;
  settings.extraConfig = "net_interface 127.0.0.1\nausrc_srate 48000\nausrc_channels 2\n";
  return settings;
}

sip::SipAccount Account(const std::string& address) {
  sip::SipAccount account;
  account.address = address;
  account.registers = "no";
  return account;
}

class NullHost final : public LineHost {
 public:
  WaitEnd Wait(int /*seconds*/) override { return WaitEnd::Elapsed; }
  void Pause(std::chrono::milliseconds /*length*/) override {}
  void Status(std::string_view /*message*/) override {}
};

// The far phone: waits for its next event of the given type.
bool FarEvent(int fd, sip::NetstringReader& reader, std::string_view type) {
  for (;;) {
    pollfd watch{fd, POLLIN, 0};
    if (poll(&watch, 1, kWaitMs) != 1) return false;
    char buffer[4096];
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    for (const std::string& payload :
         reader.Feed({buffer, static_cast<std::size_t>(got)})) {
      const auto message = sip::ParseMessage(payload);
      if (message && message->count("type") != 0 && message->at("type") == type)
        return true;
    }
  }
}

void FarSend(int fd, std::string_view command) {
  const std::string bytes = sip::Netstring(sip::CommandJson(command, "", "F"));
  ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(bytes.size()));
}

// The line's results until one that is not Ringing; Ringing seen noted.
// untilRinging: stops at the first Ringing too (then nullopt).
std::optional<DialResult> Outcome(SipLine& line, bool& rang, bool untilRinging = false) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd watch{line.WatchFd(), POLLIN, 0};
    const bool ready = poll(&watch, 1, 1000) == 1;
    const auto result = line.TakeResult(ready);
    if (result && result->outcome == DialOutcome::Ringing) {
      rang = true;
      EXPECT_EQ(result->message, kSipRinging);
      if (untilRinging) return std::nullopt;
    } else if (result) {
      return result;
    }
  }
  return std::nullopt;
}

class SipLinePeer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OwnNetwork())
      GTEST_SKIP() << "no network namespace can be made here (needs root)";
    far_.Start(Account("sip:200@127.0.0.1:15062"), Settings("127.0.0.1:15062"));
    line_.Open();
    ASSERT_TRUE(line_.IsOpen());
    ASSERT_EQ(line_.Prepare(host_), PrepareOutcome::Done);
  }

  sip::BaresipChild far_;
  sip::NetstringReader farReader_;
  NullHost host_;
  SipLine line_{Account("sip:alice@127.0.0.1:15062"), Settings("127.0.0.1:15060"),
                std::chrono::seconds(45)};
};

TEST_F(SipLinePeer, AnAnswerConnects) {
  line_.Dial("200", host_);
  ASSERT_TRUE(FarEvent(far_.control(), farReader_, "CALL_INCOMING"));
  // The far phone answers once the line has told that it rings (a ring and
  // an answer read together tell the answer alone).
  bool rang = false;
  ASSERT_FALSE(Outcome(line_, rang, true));
  ASSERT_TRUE(rang);
  FarSend(far_.control(), "accept");
  const auto result = Outcome(line_, rang);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->outcome, DialOutcome::Connected);
  // Hanging up reaches the far phone.
  line_.Close();
  EXPECT_TRUE(FarEvent(far_.control(), farReader_, "CALL_CLOSED"));
}

TEST_F(SipLinePeer, ARejectIsBusyAndAnUnknownNumberIsNotFound) {
  line_.Dial("200", host_);
  ASSERT_TRUE(FarEvent(far_.control(), farReader_, "CALL_INCOMING"));
  FarSend(far_.control(), "hangup");
  bool rang = false;
  auto result = Outcome(line_, rang);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, sip::ClosedBeforeAnswer("486 Busy Here"));

  ASSERT_EQ(line_.Prepare(host_), PrepareOutcome::Done);
  line_.Dial("404", host_);
  result = Outcome(line_, rang);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->outcome, DialOutcome::Failed);
  EXPECT_EQ(result->message, sip::kNumberNotFound);
}

TEST_F(SipLinePeer, ARingLongerThanTheRingTimeIsNoAnswer) {
  SipLine shortRing{Account("sip:carol@127.0.0.1:15062"), Settings("127.0.0.1:15064"),
                    std::chrono::seconds(1)};
  shortRing.Open();
  ASSERT_EQ(shortRing.Prepare(host_), PrepareOutcome::Done);
  shortRing.Dial("200", host_);
  ASSERT_TRUE(FarEvent(far_.control(), farReader_, "CALL_INCOMING"));
  bool rang = false;
  const auto result = Outcome(shortRing, rang);
  ASSERT_TRUE(result);
  EXPECT_TRUE(rang);
  EXPECT_EQ(*result, sip::RingTimedOut());
  EXPECT_TRUE(FarEvent(far_.control(), farReader_, "CALL_CLOSED"));
}

// A far end that rings and then ends (the ring and the end may come in one
// read, and then the end alone is told) the call with a status code: sipp as a
// user agent server, run once.
std::string RefusingScenario(int code, const std::string& reason) {
  const std::string status = std::to_string(code) + " " + reason;
  return R"(<?xml version="1.0" encoding="ISO-8859-1" ?>
<scenario name="refuse">
  <recv request="INVITE"/>
  <send><![CDATA[
SIP/2.0 180 Ringing
[last_Via:]
[last_From:]
[last_To:];tag=[pid]SIPpTag01[call_number]
[last_Call-ID:]
[last_CSeq:]
Contact: <sip:[local_ip]:[local_port];transport=[transport]>
Content-Length: 0

]]></send>
  <send><![CDATA[
SIP/2.0 )" +
         status + R"(
[last_Via:]
[last_From:]
[last_To:];tag=[pid]SIPpTag01[call_number]
[last_Call-ID:]
[last_CSeq:]
Content-Length: 0

]]></send>
  <recv request="ACK"/>
</scenario>
)";
}

// Waits until something holds the UDP port of 127.0.0.1 (the port cannot
// be bound any more).
bool Listens(int port) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while (std::chrono::steady_clock::now() < deadline) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool taken =
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
        errno == EADDRINUSE;
    close(fd);
    if (taken) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(SipLineAgainstSipp, EachRefusalIsTheTryItStandsFor) {
  if (!OwnNetwork()) GTEST_SKIP() << "no network namespace can be made here (needs root)";
  struct Case {
    int code;
    const char* reason;
    DialResult expected;
  };
  const DialResult busy{DialOutcome::Redial, "Busy!"};
  const DialResult noAnswer{DialOutcome::Redial, "No answer."};
  const DialResult noDialTone{DialOutcome::Redial, "No dial tone."};
  const DialResult notFound{DialOutcome::Failed, sip::kNumberNotFound};
  const Case cases[] = {{480, "Temporarily Unavailable", noAnswer},
                        {486, "Busy Here", busy},
                        {603, "Decline", busy},
                        {404, "Not Found", notFound},
                        {503, "Service Unavailable", noDialTone}};
  NullHost host;
  SipLine line{Account("sip:alice@127.0.0.1:15070"), Settings("127.0.0.1:15060"),
               std::chrono::seconds(45)};
  line.Open();
  const std::string folder = ::testing::TempDir();
  for (const Case& c : cases) {
    const std::string scenario = folder + "/refuse-" + std::to_string(c.code) + ".xml";
    {
      FILE* file = std::fopen(scenario.c_str(), "w");
      ASSERT_NE(file, nullptr);
      const std::string text = RefusingScenario(c.code, c.reason);
      std::fwrite(text.data(), 1, text.size(), file);
      std::fclose(file);
    }
    const pid_t far = fork();
    if (far == 0) {
      const int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, 1);
      dup2(quiet, 2);
      execlp("sipp", "sipp", "-sf", scenario.c_str(), "-i", "127.0.0.1", "-p", "15070",
             "-m", "1", "-nostdin", "-timeout", "20", static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_TRUE(Listens(15070)) << "sipp did not start";
    ASSERT_EQ(line.Prepare(host), PrepareOutcome::Done);
    line.Dial("300", host);
    bool rang = false;
    const auto result = Outcome(line, rang);
    ASSERT_TRUE(result) << c.code;
    EXPECT_EQ(*result, c.expected) << c.code;
    int status = -1;
    ASSERT_EQ(waitpid(far, &status, 0), far);  // it ends after its one call
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.code;
  }
}

}  // namespace
}  // namespace tavlik
