// The SIP line's calls through a real day, on the real binary: a caller
// who comes in while the user's own call rings or is up, two callers at
// once, a redirect, a transfer the far end asks for, a far end that only
// says 100 Trying, a dial baresip refuses, a run of tagged entries
// stopped, a far end that hangs up during the notes or goes silent, a
// sound device that cannot be opened, a refusal after a long ring, and
// missed calls logged however the program ends. Each test runs in a network namespace of
// its own.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sip_helpers.h"

namespace tavlik::testing {
namespace {

using namespace std::chrono_literals;

// sipp's options to write that trace.
std::vector<std::string> Traced(const fs::path& file,
                                std::vector<std::string> more = {}) {
  more.insert(more.end(), {"-trace_msg", "-message_file", file.string()});
  return more;
}

// Waits, keeping the screen read, until sipp's trace holds text.
bool SippSaw(TerminalSession& s, const fs::path& trace, std::string_view text) {
  return s.WaitUntil([&] { return Trace(trace).find(text) != std::string::npos; });
}

// A far end whose answers are given: after the INVITE, `then`.
std::string FarEnd(const std::string& name, const std::string& then) {
  return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\n<scenario name=\"" + name +
         "\">\n  <recv request=\"INVITE\"/>\n" + then + "</scenario>\n";
}

std::string Ringing() {
  return Answer("180 Ringing",
                "Contact: <sip:[local_ip]:[local_port];transport=[transport]>\n");
}

// A call that comes in while the user's own call rings, or is up, becomes
// baresip's current call; ESC still hangs up the user's own call (the far
// phone hears it end), and the caller rings on, shown on the main list
// afterwards, where ESC declines it (486, logged as declined) and the next
// ESC ends the program.
TEST(SipCalls, EscHangsUpTheUsersOwnCallNotTheOneThatCameIn) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  int listenPort = kDialerPort;
  for (const bool answered : {false, true}) {
    SCOPED_TRACE(answered ? "a caller during the call" : "a caller while it rings");
    FarPhone far;
    SipDialer d(kRows, kFarPort, SipSettingsBytes(), listenPort);
    ASSERT_TRUE(d.started) << d.s->ScreenText();
    TerminalSession& s = *d.s;
    ASSERT_TRUE(answered ? d.DialAnswered(far) : d.DialRings(far)) << s.ScreenText();
    const fs::path trace = d.dir.path() / "caller.trace";
    Sipp caller(d.dir.path(), CallingScenario(std::string(kJane)), 1,
                Traced(trace, {"127.0.0.1:" + std::to_string(listenPort)}));
    listenPort += 20;  // clear of the far ends' ports too
    ASSERT_TRUE(SippSaw(s, trace, "SIP/2.0 180")) << Trace(trace);

    s.Type(keys::kEsc);
    ASSERT_TRUE(far.Saw(s, "CALL_CLOSED")) << s.ScreenText();
    if (answered) {
      EXPECT_GE(ClockSeconds(d.SaveFinalNotes("mine")), 0);
    }
    ASSERT_TRUE(s.WaitForRow(25, kJaneShown)) << s.ScreenText();
    EXPECT_EQ(Trace(trace).find("SIP/2.0 486"), std::string::npos)
        << "the caller was refused";
    EXPECT_EQ(far.Count("CALL_INCOMING"), 1);

    s.Type(keys::kEsc);
    ASSERT_TRUE(SippSaw(s, trace, "SIP/2.0 486")) << Trace(trace);
    ASSERT_TRUE(caller.EndsWell(s)) << Trace(trace);
    ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
    s.Type(keys::kEsc);
    ASSERT_EQ(s.WaitExit(), 0) << s.ScreenText();
    const std::vector<std::string> records = Records(d);
    ASSERT_EQ(records.size(), answered ? 2u : 1u) << d.dir.Read("tavlik.log");
    EXPECT_TRUE(records.back().starts_with(" Jane Roe  5557777 ")) << records.back();
    EXPECT_TRUE(d.dir.Read("tavlik.log").ends_with("   Declined call\r\n"));
  }
}

// Two callers ring at once: ENTER answers the one shown (the first), whose
// caller then has the call (the far phone's CALL_ESTABLISHED: the 200
// reached it); the other rings on and is logged as missed when it gives
// up, at once, or is shown after the call and declined there with ESC.
TEST(SipCalls, TwoCallersAreTwoCalls) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  int listenPort = kDialerPort;
  for (const bool givesUp : {true, false}) {
    SCOPED_TRACE(givesUp ? "the second gives up" : "the second rings on");
    FarPhone far;
    SipDialer d(kRows, kFarPort, SipSettingsBytes(), listenPort);
    ASSERT_TRUE(d.started) << d.s->ScreenText();
    TerminalSession& s = *d.s;
    ASSERT_TRUE(d.Listening(listenPort));
    far.Send("dial", "sip:alice@127.0.0.1:" + std::to_string(listenPort));
    ASSERT_TRUE(s.WaitForRow(25, "Incoming call: Far Phone")) << s.RowText(25);
    const fs::path trace = d.dir.path() / "second.trace";
    Sipp second(
        d.dir.path(),
        CallingScenario(std::string(kJane), givesUp ? GivesUpAfter(3s) : kRingsOn), 1,
        Traced(trace, {"127.0.0.1:" + std::to_string(listenPort)}));
    listenPort += 20;  // clear of the far ends' ports too
    ASSERT_TRUE(SippSaw(s, trace, "SIP/2.0 180")) << Trace(trace);
    EXPECT_TRUE(RowHas(s, 25, "Incoming call: Far Phone")) << s.RowText(25);

    s.Type(keys::kEnter);
    ASSERT_TRUE(far.Saw(s, "CALL_ESTABLISHED")) << s.ScreenText();
    ASSERT_TRUE(d.TimerRuns()) << s.ScreenText();
    EXPECT_TRUE(RowHas(s, 11, "Far Phone")) << s.ScreenText();
    if (givesUp) {
      ASSERT_TRUE(second.EndsWell(s)) << Trace(trace);
      // Logged when it ended, while the first call goes on.
      ASSERT_TRUE(s.WaitUntil([&] { return Records(d).size() == 1; }))
          << d.dir.Read("tavlik.log");
      EXPECT_TRUE(Records(d)[0].starts_with(" Jane Roe  5557777 "));
      EXPECT_TRUE(d.TimerRuns());
    } else {
      EXPECT_EQ(Trace(trace).find("SIP/2.0 200"), std::string::npos) << "answered too";
    }

    s.Type(keys::kEsc);
    ASSERT_TRUE(far.Saw(s, "CALL_CLOSED")) << s.ScreenText();
    const std::string length = d.SaveFinalNotes("the first caller");
    ASSERT_GE(ClockSeconds(length), 0) << length;
    if (!givesUp) {
      ASSERT_TRUE(s.WaitForRow(25, kJaneShown)) << s.ScreenText();
      s.Type(keys::kEsc);
      ASSERT_TRUE(second.EndsWell(s)) << Trace(trace);  // its 486 came
      s.Type(keys::kEsc);
      ASSERT_EQ(s.WaitExit(), 0);
    }
    const std::vector<std::string> records = Records(d);
    ASSERT_EQ(records.size(), 2u) << d.dir.Read("tavlik.log");
    const std::string& talked = givesUp ? records[1] : records[0];
    const std::string& missed = givesUp ? records[0] : records[1];
    ExpectRecord(talked, "Far Phone", false, length);
    EXPECT_TRUE(missed.starts_with(" Jane Roe  5557777 ")) << missed;
    EXPECT_TRUE(missed.ends_with("OO:OO:OO")) << missed;
  }
}

