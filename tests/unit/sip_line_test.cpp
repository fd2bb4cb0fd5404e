// The SIP line's pieces: the account file, numbers as SIP addresses, the
// control connection's messages and what a call's end means.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "sip/baresip_child.h"
#include "sip/ctrl_messages.h"
#include "sip/sip_account.h"
#include "sip/sip_address.h"
#include "sip/sip_outcome.h"
#include "test_files.h"

namespace tavlik::sip {
namespace {

// Runs the parsing and formatting functions behind the SIP line on literal texts and compares what
// they return. Most tests hold a table of inputs and expected results walked by one loop, and most
// expectations print the row's input, so a failure names its row. Some results are passed on as in
// real use: a parsed account goes into baresip's account line, and settings changed by the user's
// lines go into the config text. Where a result may be empty, an ASSERT stands before the first
// dereference. The tests share no state and may run in any order.
TEST(SipAccount, TheFileReadsAsKeysAndValues) {
  // The text mixes CRLF and LF ends, a comment, an empty line, an indented key and "=" with and
  // without blanks around it. None of that may stay in a value: a "\r" left on the address would
  // end up in the middle of the account line checked below.
  const AccountRead read = ParseSipAccount(
      "# my provider\r\n"
      "address = sip:alice@sip.example.net\r\n"
      "\r\n"
      "  user=alice-auth\n"
      "password =  s3cr3t!\n"
      "proxy = sip:proxy.example.net:5070\n"
      "transport = tcp\n");
  ASSERT_TRUE(read.account) << read.problem;
  EXPECT_EQ(read.account->address, "sip:alice@sip.example.net");
  EXPECT_EQ(read.account->user, "alice-auth");
  EXPECT_EQ(read.account->password, "s3cr3t!");
  EXPECT_EQ(read.account->proxy, "sip:proxy.example.net:5070");
  EXPECT_EQ(read.account->transport, "tcp");
  // The whole string is compared, so order counts: the transport belongs to the address inside the
  // angle brackets, the other parameters follow after them. The user setting becomes auth_user
  // only; the address keeps its own "alice".
  EXPECT_EQ(BaresipAccountLine(*read.account),
            "<sip:alice@sip.example.net;transport=tcp>;answermode=manual;"
            "auth_user=alice-auth;auth_pass=s3cr3t!;outbound=sip:proxy.example.net:5070");
  // Without a registrar, calls go straight to the address's host.
  const AccountRead direct =
      ParseSipAccount("address = sip:bob@127.0.0.1:5062\nregister = no\n");
  ASSERT_TRUE(direct.account) << direct.problem;
  // "register = no" turns into regint=0, and settings the file leaves out add no parameter at all.
  EXPECT_EQ(BaresipAccountLine(*direct.account),
            "<sip:bob@127.0.0.1:5062>;answermode=manual;regint=0");
}

TEST(SipAccount, AFileThatCannotServeSaysWhyWithoutThePassword) {
  struct Case {
    std::string text;
    std::string problem;
  };
  const std::vector<Case> cases = {
      {"", "it names no address"},
      {"password = hunter2\n", "it names no address"},
      {"address = alice@example.net\n", "its address is no SIP address"},
      {"address = sip:example.net\n", "its address is no SIP address"},
      {"address = sip:a@example.net\nregistrar = x\n", "line 2 names no setting"},
      {"address sip:a@example.net\n", "line 1 is no \"key = value\""},
      {"address = sip:a@example.net\ntransport = sctp\n", "its transport is none of"},
      {"address = sip:a@example.net\nregister = maybe\n", "its register is neither"},
      {"address = sip:a@example.net\nproxy = proxy.example.net\n", "its proxy is no SIP"},
      {"address = sip:a@example.net\npassword = two words\n", "a value holds a blank"},
      {"address = sip:a@example.net\npassword = a;b\n", "a value holds a blank"},
  };
  for (const Case& c : cases) {
    const AccountRead read = ParseSipAccount(c.text);
    EXPECT_FALSE(read.account) << c.text;
    EXPECT_NE(read.problem.find(c.problem), std::string::npos) << c.text << read.problem;
    // Each message is searched for all three secrets, so one that quotes the refused value to be
    // helpful fails here.
    for (const char* secret : {"hunter2", "two words", "a;b"}) {
      EXPECT_EQ(read.problem.find(secret), std::string::npos) << read.problem;
    }
  }
}

TEST(SipAccount, AFileOthersMayReadIsRefused) {
  testing::ScratchDir dir;
  dir.Write("sip-account", "address = sip:alice@example.net\npassword = hunter2\n");
  const std::string path = (dir.path() / "sip-account").string();
  // One mode per way in: 0640 opens the file to the group alone, 0604 to others alone. Either is
  // enough for a refusal.
  for (const mode_t mode : {0644, 0640, 0604, 0660}) {
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    const AccountRead read = ReadSipAccount(path);
    EXPECT_FALSE(read.account) << std::oct << mode;
    EXPECT_NE(read.problem.find("may be read by others"), std::string::npos)
        << read.problem;
  }
  // The content is unchanged, so this success shows that the mode alone caused the refusals above.
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  const AccountRead read = ReadSipAccount(path);
  ASSERT_TRUE(read.account) << read.problem;
  EXPECT_EQ(read.account->password, "hunter2");
  EXPECT_FALSE(ReadSipAccount((dir.path() / "missing").string()).account);
}

// The port stays part of the domain while parameters from ";" on are dropped. An address without a
// user is all domain, and a text without a scheme gives an empty string.
TEST(SipAccount, DomainOfAnAddress) {
  EXPECT_EQ(AddressDomain("sip:alice@sip.example.net"), "sip.example.net");
  EXPECT_EQ(AddressDomain("sips:alice@127.0.0.1:15062;transport=tls"), "127.0.0.1:15062");
  EXPECT_EQ(AddressDomain("sip:example.net"), "example.net");
  EXPECT_EQ(AddressDomain("alice"), "");
}

TEST(SipAddress, NumbersBecomeAddressesAndWhatFollowsAPauseTones) {
  struct Case {
    std::string number;
    std::string uri;
    std::string tones;
  };
  // The first "~" splits the number, and it stays with the tones: "1800555~~4711~#" gives the
  // number 1800555 and the tones "~~4711~#". "#" is escaped as %23 in the address but stays plain
  // in the tones. With nothing dialable before the split the address is empty, even when tones
  // follow.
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

TEST(SipMessages, NetstringsSplitAcrossReadsAndABrokenStreamStaysBroken) {
  EXPECT_EQ(Netstring("{\"a\":1}"), "7:{\"a\":1},");
  NetstringReader reader;
  EXPECT_TRUE(reader.Feed("5:hel").empty());
  // "lo," completes the "hel" kept from the last read, "0:," is a real but empty message, and the
  // final "2" is a length still waiting for its colon, which the next read brings.
  const std::vector<std::string> got = reader.Feed("lo,0:,3:abc,2");
  EXPECT_EQ(got, (std::vector<std::string>{"hello", "", "abc"}));
  EXPECT_EQ(reader.Feed(":xy,"), std::vector<std::string>{"xy"});
  EXPECT_FALSE(reader.broken());

  // A wrong end mark, a length that is no number or missing, and lengths too large. "1234567"
  // breaks the stream before any colon comes, so an endless length cannot make the reader wait
  // forever.
  for (const std::string bad :
       {"3:abc;", "x:abc,", ":abc,", "99999999:", "1234567", "70000:"}) {
    NetstringReader broken;
    broken.Feed(bad);
    EXPECT_TRUE(broken.broken()) << bad;
    // Even a well-formed message is ignored now: once a length is wrong, nothing tells where the
    // next message starts.
    EXPECT_TRUE(broken.Feed("3:abc,").empty()) << bad;
  }
}

TEST(SipMessages, CommandsAreJsonAndEventsReadAsTheirFields) {
  EXPECT_EQ(CommandJson("dial", "sip:*21%23@example.net", "7"),
            R"({"command":"dial","params":"sip:*21%23@example.net","token":"7"})");
  EXPECT_EQ(JsonString("a\"b\\c\n"), R"("a\"b\\c\u000a")");

  // Values come back as text whatever their JSON type, so true is "true" and -1.5e3 keeps its
  // spelling. The nested object is left out, but skipping it must respect strings: the "}" inside
  // quotes does not end it, and "n" after it is still read.
  const auto event = ParseMessage(
      R"({"event":true,"type":"CALL_CLOSED","class":"call","accountaor":"sip:a@x",)"
      R"("direction":"outgoing","peeruri":"sip:5551234@x","id":"3a\/f",)"
      R"("param":"486 Busy Here","extra":{"nested":["x","}"]},"n":-1.5e3})");
  ASSERT_TRUE(event);
  EXPECT_EQ(event->at("event"), "true");
  EXPECT_EQ(event->at("type"), "CALL_CLOSED");
  EXPECT_EQ(event->at("param"), "486 Busy Here");
  EXPECT_EQ(event->at("id"), "3a/f");
  EXPECT_EQ(event->at("n"), "-1.5e3");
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
  };
  // The code decides, not the words after it: three different 486 texts all mean busy. It must be
  // the whole number, so "4860 Odd" is not 486 and falls to "No dial tone.", as do reasons without
  // a code. Only the codes that speak of the number itself end in Failed; the others ask for a
  // redial.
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
  };
  for (const Case& c : cases) {
    const DialResult result = ClosedBeforeAnswer(c.reason);
    EXPECT_EQ(result.outcome, c.outcome) << c.reason;
    EXPECT_EQ(result.message, c.message) << c.reason;
  }
  EXPECT_EQ(RegistrationFailed().message, "No dial tone.");
  EXPECT_EQ(RingTimedOut().message, "No answer.");
}

