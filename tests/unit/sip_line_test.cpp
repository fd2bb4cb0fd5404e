// The SIP line's pieces: numbers as SIP addresses, the control
// connection's messages and what a call's end means (the account and
// baresip-config files: sip_settings_test).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "sip/ctrl_messages.h"
#include "sip/sip_address.h"
#include "sip/sip_outcome.h"

namespace tavlik::sip {
namespace {

// Drives the text side of a SIP call through tables of input and expected result. On the way out a
// dialled number becomes a URI plus tones, and a command becomes JSON inside a netstring. On the
// way back, bytes are cut into payloads, payloads are read into maps of fields, and a closing
// reason becomes a dial outcome with its message. The netstring reader is the one piece that
// carries state from call to call, so its checks depend on their order. No process or socket is
// needed.
TEST(SipAddress, NumbersBecomeAddressesAndWhatFollowsAPauseTones) {
  struct Case {
    std::string number;
    // Empty when nothing callable is left, as for "--" or "~123". A "#" is written as %23 in the
    // address but stays "#" in the tones.
    std::string uri;
    // Starts at the first "~" and keeps the later ones: "1800555~~4711~#" is cut into 1800555 and
    // "~~4711~#".
    std::string tones;
  };
  const std::vector<Case> cases = {
      {"5551234", "sip:5551234@example.net", ""},
      {"(555) 123-4567", "sip:5551234567@example.net", ""},
      {"+49 30 1234", "sip:+49301234@example.net", ""},
      {"*21#", "sip:*21%23@example.net", ""},
      {"5551234~123#", "sip:5551234@example.net", "~123#"},
      {"1800555~~4711~#", "sip:1800555@example.net", "~~4711~#"},
      {"555,1234W", "sip:5551234@example.net", ""},  // modem pauses and waits dropped
      {"5+5", "sip:55@example.net", ""},             // "+" only in front
      {"--", "", ""},
      {"~123", "", "~123"},
  };
  for (const Case& c : cases) {
    const SipDial dial = SipDialFor(c.number, "example.net");
    EXPECT_EQ(dial.uri, c.uri) << c.number;
    EXPECT_EQ(dial.tones, c.tones) << c.number;
  }
}

TEST(SipAddress, ANameOrAWordIsNoNumberToCall) {
  // A T or p in front and a comma or W inside are accepted, but other letters before the pause
  // refuse the whole number. Dropping them instead would turn "555-CALL" into a call to 555.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"5551234", true}, {"T555,1234W", true},  {"p5551234", true},
      {"*21#", true},    {"5551234~ext", true},  // after the pause: tones
      {"alice", false},  {"555-CALL", false},   {"555 1234 ext 12", false},
      {"--", false},     {"", false},
  };
  for (const auto& [number, callable] : cases)
    EXPECT_EQ(IsCallableNumber(number), callable) << number;
}

TEST(SipMessages, NetstringsSplitAcrossReadsAndABrokenStreamStaysBroken) {
  // The length counts the payload's bytes alone, here 7, without the colon and the closing comma.
  EXPECT_EQ(Netstring("{\"a\":1}"), "7:{\"a\":1},");
  NetstringReader reader;
  // Five bytes are announced and three are here, so the reader has to hold "hel" and hand out
  // nothing yet.
  EXPECT_TRUE(reader.Feed("5:hel").empty());
  // One read may end a message, carry whole ones (an empty payload counts) and stop inside a
  // length: the "2" waits for its colon.
  const std::vector<std::string> got = reader.Feed("lo,0:,3:abc,2");
  EXPECT_EQ(got, (std::vector<std::string>{"hello", "", "abc"}));
  // Together with the "2" kept from the last read this is "2:xy,".
  EXPECT_EQ(reader.Feed(":xy,"), std::vector<std::string>{"xy"});
  EXPECT_FALSE(reader.broken());

  // Oversized lengths are refused early: "1234567" before any colon has come, "70000:" before any
  // payload, so a bad length cannot make the reader wait for bytes.
  for (const std::string bad :
       {"3:abc;", "x:abc,", ":abc,", "99999999:", "1234567", "70000:"}) {
    NetstringReader broken;
    broken.Feed(bad);
    EXPECT_TRUE(broken.broken()) << bad;
    // Once the framing is lost, no later byte can be trusted to start a message, so even a
    // well-formed one yields nothing.
    EXPECT_TRUE(broken.Feed("3:abc,").empty()) << bad;
  }
}

TEST(SipMessages, CommandsAreJsonAndEventsReadAsTheirFields) {
  EXPECT_EQ(CommandJson("dial", "sip:*21%23@example.net", "7"),
            R"({"command":"dial","params":"sip:*21%23@example.net","token":"7"})");
  EXPECT_EQ(JsonString("a\"b\\c\n"), R"("a\"b\\c\u000a")");

  // The nested value holds a "}" inside a string. A reader that only counted brackets would end
  // the object there and lose "n".
  const auto event = ParseMessage(
      R"({"event":true,"type":"CALL_CLOSED","class":"call","accountaor":"sip:a@x",)"
      R"("direction":"outgoing","peeruri":"sip:5551234@x","id":"3a\/f",)"
      R"("param":"486 Busy Here","extra":{"nested":["x","}"]},"n":-1.5e3})");
  ASSERT_TRUE(event);
  // Values that are no strings keep their JSON spelling as text, so true is compared as "true" and
  // the number as "-1.5e3".
  EXPECT_EQ(event->at("event"), "true");
  EXPECT_EQ(event->at("type"), "CALL_CLOSED");
  EXPECT_EQ(event->at("param"), "486 Busy Here");
  EXPECT_EQ(event->at("id"), "3a/f");
  EXPECT_EQ(event->at("n"), "-1.5e3");
  // A nested object is skipped, and its key is left out of the map too.
  EXPECT_EQ(event->count("extra"), 0u);