// A far end that redirects the call (302, the Contact another number that
// would answer) is not followed: the dial ends as a number not found, and
// the other number never rings.
TEST(SipCalls, ARedirectIsNotFollowed) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  FarPhone elsewhere;  // 5551234 at kFarPort: it would answer
  SipDialer d({{"Answering Desk", "", "5550201", 0}}, kSippPort);
  ASSERT_TRUE(d.started) << d.s->ScreenText();
  TerminalSession& s = *d.s;
  Sipp sipp(
      d.dir.path(),
      FarEnd("redirect", Answer("302 Moved Temporarily",
                                "Contact: <sip:" + std::string(kFarNumber) +
                                    "@127.0.0.1:" + std::to_string(kFarPort) + ">\n") +
                             "  <recv request=\"ACK\"/>\n"),
      1);
  ASSERT_TRUE(Sipp::Listens());
  s.Type(keys::kEnter);
  ASSERT_TRUE(s.WaitForRow(25, " Number not found. ")) << s.ScreenText();
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  EXPECT_TRUE(sipp.EndsWell(s));
  s.Settle(500ms);
  elsewhere.Poll();
  EXPECT_EQ(elsewhere.Count("CALL_INCOMING"), 0);
  EXPECT_FALSE(d.dir.Exists("tavlik.log"));
}

