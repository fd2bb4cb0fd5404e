// The SIP line against a far phone: a second baresip, driven over its own
// control connection, answering, rejecting or letting it ring. Both run in
// a network namespace of this test alone.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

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