  const auto name = ParseMessage(R"({"peerdisplayname":"J\u00fcrgen \ud800"})");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->at("peerdisplayname"), "J\xC3\xBCrgen \xEF\xBF\xBD");

  for (const char* bad : {"", "[]", "{", R"({"a")", R"({"a":})", R"({"a":"x)",
                          R"({"a":"\q"})", R"({"a":1} x)", R"({"a":{"b":1})"}) {
    EXPECT_FALSE(ParseMessage(bad)) << bad;
  }
}

TEST(SipOutcome, AReasonMeansWhatTheModemsWordWouldMean) {
  struct Case {
    std::string reason;
    DialOutcome outcome;
    std::string message;
    int rang = 0;  // seconds the far phone rang
  };
  // The code must stand alone to count: "4860 Odd" is not taken for a 486 and ends up with the
  // reasons that mean no dial tone.
  const std::vector<Case> cases = {
      {"486 Busy Here", DialOutcome::Redial, "Busy!"},
      {"486 Max Calls", DialOutcome::Redial, "Busy!"},
      {"486 Rejected", DialOutcome::Redial, "Busy!"},
      {"600 Busy Everywhere", DialOutcome::Redial, "Busy!"},
      {"603 Decline", DialOutcome::Redial, "Busy!"},
      {"480 Temporarily Unavailable", DialOutcome::Redial, "No answer."},
      {"408 Request Timeout", DialOutcome::Redial, "No answer."},
      {"487 Request Terminated", DialOutcome::Redial, "No answer."},
      {"403 Forbidden", DialOutcome::Redial, "No dial tone."},
      {"503 Service Unavailable", DialOutcome::Redial, "No dial tone."},
      {"Connection timed out", DialOutcome::Redial, "No dial tone."},
      {"Connection refused", DialOutcome::Redial, "No dial tone."},
      {"404 Not Found", DialOutcome::Failed, " Number not found. "},
      {"484 Address Incomplete", DialOutcome::Failed, " Number not found. "},
      {"604 Does Not Exist Anywhere", DialOutcome::Failed, " Number not found. "},
      {"4860 Odd", DialOutcome::Redial, "No dial tone."},
      // A redirect is not followed: the number dialled is not reached.
      {"302 Moved Temporarily", DialOutcome::Failed, " Number not found. "},
      {"301 Moved Permanently", DialOutcome::Failed, " Number not found. "},
      // After a ring of more than 10 s a refusal is somebody who let it ring.
      {"486 Busy Here", DialOutcome::Redial, "No answer.", 11},
      {"603 Decline", DialOutcome::Redial, "No answer.", 30},
      {"486 Busy Here", DialOutcome::Redial, "Busy!", 10},
      {"404 Not Found", DialOutcome::Failed, " Number not found. ", 30},
  };
  for (const Case& c : cases) {
    // The limit itself still counts as busy: 10 s gives "Busy!", 11 s "No answer.". A 404 stays a
    // wrong number however long it rang.
    const DialResult result = ClosedBeforeAnswer(c.reason, std::chrono::seconds(c.rang));
    EXPECT_EQ(result.outcome, c.outcome) << c.reason << c.rang;
    EXPECT_EQ(result.message, c.message) << c.reason << c.rang;
  }
  EXPECT_EQ(ReasonInWords("Network is unreachable"), "no network");
  EXPECT_EQ(ReasonInWords("Destination address required"), "host not found");
  EXPECT_EQ(ReasonInWords("Something new"), "Something new");
  EXPECT_EQ(RegistrationFailed().message, "No dial tone.");
  EXPECT_EQ(RingTimedOut().message, "No answer.");
}

TEST(SipOutcome, TheRingTimeIsTheModemsS7) {
  // 45 s also stands in when S7 is missing, 0 or too large (999). S17 must not be mistaken for S7,
  // so "ATS17=9 S7=12" gives 12.
  const std::vector<std::pair<std::string, int>> cases = {
      {"AT S7=45 M1 X4 V1 Q0 L3", 45},
      {"ATS7=3", 3},
      {"AT S7 = 20 S0=0", 20},
      {"ATS17=9 S7=12", 12},
      {"AT M1 X4", 45},
      {"ATS7=0", 45},
      {"ATS7=999", 45},
      {"", 45},
      {"ats7=30", 30},
  };
  for (const auto& [init, seconds] : cases) {
    EXPECT_EQ(RingTimeOf(init).count(), seconds) << init;
  }
}

TEST(SipAddress, TheCallersNumberIsTheUserOfTheAddress) {
  // Port and parameters are cut off. An address without a user gives its host, so there is still
  // something to show.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"sip:+4930123456@example.net;user=phone", "+4930123456"},
      {"sip:200@127.0.0.1:15062", "200"},
      {"tel:+441234567890;phone-context=example.net", "+441234567890"},
      {"sips:alice@example.net", "alice"},
      {"sip:example.net", "example.net"},
  };
  for (const auto& [address, number] : cases) {
    EXPECT_EQ(CallerNumber(address), number) << address;
  }
}

}  // namespace
}  // namespace tavlik::sip