// The far end's in-dialog requests of a call that is up: after 2 s a REFER
// (the call passed on to the far phone), which must be refused with 501,
// then after 3 s more its BYE. `self` is the far end's own address with
// its tag, `user` the dialer's side of the dialog, `target` where the
// REFER sends the call.
std::string ReferThenBye(const std::string& self, const std::string& user,
                         const std::string& target) {
  const auto request = [&](const std::string& method, int cseq, const std::string& more) {
    return "  <send retrans=\"500\"><![CDATA[\n" + method +
           " [$contact] SIP/2.0\n"
           "Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]\n"
           "From: " +
           self + "\nTo: " + user + "\n[last_Call-ID:]\nCSeq: " + std::to_string(cseq) +
           " " + method +
           "\nContact: <sip:far@[local_ip]:[local_port]>\n"
           "Max-Forwards: 70\n" +
           more + "Content-Length: 0\n\n]]></send>\n";
  };
  return "  <pause milliseconds=\"2000\"/>\n" +
         request("REFER", 2, "Refer-To: <" + target + ">\n") +
         "  <recv response=\"501\"/>\n"
         "  <pause milliseconds=\"3000\"/>\n" +
         request("BYE", 3, "") + "  <recv response=\"200\"/>\n";
}

// A far end asks to pass the call on (REFER), in a call the user dialled
// and in one the user answered: it is refused, no other number is called
// (the far phone it names never rings), the user's call goes on, and the
// far end's BYE then ends it, logged with its length.
TEST(SipCalls, ATransferTheFarEndAsksForIsRefused) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  const std::string target =
      "sip:" + std::string(kFarNumber) + "@127.0.0.1:" + std::to_string(kFarPort);
  const std::string sdp =
      "Content-Type: application/sdp\n"
      "Content-Length: [len]\n\n"
      "v=0\no=- 1 1 IN IP[local_ip_type] [local_ip]\ns=-\n"
      "c=IN IP[media_ip_type] [media_ip]\nt=0 0\n"
      "m=audio [media_port] RTP/AVP 0\na=rtpmap:0 PCMU/8000\n";
  // The dialled far end: rings, answers, then REFER and BYE to the
  // dialer's Contact, in the dialog the INVITE began.
  const std::string answering =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\n<scenario name=\"refer\">\n"
      "  <recv request=\"INVITE\">\n    <action>\n"
      "      <ereg regexp=\".*\" search_in=\"hdr\" header=\"From:\" "
      "assign_to=\"caller\"/>\n"
      "      <ereg regexp=\"&lt;(sip:[^&gt;]*)&gt;\" search_in=\"hdr\" "
      "header=\"Contact:\" assign_to=\"whole,contact\"/>\n"
      "    </action>\n  </recv>\n" +
      Ringing() + "  <send retrans=\"500\"><![CDATA[\nSIP/2.0 200 OK\n" +
      std::string(kAnswerHeaders) + "Contact: <sip:far@[local_ip]:[local_port]>\n" +
      "X-Whole: [$whole]\n" + sdp + "]]></send>\n  <recv request=\"ACK\"/>\n" +
      ReferThenBye(
          "<sip:5550201@[local_ip]:[local_port]>;tag=[pid]SIPpTag01[call_number]",
          "[$caller]", target) +
      "</scenario>\n";
  // The stranger who calls in: once answered, the same requests to the
  // dialer's Contact of its 200.
  const std::string stranger =
      "\"Stranger\" <sip:5558888@127.0.0.1:" + std::to_string(kSippPort) + ">";
  const std::string toDialer = "<sip:alice@[remote_ip]:[remote_port]>";
  const std::string calling = CallingScenario(
      stranger,
      "  <recv response=\"200\" timeout=\"60000\">\n    <action>\n"
      "      <ereg regexp=\"&lt;(sip:[^&gt;]*)&gt;\" search_in=\"hdr\" "
      "header=\"Contact:\" assign_to=\"whole,contact\"/>\n"
      "    </action>\n  </recv>\n"
      "  <send><![CDATA[\nACK [$contact] SIP/2.0\n"
      "Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]\n"
      "From: " +
          stranger +
          ";tag=[pid]SIPpTag00[call_number]\n"
          "To: " +
          toDialer +
          "[peer_tag_param]\n"
          "[last_Call-ID:]\nCSeq: 1 ACK\nX-Whole: [$whole]\nMax-Forwards: 70\n"
          "Content-Length: 0\n\n]]></send>\n" +
          ReferThenBye(stranger + ";tag=[pid]SIPpTag00[call_number]",
                       toDialer + "[peer_tag_param]", target));
  int listenPort = kDialerPort;
  for (const bool dialled : {true, false}) {
    SCOPED_TRACE(dialled ? "a call the user dialled" : "a call the user answered");
    FarPhone elsewhere;  // the transfer's target: it would answer
    const std::vector<ListRow> rows = {{"Far One", "", "5550201", 0}};
    SipDialer d(rows, kSippPort, SipSettingsBytes(), listenPort);
    ASSERT_TRUE(d.started) << d.s->ScreenText();
    TerminalSession& s = *d.s;
    const fs::path trace = d.dir.path() / "far.trace";
    std::unique_ptr<Sipp> far;
    if (dialled) {
      far = std::make_unique<Sipp>(d.dir.path(), answering, 1, Traced(trace));
      ASSERT_TRUE(Sipp::Listens());
      s.Type(keys::kEnter);
    } else {
      ASSERT_TRUE(d.Listening(listenPort));
      far = std::make_unique<Sipp>(
          d.dir.path(), calling, 1,
          Traced(trace, {"127.0.0.1:" + std::to_string(listenPort)}));
      ASSERT_TRUE(s.WaitForRow(25, "Incoming call: Stranger  5558888")) << s.RowText(25);
      s.Type(keys::kEnter);
    }
    listenPort += 20;  // clear of the far ends' ports too
    ASSERT_TRUE(d.TimerRuns()) << s.ScreenText();
    const auto answered = std::chrono::steady_clock::now();
    ASSERT_TRUE(SippSaw(s, trace, "SIP/2.0 501")) << Trace(trace);
    EXPECT_EQ(Trace(trace).find("SIP/2.0 202"), std::string::npos) << Trace(trace);
    EXPECT_TRUE(d.TimerRuns()) << "the call ended with the refusal";
    EXPECT_NE(s.ScreenText().find(dialled ? "Far One" : "Stranger"), std::string::npos)
        << s.ScreenText();

    ASSERT_TRUE(ShowsRow(s, 2, kFinalNotes, 10s)) << "the BYE ended nothing";
    const auto ended = std::chrono::steady_clock::now();
    EXPECT_TRUE(far->EndsWell(s)) << Trace(trace);
    const std::string length = d.SaveFinalNotes("passed on");
    const auto up =
        std::chrono::duration_cast<std::chrono::seconds>(ended - answered).count();
    // About 5 s: the timer's start of its second and a busy machine aside.
    EXPECT_GE(ClockSeconds(length), 4) << length;
    EXPECT_LE(ClockSeconds(length), up + 1) << length;
    elsewhere.Poll();
    EXPECT_EQ(elsewhere.Count("CALL_INCOMING"), 0) << "the target was called";
    const std::vector<std::string> records = Records(d);
    ASSERT_EQ(records.size(), 1u) << d.dir.Read("tavlik.log");
    ExpectRecord(records[0], dialled ? "Far One" : "Stranger  5558888", false, length);
    s.Type(keys::kEsc);
    ASSERT_EQ(s.WaitExit(), 0) << s.ScreenText();
  }
}