TEST(SipOutcome, TheRingTimeIsTheModemsS7) {
  // "S17=9" must not be taken for S7, so that row gives 12. Blanks around "=" and small letters
  // are accepted. A missing S7, 0 and 999 all fall back to 45 seconds.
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

// The number ends at "@" or, as in the tel: row, at ";", and a leading "+" is kept. Without a user
// the host is given instead.
TEST(SipAddress, TheCallersNumberIsTheUserOfTheAddress) {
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

TEST(BaresipConfig, TheUsersLinesReplaceOrAddButNeverTouchTheControlPort) {
  ChildSettings settings;
  // An empty return means success. Keys with a field of their own set that field; the others are
  // gathered in extraConfig in their order, without comments, empty lines or "\r". audio_alert is
  // not named here, so it keeps its default.
  EXPECT_EQ(ApplyUserConfig("# sound card 1\n"
                            "audio_player alsa,plughw:1,0\r\n"
                            "audio_source\talsa,plughw:1,0\n"
                            "\n"
                            "sip_listen 127.0.0.1:15060\n"
                            "net_interface 127.0.0.1\n"
                            "module aubridge.so\n",
                            settings),
            "");
  EXPECT_EQ(settings.audioPlayer, "alsa,plughw:1,0");
  EXPECT_EQ(settings.audioSource, "alsa,plughw:1,0");
  EXPECT_EQ(settings.audioAlert, "alsa,default");
  EXPECT_EQ(settings.sipListen, "127.0.0.1:15060");
  EXPECT_EQ(settings.extraConfig, "net_interface 127.0.0.1\nmodule aubridge.so\n");
  const std::string config = BaresipConfig(settings, 4711);
  EXPECT_NE(config.find("audio_player alsa,plughw:1,0\n"), std::string::npos);
  EXPECT_NE(config.find("module alsa.so\n"), std::string::npos);
  EXPECT_NE(config.find("ctrl_tcp_listen 127.0.0.1:4711\n"), std::string::npos);

  // A refused line leaves the settings as they were.
  const ChildSettings before = settings;
  // The first row starts with a good line before the refused one, so a function that stored lines
  // as it read them would leave "net_interface lo" behind. The second is refused for its value,
  // since loading the control module also concerns the control port.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"net_interface lo\nctrl_tcp_listen 0.0.0.0:4444\n", "line 2 is about the control"},
      {"module_app ctrl_tcp.so\n", "line 1 is about the control"},
      {"audio_player\n", "line 1 gives audio_player no value"},
      {"sip_listen a\x1b[2Jb\n", "line 1 holds a control character"},
  };
  for (const auto& [text, problem] : refused) {
    // rfind with position 0 matches only at the start, so the message must begin with the problem.
    EXPECT_EQ(ApplyUserConfig(text, settings).rfind(problem, 0), 0u) << text;
    EXPECT_EQ(settings.extraConfig, before.extraConfig);
    EXPECT_EQ(settings.sipListen, before.sipListen);
  }
}

}  // namespace
}  // namespace tavlik::sip
