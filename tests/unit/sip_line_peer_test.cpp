// The SIP line against a far phone: a second baresip, driven over its own
// control connection, answering, rejecting or letting it ring. Both run in
// a network namespace of this test alone.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calls/dial_result.h"
#include "lines/line.h"
#include "lines/sip_line.h"
#include "sip/baresip_child.h"
#include "sip/ctrl_messages.h"
#include "sip/sip_outcome.h"
#include "sip_peers.h"

namespace tavlik {
namespace {

using peers::Account;
using peers::FarEvent;
using peers::FarSend;
using peers::NullHost;
using peers::Outcome;
using peers::OwnNetwork;
using peers::Settings;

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

// The params of the far baresip's events of a type that have come by now.
std::vector<std::string> FarParamsNow(int fd, sip::NetstringReader& reader,
                                      std::string_view type) {
  std::vector<std::string> params;
  pollfd watch{fd, POLLIN, 0};
  while (poll(&watch, 1, 0) == 1) {
    char buffer[4096];
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    for (const std::string& payload :
         reader.Feed({buffer, static_cast<std::size_t>(got)})) {
      const auto message = sip::ParseMessage(payload);
      if (message && message->count("type") != 0 && message->at("type") == type)
        params.push_back(message->count("param") != 0 ? message->at("param") : "");
    }
  }
  return params;
}

// Keypad tones asked for during the call go to the far end one after
// another, as the call timer's wait sends them when the line wakes it.
TEST_F(SipLinePeer, KeypadTonesGoOnlyInACallAndReachTheFarEnd) {
  EXPECT_FALSE(line_.SendTones("5"));  // no call
  line_.Dial("200", host_);
  ASSERT_TRUE(FarEvent(far_.control(), farReader_, "CALL_INCOMING"));
  FarSend(far_.control(), "accept");
  bool rang = false;
  const auto result = Outcome(line_, rang);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->outcome, DialOutcome::Connected);
  ASSERT_TRUE(line_.SendTones("5#"));
  std::vector<std::string> heard;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(peers::kWaitMs);
  while (heard.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    const auto wake = line_.CallWakeIn();
    pollfd watch{line_.WatchFd(), POLLIN, 0};
    const int timeout = wake ? static_cast<int>(wake->count()) : 100;
    ASSERT_TRUE(line_.KeepCall(poll(&watch, 1, std::min(timeout, 100)) == 1));
    for (std::string& key : FarParamsNow(far_.control(), farReader_, "CALL_DTMF_START"))
      heard.push_back(std::move(key));
  }
  EXPECT_EQ(heard, (std::vector<std::string>{"5", "#"}));
  line_.EndCall();
  EXPECT_TRUE(FarEvent(far_.control(), farReader_, "CALL_CLOSED"));
}

// A call that rings here and is declined: the caller is turned away (486),
// and the call is not given as missed, then or when its close is read.
TEST_F(SipLinePeer, ADeclinedCallIsTurnedAwayAndNotMissed) {
  EXPECT_FALSE(line_.Decline("1"));  // nothing rings
  FarSend(far_.control(), "dial", "sip:alice@127.0.0.1:15060");
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(peers::kWaitMs);
  while (!line_.Ringing() && std::chrono::steady_clock::now() < deadline) {
    pollfd watch{line_.WatchFd(), POLLIN, 0};
    line_.Idle(poll(&watch, 1, 100) == 1);
  }
  const std::optional<RingingCall> ringing = line_.Ringing();
  ASSERT_TRUE(ringing);
  EXPECT_EQ(ringing->caller.number, "200");
  ASSERT_TRUE(line_.Decline(ringing->id));
  EXPECT_FALSE(line_.Ringing());
  const std::optional<sip::Fields> closed =
      FarEvent(far_.control(), farReader_, "CALL_CLOSED");
  ASSERT_TRUE(closed);
  EXPECT_TRUE(closed->at("param").starts_with("486")) << closed->at("param");
  line_.Idle(false);  // its close, read now, is no missed call
  EXPECT_TRUE(line_.TakeMissed(false).empty());
  EXPECT_FALSE(line_.Decline(ringing->id));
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
    ASSERT_TRUE(peers::WriteFile(scenario, RefusingScenario(c.code, c.reason)));
    const pid_t far = peers::StartSipp(scenario, 15070);
    ASSERT_TRUE(peers::Listens(15070)) << "sipp did not start";
    ASSERT_EQ(line.Prepare(host), PrepareOutcome::Done);
    line.Dial("300", host);
    bool rang = false;
    const auto result = Outcome(line, rang);
    ASSERT_TRUE(result) << c.code;
    EXPECT_EQ(*result, c.expected) << c.code;
    int status = -1;
    ASSERT_EQ(waitpid(far, &status, 0), far);  // it ends after its one call
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.code;
    unlink(scenario.c_str());
  }
}

}  // namespace
}  // namespace tavlik