// A far end that only says 100 Trying, or a baresip that has stopped: the
// dial ends after the ring time as no answer, and the INVITE is cancelled.
TEST(SipCalls, ADialThatNeverRingsEndsAfterTheRingTime) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  SipDialer d(kRows, kSippPort, SipSettingsBytes(3));
  ASSERT_TRUE(d.started) << d.s->ScreenText();
  TerminalSession& s = *d.s;
  // It ends well once the CANCEL has come.
  Sipp sipp(d.dir.path(),
            FarEnd("trying", Answer("100 Trying") + "  <recv request=\"CANCEL\"/>\n" +
                                 Answer("200 OK")),
            1);
  ASSERT_TRUE(Sipp::Listens());
  s.Type(keys::kEnter);
  ASSERT_TRUE(s.WaitForRow(25, "Dialing...")) << s.RowText(25);
  ASSERT_TRUE(s.WaitForRow(25, "No answer.", 15s)) << s.RowText(25);
  EXPECT_TRUE(sipp.EndsWell(s)) << "the INVITE was not cancelled";
  s.Type(keys::kEsc);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();

  // baresip itself stopped: no answer to the dial at all, the same end.
  const std::vector<pid_t> children = BaresipChildren(s.pid());
  ASSERT_EQ(children.size(), 1u);
  kill(children[0], SIGSTOP);
  s.Type(keys::kEnter);
  ASSERT_TRUE(s.WaitForRow(25, "Dialing...")) << s.RowText(25);
  const bool ended = s.WaitForRow(25, "No answer.", 15s);
  kill(children[0], SIGCONT);
  ASSERT_TRUE(ended) << s.RowText(25);
  s.Type(keys::kEsc);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
}

// A dial baresip refuses at once (its name server cannot be reached) ends
// at once, saying why.
TEST(SipCalls, ADialRefusedAtOnceHasNoDialToneAndItsReason) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  const auto noNameServer = [](const fs::path& config) {
    WriteFile(config / "sip-account", "address = sip:alice@sip.test\nregister = no\n");
    fs::permissions(config / "sip-account",
                    fs::perms::owner_read | fs::perms::owner_write);
    std::ofstream(config / "baresip-config", std::ios::app)
        << "dns_server 192.0.2.1:53\n";
  };
  SipDialer d(kRows, kFarPort, SipSettingsBytes(), kDialerPort, {"--sip"}, noNameServer);
  ASSERT_TRUE(d.started) << d.s->ScreenText();
  TerminalSession& s = *d.s;
  s.Type(keys::kEnter);
  ASSERT_TRUE(s.WaitForRow(25, "No dial tone. (no network)", 5s)) << s.RowText(25);
  s.Type(keys::kEsc);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
}

// On the SIP line a refused number fails in milliseconds, so ESC in the
// 2-second wait ends a run of tagged entries (the tags stay); the next
// dial counts its tries from 1 again.
TEST(SipCalls, EscInTheResultWaitEndsATaggedRunAndTheNextDialIsTryOne) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  const std::vector<ListRow> rows = {{"Busy One", "", "5550001", 0},
                                     {"Busy Two", "", "5550002", 0}};
  SipDialer d(rows, kSippPort);
  ASSERT_TRUE(d.started) << d.s->ScreenText();
  TerminalSession& s = *d.s;
  Sipp sipp(d.dir.path(), RefusingScenario("486 Busy Here"), 0);
  ASSERT_TRUE(Sipp::Listens());
  s.Type("+");
  s.Type("+");
  s.Settle();
  s.Type(keys::kEnter);
  ASSERT_TRUE(s.WaitForRow(13, "Try #2")) << s.ScreenText();
  ASSERT_TRUE(s.WaitForRow(25, "Busy!")) << s.ScreenText();
  s.Type(keys::kEsc);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  EXPECT_EQ(Occurrences(s.ScreenText(), "\u25BA"), 2) << s.ScreenText();
  const std::size_t tries = s.Output().size();
  s.Settle(3s);
  EXPECT_EQ(s.Output().find("Try #", tries), std::string::npos) << "the run went on";
  EXPECT_TRUE(MainListShows(s));

  s.Type(keys::kEnter);  // the run again, from its first tag
  ASSERT_TRUE(s.WaitForRow(10, "Busy One")) << s.ScreenText();
  EXPECT_TRUE(RowHas(s, 13, "Try #1")) << s.ScreenText();
  s.Type(keys::kEsc);
}

// The far end hangs up while the notes form is open: the form says so, and
// the call's length is the time up to the hang-up, not to F1.
TEST(SipCalls, AHangUpDuringTheNotesIsSaidAndEndsTheLengthThere) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  FarPhone far;
  SipDialer d(kRows, kFarPort);
  ASSERT_TRUE(d.started) << d.s->ScreenText();
  TerminalSession& s = *d.s;
  ASSERT_TRUE(d.DialAnswered(far)) << s.ScreenText();
  const auto answered = std::chrono::steady_clock::now();
  ASSERT_TRUE(s.WaitUntil([&] { return ClockSeconds(Cells(s, 25, 14, 21)) >= 1; }));
  s.Type(keys::kF5);
  ASSERT_TRUE(ShowsRow(s, 2, "Type your comments and notes below.")) << s.ScreenText();
  s.TypeText("before the end");
  far.Send("hangup");
  const auto hungUp = std::chrono::steady_clock::now();
  ASSERT_TRUE(s.WaitForRow(25, " The other side has hung up. ")) << s.ScreenText();
  EXPECT_TRUE(RowHas(s, 2, "Type your comments and notes below.")) << "the form stays";
  s.Settle(4s);  // the form open on, nothing drawn
  s.Type(keys::kF1);
  ASSERT_TRUE(ShowsRow(s, 2, kFinalNotes)) << s.ScreenText();
  const int length = ClockSeconds(FinalLength(s));
  const auto upTo = [&](auto end) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::seconds>(end - answered).count());
  };
  // (A second for the timer's start of its second, one for a busy machine.)
  EXPECT_LE(length, upTo(hungUp) + 2) << FinalLength(s);
  EXPECT_GE(upTo(std::chrono::steady_clock::now()), length + 3) << FinalLength(s);
  const std::string shown = d.SaveFinalNotes("");
  const std::vector<std::string> log = d.Log();
  ASSERT_EQ(log.size(), 4u) << d.dir.Read("tavlik.log");
  ExpectRecord(log[2], "Far Phone", false, shown);
  EXPECT_EQ(log[3], "   before the end");
}

// A call whose far end has gone without a BYE (here: its baresip stopped
// dead, as behind a network that went down) ends after the account's
// silence time, as a far-end hang-up timed to when its sound stopped.
TEST(SipCalls, ACallThatHasGoneSilentEnds) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  FarPhone far;
  const auto silence5 = [](const fs::path& config) {
    std::ofstream(config / "sip-account", std::ios::app) << "silence_timeout = 5\n";
  };
  SipDialer d(kRows, kFarPort, SipSettingsBytes(), kDialerPort, {"--sip"}, silence5);
  ASSERT_TRUE(d.started) << d.s->ScreenText();
  TerminalSession& s = *d.s;
  ASSERT_TRUE(d.DialAnswered(far)) << s.ScreenText();
  const auto answered = std::chrono::steady_clock::now();
  ASSERT_TRUE(s.WaitUntil([&] { return ClockSeconds(Cells(s, 25, 14, 21)) >= 2; }));
  far.Freeze(true);
  const auto frozen = std::chrono::steady_clock::now();
  const bool ended = ShowsRow(s, 2, kFinalNotes, 20s);
  const auto waited = std::chrono::steady_clock::now() - frozen;
  far.Freeze(false);
  ASSERT_TRUE(ended) << s.ScreenText();
  EXPECT_GE(waited, 4s);
  // Timed to the silence: the seconds it had sound (give or take the
  // timer's start of its second and baresip's check once a second), not
  // the 7 s or more it was up.
  const std::string shown = FinalLength(s);
  const auto sound = std::chrono::duration_cast<std::chrono::seconds>(frozen - answered);
  EXPECT_GE(ClockSeconds(shown), 1) << shown;
  EXPECT_LE(ClockSeconds(shown), sound.count() + 2) << shown;
  const auto up = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::steady_clock::now() - answered);
  EXPECT_LE(ClockSeconds(shown), up.count() - 4) << shown << " of " << up.count();
  EXPECT_EQ(d.SaveFinalNotes("gone"), shown);
  ASSERT_EQ(d.Log().size(), 4u) << d.dir.Read("tavlik.log");
  EXPECT_EQ(d.Log()[2].substr(71), shown);
}

// A sound device that cannot be opened ends the answered call at once: the
// device is named, the dial is not tried again; an incoming call cannot be
// answered either, and is logged as missed.
TEST(SipCalls, ASoundDeviceThatFailsIsSaidAndNotRedialled) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  FarPhone far;
  // The test audio's source replaced by one that cannot be opened.
  const auto badSource = [](const fs::path& config) {
    std::string audio(kTestAudio);
    const std::string_view ours = "audio_source ausine,440";
    audio.replace(audio.find(ours), ours.size(), "audio_source alsa,nosuchdev");
    WriteBaresipConfig(config, kDialerPort, audio);
  };
  SipDialer d(kRows, kFarPort, SipSettingsBytes(), kDialerPort, {"--sip"}, badSource);
  ASSERT_TRUE(d.started) << d.s->ScreenText();
  TerminalSession& s = *d.s;
  const std::string said = "Sound device failed: alsa,nosuchdev";
  s.Type(keys::kEnter);
  ASSERT_TRUE(far.Saw(s, "CALL_INCOMING")) << s.ScreenText();
  far.Send("accept");
  ASSERT_TRUE(s.WaitForRow(25, said)) << s.ScreenText();
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  s.Settle(3s);
  far.Poll();
  EXPECT_EQ(far.Count("CALL_INCOMING"), 1) << "dialled again";
  EXPECT_FALSE(d.dir.Exists("tavlik.log"));

  ASSERT_TRUE(d.Listening());
  far.Send("dial", "sip:alice@127.0.0.1:" + std::to_string(kDialerPort));
  ASSERT_TRUE(s.WaitForRow(25, "Incoming call: Far Phone")) << s.RowText(25);
  s.Type(keys::kEnter);
  ASSERT_TRUE(s.WaitForRow(25, said)) << s.ScreenText();
  EXPECT_TRUE(far.Saw(s, "CALL_CLOSED", 2)) << "the caller was left ringing";
  EXPECT_EQ(far.Count("CALL_ESTABLISHED"), 1);  // only the first, the far phone's
  const std::vector<std::string> records = Records(d);
  ASSERT_EQ(records.size(), 1u) << d.dir.Read("tavlik.log");
  EXPECT_TRUE(records[0].starts_with(" Far Phone ")) << records[0];
  EXPECT_TRUE(records[0].ends_with("OO:OO:OO"));
}

// Busy means busy: a far end that lets a call ring past 10 s and then
// refuses it did not answer. A name instead of a number is said in words,
// and nothing is sent.
TEST(SipCalls, ARefusalAfterALongRingIsNoAnswerAndANameIsNoNumber) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  const std::vector<ListRow> rows = {{"Lets It Ring", "", "5550203", 0},
                                     {"Alice", "", "alice", 0}};
  SipDialer d(rows, kSippPort);
  ASSERT_TRUE(d.started) << d.s->ScreenText();
  TerminalSession& s = *d.s;
  const fs::path trace = d.dir.path() / "far.trace";
  Sipp sipp(
      d.dir.path(),
      FarEnd("long-ring", Ringing() + "  <pause milliseconds=\"11000\"/>\n" +
                              Answer("486 Busy Here") + "  <recv request=\"ACK\"/>\n"),
      1, Traced(trace));
  ASSERT_TRUE(Sipp::Listens());
  s.Type(keys::kEnter);
  ASSERT_TRUE(s.WaitForRow(25, kRinging)) << s.RowText(25);
  ASSERT_TRUE(s.WaitForRow(25, "No answer.", 20s)) << s.RowText(25);
  EXPECT_EQ(s.Output().find("Busy!"), std::string::npos);
  s.Type(keys::kEsc);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  ASSERT_TRUE(sipp.EndsWell(s));

  const std::size_t invites = Occurrences(Trace(trace), "INVITE sip:");
  s.Type(keys::kDown);
  s.Type(keys::kEnter);
  ASSERT_TRUE(s.WaitForRow(25, "Not a number to call: alice")) << s.RowText(25);
  EXPECT_EQ(s.Output().find(" Number not found. "), std::string::npos);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  EXPECT_EQ(Occurrences(Trace(trace), "INVITE sip:"), invites);
  // The calls record holds the try as dialled and not answered.
  const std::string calls = d.dir.Read("tavlik.calls");
  EXPECT_NE(calls.find("\nout\t5550203\tLets It Ring\t"), std::string::npos) << calls;
  EXPECT_NE(calls.find("\t0\tno-answer\n"), std::string::npos) << calls;
}

// A call that rang and was given up during a tagged run, or one that still
// rings when the terminal goes: logged as missed however the program ends.
TEST(SipCalls, AMissedCallIsLoggedWhenTheProgramEndsByASignal) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  int listenPort = kDialerPort;
  for (const int signo : {SIGINT, SIGHUP}) {
    SCOPED_TRACE(signo);
    FarPhone caller;
    SipDialer d(kRows, kSippPort, SipSettingsBytes(), listenPort);
    ASSERT_TRUE(d.started) << d.s->ScreenText();
    TerminalSession& s = *d.s;
    ASSERT_TRUE(d.Listening(listenPort));
    std::unique_ptr<Sipp> busy;
    if (signo == SIGINT) {
      // A run of tagged entries, each refused at once, goes round.
      busy = std::make_unique<Sipp>(d.dir.path(), RefusingScenario("486 Busy Here"), 0);
      ASSERT_TRUE(Sipp::Listens());
      s.Type("+");
      s.Type("+");
      s.Settle();
      s.Type(keys::kEnter);
      ASSERT_TRUE(s.WaitForRow(25, "Busy!")) << s.ScreenText();
    }
    caller.Send("dial", "sip:alice@127.0.0.1:" + std::to_string(listenPort));
    listenPort += 20;  // clear of the far ends' ports too
    ASSERT_TRUE(caller.Saw(s, "CALL_RINGING")) << s.ScreenText();
    if (signo == SIGINT) {
      caller.Send("hangup");  // gives up while the run goes on
      ASSERT_TRUE(caller.Saw(s, "CALL_CLOSED"));
      // Logged when it ended, the run going on.
      ASSERT_TRUE(s.WaitUntil([&] { return Records(d).size() == 1; }))
          << d.dir.Read("tavlik.log");
      ASSERT_TRUE(s.WaitForRow(25, "Busy!")) << s.ScreenText();
    }
    s.Signal(signo);
    EXPECT_NE(s.WaitExit(), -1);
    const std::vector<std::string> records = Records(d);
    ASSERT_EQ(records.size(), 1u) << d.dir.Read("tavlik.log");
    EXPECT_TRUE(records[0].starts_with(" Far Phone ")) << records[0];
    EXPECT_NE(d.dir.Read("tavlik.log").find("   Missed call"), std::string::npos);
  }
}

}  // namespace
}  // namespace tavlik::testing
