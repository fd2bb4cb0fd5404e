// The dialer on a SIP line (--sip) the way a person uses it, against real
// SIP software: a second baresip as the far phone, driven over its own
// control connection, and sipp where the far end must give a status code.
// Each test runs in a network namespace of its own, everything on
// 127.0.0.1, so fixed ports meet nothing else on the machine.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "call_helpers.h"
#include "sip_helpers.h"

namespace tavlik::testing {
namespace {

TEST(SipLine, AnAnsweredCallIsTimedHungUpNotedLoggedAndCounted) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  FarPhone far;
  SipDialer d(kRows, kFarPort);
  ASSERT_TRUE(d.started) << d.s->ScreenText();
  TerminalSession& s = *d.s;
  s.Type(keys::kEnter);
  ASSERT_TRUE(far.Saw(s, "CALL_INCOMING")) << s.ScreenText();
  EXPECT_TRUE(s.WaitForRow(25, kRinging)) << s.RowText(25);
  EXPECT_TRUE(RowHas(s, 10, "Far Phone"));
  EXPECT_TRUE(RowHas(s, 13, "Try #1"));

  // The answer starts the timer: no key is pressed.
  far.Send("accept");
  ASSERT_TRUE(d.TimerRuns()) << s.ScreenText();
  EXPECT_TRUE(RowHas(s, 20, "Press ESC when your call is done."));
  EXPECT_EQ(s.Output().find(kLiftPhone), std::string::npos);  // no prompt on SIP
  EXPECT_TRUE(s.WaitUntil([&] { return ClockSeconds(Cells(s, 25, 14, 21)) >= 1; }));
  ASSERT_TRUE(far.Saw(s, "CALL_ESTABLISHED"));
  EXPECT_EQ(far.Count("CALL_CLOSED"), 0);

  s.Type(keys::kEsc);  // hangs up
  EXPECT_TRUE(far.Saw(s, "CALL_CLOSED")) << s.ScreenText();
  const std::string length = d.SaveFinalNotes("said hello");
  ASSERT_GE(ClockSeconds(length), 1) << length << "\n" << s.ScreenText();
  ExpectLogged(d, "Far Phone", length, "said hello");
  EXPECT_EQ(d.dir.Read("tavlik.lst"),
            ListFileBytes({{"Far Phone", "the test's baresip", "5551234", 5},
                           {"Nobody", "", "5559999", 0}}));
  EXPECT_EQ(far.Count("CALL_INCOMING"), 1);  // one dial, no redial
}

TEST(SipLine, TonesAfterTheAnswerThenTheFarEndHangsUp) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  FarPhone far;
  SipDialer d({{"Bank", "menu", "5551234~1#", 0}}, kFarPort, SipSettingsBytes(45, 1));
  ASSERT_TRUE(d.started) << d.s->ScreenText();
  TerminalSession& s = *d.s;
  s.Type(keys::kEnter);
  // What follows "~" is no part of the address: the far phone's user is rung.
  ASSERT_TRUE(far.Saw(s, "CALL_INCOMING")) << s.ScreenText();
  ASSERT_TRUE(s.WaitForRow(25, kRinging)) << s.RowText(25);
  far.Send("accept");
  ASSERT_TRUE(d.TimerRuns()) << s.ScreenText();
  ASSERT_TRUE(far.Saw(s, "CALL_DTMF_START", 2)) << s.ScreenText();
  EXPECT_EQ(far.Params("CALL_DTMF_START"), (std::vector<std::string>{"1", "#"}));
  EXPECT_LT(far.First("CALL_ESTABLISHED"), far.First("CALL_DTMF_START"));

  // The far end hangs up: the timer ends by itself into the final notes.
  far.Send("hangup");
  ASSERT_TRUE(ShowsRow(s, 2, kFinalNotes)) << s.ScreenText();
  const std::string length = d.SaveFinalNotes("balance heard");
  ExpectLogged(d, "Bank", length, "balance heard");
  EXPECT_EQ(d.dir.Read("tavlik.lst"), ListFileBytes({{"Bank", "menu", "5551234~1#", 1}}));
}

TEST(SipLine, NoAnswerWithinTheRingTimeThenBusyRedialThenEscWhileRinging) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  FarPhone far;
  SipDialer d(kRows, kFarPort, SipSettingsBytes(3));
  ASSERT_TRUE(d.started) << d.s->ScreenText();
  TerminalSession& s = *d.s;
  s.Type(keys::kEnter);
  ASSERT_TRUE(far.Saw(s, "CALL_INCOMING")) << s.ScreenText();
  // Nobody answers: after the ring time the dialer gives up on its own.
  ASSERT_TRUE(s.WaitForRow(25, "No answer.")) << s.RowText(25);
  EXPECT_TRUE(far.Saw(s, "CALL_CLOSED"));

  // The redial rings again; the far phone rejects it: busy.
  ASSERT_TRUE(far.Saw(s, "CALL_INCOMING", 2)) << s.ScreenText();
  EXPECT_TRUE(RowHas(s, 13, "Try #2")) << s.ScreenText();
  far.Send("hangup");
  ASSERT_TRUE(s.WaitForRow(25, "Busy!")) << s.RowText(25);

  // The next redial: ESC while it rings gives up, at the far phone too.
  ASSERT_TRUE(far.Saw(s, "CALL_INCOMING", 3)) << s.ScreenText();
  ASSERT_TRUE(s.WaitForRow(25, kRinging)) << s.RowText(25);
  s.Type(keys::kEsc);
  EXPECT_TRUE(far.Saw(s, "CALL_CLOSED", 3)) << s.ScreenText();
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  EXPECT_FALSE(d.dir.Exists("tavlik.log"));
  EXPECT_EQ(d.dir.Read("tavlik.lst"), ListFileBytes(kRows));
}

TEST(SipLine, ANumberNotFoundAmongTaggedEntriesGoesOnToTheNextTag) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  FarPhone far;  // knows no user but its own: others are "404 Not Found"
  const std::vector<ListRow> rows = {{"Wrong Number", "", "5550000", 2},
                                     {"Far Phone", "", "5551234", 4}};
  SipDialer d(rows, kFarPort);
  ASSERT_TRUE(d.started) << d.s->ScreenText();
  TerminalSession& s = *d.s;
  s.Type("+");
  s.Type("+");
  s.Settle();
  s.Type(keys::kEnter);
  ASSERT_TRUE(s.WaitForRow(25, " Number not found. ")) << s.ScreenText();
  ASSERT_TRUE(far.Saw(s, "CALL_INCOMING")) << s.ScreenText();
  EXPECT_TRUE(RowHas(s, 10, "Far Phone")) << s.ScreenText();
  far.Send("accept");
  ASSERT_TRUE(d.TimerRuns()) << s.ScreenText();
  s.Type("q");  // hangs up as ESC does
  EXPECT_TRUE(far.Saw(s, "CALL_CLOSED")) << s.ScreenText();
  const std::string length = d.SaveFinalNotes("second tag");
  // No tag is left that could be dialled: the run ends.
  ASSERT_GE(ClockSeconds(length), 0) << length << "\n" << s.ScreenText();
  ExpectLogged(d, "Far Phone", length, "second tag");
  EXPECT_EQ(d.dir.Read("tavlik.lst"), ListFileBytes({{"Wrong Number", "", "5550000", 2},
                                                     {"Far Phone", "", "5551234", 5}}));
}

// The list changed by another program before ENTER: the entry as it was is
// said and not called; the list as it now is calls the new number.
TEST(SipLine, AnEntryAnotherProgramChangedIsNotCalled) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  FarPhone far;
  const std::vector<ListRow> rows = {{"Far Phone", "", "5559999", 4}};
  SipDialer d(rows, kFarPort);
  ASSERT_TRUE(d.started) << d.s->ScreenText();
  TerminalSession& s = *d.s;
  d.dir.Write("tavlik.lst", ListFileBytes({{"Far Phone", "", "5551234", 4}}));
  s.Type(keys::kEnter);
  ASSERT_TRUE(ShowsRow(
      s, 25, " That entry was changed or deleted by another program; not dialled. "))
      << s.ScreenText();
  EXPECT_EQ(s.Output().find(kRinging), std::string::npos);
  s.Type(" ");
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  s.Type(keys::kEnter);
  ASSERT_TRUE(far.Saw(s, "CALL_INCOMING")) << s.ScreenText();
  ASSERT_TRUE(s.WaitForRow(25, kRinging)) << s.RowText(25);
  s.Type(keys::kEsc);
  EXPECT_TRUE(far.Saw(s, "CALL_CLOSED")) << s.ScreenText();
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
}

constexpr std::string_view kPassword = "Right99";

// A registrar that asks for a password (digest, user alice) and takes
// only kPassword, and a far end that is busy to every call.
std::string RegistrarScenario() {
  return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\n"
         "<scenario name=\"registrar\">\n"
         "  <recv request=\"REGISTER\" optional=\"true\" next=\"register\"/>\n"
         "  <recv request=\"INVITE\"/>\n" +
         Answer("486 Busy Here") +
         "  <recv request=\"ACK\" next=\"end\"/>\n"
         "  <label id=\"register\"/>\n" +
         Answer("401 Unauthorized",
                "WWW-Authenticate: Digest realm=\"127.0.0.1\", "
                "nonce=\"47364c23432d2e131a5fb210812c\", algorithm=MD5\n") +
         "  <recv request=\"REGISTER\">\n"
         "    <action><verifyauth assign_to=\"good\" username=\"alice\" password=\"" +
         std::string(kPassword) +
         "\"/></action>\n"
         "  </recv>\n"
         "  <nop test=\"good\" next=\"accept\"/>\n" +
         Answer("403 Forbidden", "", " next=\"end\"") + "  <label id=\"accept\"/>\n" +
         Answer("200 OK", "[last_Contact:]\nExpires: 3600\n") +
         "  <label id=\"end\"/>\n"
         "</scenario>\n";
}

TEST(SipLine, AStatusCodeGivesItsMessageAndARedialOrNone) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  struct Case {
    int code;
    std::string reason;
    std::string message;
    bool redials;
  };
  const std::vector<Case> cases = {
      {486, "Busy Here", "Busy!", true},
      {480, "Temporarily Unavailable", "No answer.", true},
      {503, "Service Unavailable", "No dial tone.", true},
      {404, "Not Found", " Number not found. ", false},
  };
  int listenPort = kDialerPort;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    SipDialer d(kRows, kSippPort, SipSettingsBytes(), listenPort);
    ASSERT_TRUE(d.started) << d.s->ScreenText();
    listenPort += 2;  // a case's baresip never waits on the last one's port
    TerminalSession& s = *d.s;
    Sipp sipp(d.dir.path(), RefusingScenario(std::to_string(c.code) + " " + c.reason),
              c.redials ? 2 : 1);
    ASSERT_TRUE(Sipp::Listens()) << "sipp did not start";
    s.Type(keys::kEnter);
    ASSERT_TRUE(s.WaitForRow(25, c.message)) << s.ScreenText();
    if (c.redials) {
      ASSERT_TRUE(s.WaitForRow(13, "Try #2")) << s.ScreenText();
      ASSERT_TRUE(sipp.EndsWell(s)) << "sipp did not get the redial";
      s.Type(keys::kEsc);
      ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
    } else {
      ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
      EXPECT_TRUE(sipp.EndsWell(s));
      EXPECT_EQ(s.Output().find("Try #2"), std::string::npos);
    }
    EXPECT_FALSE(d.dir.Exists("tavlik.log"));
    EXPECT_EQ(d.dir.Read("tavlik.lst"), ListFileBytes(kRows));
    s.Type(keys::kEsc);
    EXPECT_EQ(s.WaitExit(), 0);
  }
}

// A far end that takes only calls to the international form of the given
// numbers (sipp fails the call otherwise) and answers that none is there.
std::string InternationalScenario(std::string_view numbers) {
  return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\n"
         "<scenario name=\"international\">\n"
         "  <recv request=\"INVITE\">\n"
         "    <action><ereg regexp=\"^INVITE sip:\\+(" +
         std::string(numbers) +
         ")@\" search_in=\"msg\" check_it=\"true\" assign_to=\"uri\"/></action>\n"
         "  </recv>\n" +
         Answer("404 Not Found", "X-Called: [$uri]\n") +
         "  <recv request=\"ACK\"/>\n"
         "</scenario>\n";
}

// A "+" number from a link, from the list and typed into the add screen:
// each is called as sip:+..., and the list keeps the "+" as typed.
TEST(SipLine, APlusNumberIsCalledInInternationalFormWhereverItCameFrom) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  const std::vector<ListRow> rows = {{"Abroad", "", "+1 555 0209", 0}};
  SipDialer d(rows, kSippPort, SipSettingsBytes(), kDialerPort,
              {"--sip", "tel:+1-555-0201"});
  ASSERT_TRUE(d.started) << d.s->ScreenText();
  TerminalSession& s = *d.s;
  Sipp sipp(d.dir.path(), InternationalScenario("15550201|15550209|15550208"), 3);
  ASSERT_TRUE(Sipp::Listens()) << "sipp did not start";
  ASSERT_TRUE(ShowsRow(s, 25, "Link: +15550201   ENTER=dial it")) << s.RowText(25);
  s.Type(keys::kEnter);
  ASSERT_TRUE(s.WaitForRow(25, " Number not found. ")) << s.ScreenText();
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  s.Type(keys::kEnter);  // Abroad
  ASSERT_TRUE(s.WaitForRow(25, " Number not found. ")) << s.ScreenText();
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();

  s.Type(keys::kF1);
  ASSERT_TRUE(s.WaitForText(kMenuTitle)) << s.ScreenText();
  s.Type(keys::kEnter);
  ASSERT_TRUE(s.WaitForText("Add to The Tavlik's list")) << s.ScreenText();
  s.Settle();
  s.TypeText("Typed");
  s.Type(keys::kTab);
  s.Type(keys::kTab);
  s.Type("+15550208");
  s.Type(keys::kF1);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  const std::vector<ListRow> saved = {rows[0], {"Typed", "", "+15550208", 0}};
  EXPECT_EQ(d.dir.Read("tavlik.lst"), ListFileBytes(saved));
  s.Type(keys::kEnd);
  s.Type(keys::kEnter);
  ASSERT_TRUE(s.WaitForRow(25, " Number not found. ")) << s.ScreenText();
  EXPECT_TRUE(sipp.EndsWell(s)) << "a call did not come in international form";
}

// The refusal is said on the main list in words, with its status code; a
// run of tagged entries then ends at its first dial, its tags kept.
TEST(SipLine, ARegistrarTakesTheRightPasswordAndARefusedOneIsSaidAndEndsTheRun) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  struct Case {
    std::string password;
    bool registers;
  };
  const std::vector<Case> cases = {{std::string(kPassword), true}, {"Wrong11", false}};
  const std::string refused =
      "The SIP account was refused (403 Forbidden): wrong user or password.";
  int listenPort = kDialerPort;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    ScratchDir sippDir;
    Sipp sipp(sippDir.path(), RegistrarScenario(), 0);
    ASSERT_TRUE(Sipp::Listens()) << "sipp did not start";
    const auto account = [&](const fs::path& config) {
      std::ofstream(config / "sip-account", std::ios::trunc)
          << "address = sip:alice@127.0.0.1:" << kSippPort
          << "\npassword = " << c.password << "\n";
    };
    SipDialer d(kRows, kSippPort, SipSettingsBytes(), listenPort, {"--sip"}, account);
    listenPort += 2;
    ASSERT_TRUE(d.started) << d.s->ScreenText();
    TerminalSession& s = *d.s;
    if (!c.registers) {
      // A registrar slowed by load may take baresip's resent REGISTER for a
      // wrong one and drop the exchange; baresip then gives up after its
      // 32 s transaction timeout, which is said in other words.
      EXPECT_TRUE(s.WaitForRow(25, refused, std::chrono::seconds(60)))
          << s.RowText(25)
          << (s.Output().find(refused) == std::string::npos ? " (never said)"
                                                            : " (said, then drawn over)");
      // Both entries tagged: the run ends at the first.
      s.Type("+");
      s.Type("+");
      s.Settle();
    }
    s.Type(keys::kEnter);
    EXPECT_TRUE(
        s.WaitForRow(25, c.registers ? "Busy!" : "SIP account refused: check password."))
        << s.RowText(25);
    if (c.registers) s.Type(keys::kEsc);
    ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
    if (c.registers) {
      EXPECT_EQ(s.Output().find("refused"), std::string::npos);
    } else {
      s.Settle();
      EXPECT_EQ(s.Output().find("Try #2"), std::string::npos);
    }
    EXPECT_EQ(s.Output().find(c.password), std::string::npos);
    EXPECT_EQ(s.Output().find("\x1b[31m"), std::string::npos) << "baresip's colours";
    s.Type(keys::kEsc);
    EXPECT_EQ(s.WaitExit(), 0);
  }
}

// The caller's number is an entry's: the entry's name is shown and logged.
TEST(SipLine, AnIncomingCallIsShownAnsweredTimedAndLogged) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  FarPhone far;
  SipDialer d(kRows, kFarPort);
  ASSERT_TRUE(d.started) << d.s->ScreenText();
  TerminalSession& s = *d.s;
  ASSERT_TRUE(d.Listening());
  const int bells = s.BellCount();
  far.Send("dial", "sip:alice@127.0.0.1:" + std::to_string(kDialerPort));
  ASSERT_TRUE(s.WaitForRow(25, "Incoming call: Far Phone")) << s.RowText(25);
  s.Settle();
  EXPECT_EQ(s.BellCount(), bells + 1);

  s.Type(keys::kEnter);  // answers
  ASSERT_TRUE(far.Saw(s, "CALL_ESTABLISHED")) << s.ScreenText();
  ASSERT_TRUE(d.TimerRuns()) << s.ScreenText();
  EXPECT_TRUE(s.WaitUntil([&] { return ClockSeconds(Cells(s, 25, 14, 21)) >= 1; }));
  s.Type(keys::kEsc);
  EXPECT_TRUE(far.Saw(s, "CALL_CLOSED")) << s.ScreenText();
  const std::string length = d.SaveFinalNotes("they called");
  ExpectLogged(d, "Far Phone", length, "they called");
  EXPECT_EQ(d.dir.Read("tavlik.lst"), ListFileBytes(kRows));  // no count rose
}

// Who is shown for a call: the entry whose number is the caller's, else the
// name the caller sends, else the number; a call declined with ESC is
// logged under that name. A name comes in UTF-8.
TEST(SipLine, AnIncomingCallShowsTheEntryElseTheCallersNameElseTheNumber) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  struct Case {
    std::string from;
    std::string shown;
    std::string logged;
  };
  const std::vector<Case> cases = {
      {"\"Someone Else\" <sip:5551234@127.0.0.1>", "Incoming call: Far Phone",
       "Far Phone"},
      {"\"Jane Roe\" <sip:5557777@127.0.0.1>", "Incoming call: Jane Roe  5557777",
       "Jane Roe  5557777"},
      {"<sip:5557777@127.0.0.1>", "Incoming call: 5557777", "5557777"},
      {"\"J\u00fcrgen M\u00fcller\" <sip:5558888@127.0.0.1>",
       "Incoming call: J\u00fcrgen M\u00fcller  5558888",
       "J\x81rgen M\x81ller  5558888"},  // the log in the code page, as the lists
      // A name too long for row 25 and the log's name column is cut so that
      // the number stays, by which the call can be returned.
      {"\"" + std::string(80, 'M') + "\" <sip:5556666@127.0.0.1>",
       std::string(55, 'M') + "  5556666", std::string(27, 'M') + "  5556666"},
  };
  int listenPort = kDialerPort;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    SipDialer d(kRows, kFarPort, SipSettingsBytes(), listenPort);
    ASSERT_TRUE(d.started) << d.s->ScreenText();
    TerminalSession& s = *d.s;
    Sipp caller(d.dir.path(), CallingScenario(c.from), 1,
                {"127.0.0.1:" + std::to_string(listenPort)});
    listenPort += 2;
    EXPECT_TRUE(s.WaitForRow(25, c.shown)) << s.RowText(25);
    s.Type(keys::kEsc);
    ASSERT_TRUE(caller.EndsWell(s)) << "no refusal came";
    s.Type(keys::kEsc);
    ASSERT_EQ(s.WaitExit(), 0) << s.ScreenText();
    const std::vector<std::string> log = d.Log();
    ASSERT_EQ(log.size(), 4u) << d.dir.Read("tavlik.log");
    EXPECT_EQ(log[3], "   Declined call");
    EXPECT_EQ(log[2].substr(0, c.logged.size() + 3), " " + c.logged + "  ") << log[2];
  }
}

TEST(SipLine, AnIncomingCallGivenUpBeforeTheAnswerIsLoggedAsMissed) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  FarPhone far;
  SipDialer d(kRows, kFarPort);
  ASSERT_TRUE(d.started) << d.s->ScreenText();
  TerminalSession& s = *d.s;
  ASSERT_TRUE(d.Listening());
  far.Send("dial", "sip:alice@127.0.0.1:" + std::to_string(kDialerPort));
  ASSERT_TRUE(s.WaitForRow(25, "Incoming call: Far Phone")) << s.RowText(25);
  far.Send("hangup");
  ASSERT_TRUE(far.Saw(s, "CALL_CLOSED"));
  // Logged when the caller gives up or at the latest when the program ends.
  s.Type(keys::kEsc);
  ASSERT_EQ(s.WaitExit(), 0) << s.ScreenText();
  const std::vector<std::string> log = d.Log();
  ASSERT_EQ(log.size(), 4u) << d.dir.Read("tavlik.log");
  EXPECT_EQ(log[2].substr(0, 37), " Far Phone" + std::string(27, ' '));
  EXPECT_EQ(log[2].substr(71), "OO:OO:OO");
  EXPECT_EQ(log[3], "   Missed call");
  EXPECT_EQ(d.dir.Read("tavlik.lst"), ListFileBytes(kRows));
}

// Each is said in one line naming the file and the line by its number (a
// key only when it is a known one), at once, and no baresip is started. A
// FIFO is refused without waiting for a writer.
TEST(SipLine, AnAccountOrSettingItCannotUseIsRefusedBeforeBaresipStarts) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  struct Case {
    std::string what;
    std::function<void(const fs::path&)> adjust;
    std::string said;
  };
  const auto appendTo = [](const std::string& name, const std::string& text) {
    return [name, text](const fs::path& config) {
      std::ofstream(config / name, std::ios::app) << text;
    };
  };
  const auto fifo = [](const std::string& name) {
    return [name](const fs::path& config) {
      fs::remove(config / name);
      ASSERT_EQ(mkfifo((config / name).c_str(), 0600), 0);
    };
  };
  const std::vector<Case> cases = {
      {"others may read the account",
       [](const fs::path& config) {
         std::ofstream(config / "sip-account", std::ios::app) << "password = Secret77\n";
         fs::permissions(config / "sip-account", fs::perms::group_read,
                         fs::perm_options::add);
       },
       "may be read by others: chmod 600 it"},
      {"no account", [](const fs::path& config) { fs::remove(config / "sip-account"); },
       "sip-account cannot be opened"},
      {"a password typed as a key", appendTo("sip-account", "S3cretPW-h1 = x\n"),
       "sip-account: line 4 names no setting of an account"},
      {"a password given twice",
       appendTo("sip-account", "password = Secret77\n\npassword = Secret78\n"),
       "sip-account: lines 4 and 6 both set password"},
      {"the account a FIFO", fifo("sip-account"), "sip-account is no regular file"},
      {"baresip-config a FIFO", fifo("baresip-config"),
       "baresip-config is no regular file"},
      {"the control port set in baresip-config",
       appendTo("baresip-config", "ctrl_tcp_listen 0.0.0.0:4444\n"),
       "baresip-config: line 8 is no setting that baresip-config may hold"},
      {"a console",
       appendTo("baresip-config", "module cons.so\ncons_listen 127.0.0.1:5555\n"),
       "baresip-config: line 8 loads a module that baresip-config may not load"},
      {"a web server",
       appendTo("baresip-config", "http_listen 127.0.0.1:8000\nmodule httpd.so\n"),
       "baresip-config: line 8 is no setting that baresip-config may hold"},
      {"MQTT", appendTo("baresip-config", "\nmodule mqtt.so\n"),
       "baresip-config: line 9 loads a module that baresip-config may not load"},
      {"a secret in baresip-config", appendTo("baresip-config", "Secret77\n"),
       "baresip-config: line 8 is no setting that baresip-config may hold"},
      {"a device twice", appendTo("baresip-config", "audio_source alsa,default\n"),
       "baresip-config: lines 5 and 8 both set audio_source"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto began = std::chrono::steady_clock::now();
    SipDialer d(kRows, kFarPort, SipSettingsBytes(), kDialerPort, {"--sip"}, c.adjust);
    EXPECT_FALSE(d.started);
    const int status = d.s->WaitExit();
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
    EXPECT_NE(d.s->Output().find(c.said), std::string::npos) << d.s->Output();
    for (const char* secret : {"Secret77", "Secret78", "S3cretPW"})
      EXPECT_EQ(d.s->Output().find(secret), std::string::npos) << d.s->Output();
    EXPECT_TRUE(fs::is_empty(d.run()));
  }
}

TEST(SipLine, WithoutTheOptionNoBaresipIsStarted) {
  // The same HOME with an account, but the modem's line.
  ScratchDir modemDir;
  ModemSim sim(modemDir.path());
  SipDialer d(kRows, kFarPort, SipSettingsBytes(), kDialerPort,
              {"--com1", sim.link().string()});
  ASSERT_TRUE(d.started) << d.s->ScreenText();
  d.s->Settle();
  EXPECT_TRUE(BaresipChildren(d.s->pid()).empty());
  EXPECT_TRUE(fs::is_empty(d.run()));
}

TEST(SipLine, ABaresipThatDiesIsSaidAndStartedAgainAtTheNextDial) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  FarPhone far;
  SipDialer d(kRows, kFarPort);
  ASSERT_TRUE(d.started) << d.s->ScreenText();
  TerminalSession& s = *d.s;
  std::vector<pid_t> children;
  ASSERT_TRUE(s.WaitUntil([&] {
    children = BaresipChildren(s.pid());
    return !children.empty();
  }));
  kill(children[0], SIGKILL);
  ASSERT_TRUE(
      s.WaitForRow(25, "The SIP line has stopped; it starts again at the next dial."))
      << s.RowText(25);
  s.Type(keys::kEnter);
  ASSERT_TRUE(far.Saw(s, "CALL_INCOMING")) << s.ScreenText();
  ASSERT_TRUE(s.WaitForRow(25, kRinging)) << s.RowText(25);
  s.Type(keys::kEsc);
  EXPECT_TRUE(far.Saw(s, "CALL_CLOSED"));
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  EXPECT_EQ(BaresipChildren(s.pid()).size(), 1u);
}

// Every way out ends the dialer's baresip; the ordinary ones remove its
// folder too (a killed program cannot).
TEST(SipLine, NoBaresipIsLeftBehindOnAnyWayOut) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  struct Case {
    std::string way;
    bool folderRemoved;
  };
  const std::vector<Case> cases = {{"ESC", true}, {"SIGTERM", true}, {"SIGKILL", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    SipDialer d(kRows, kFarPort);
    ASSERT_TRUE(d.started) << d.s->ScreenText();
    TerminalSession& s = *d.s;
    std::vector<pid_t> children;
    ASSERT_TRUE(s.WaitUntil([&] {
      children = BaresipChildren(s.pid());
      return !children.empty();
    })) << "no baresip was started";
    ASSERT_EQ(children.size(), 1u);
    const int watch = WatchProcess(children[0]);
    ASSERT_GE(watch, 0);
    EXPECT_FALSE(fs::is_empty(d.run()));
    if (c.way == "ESC") s.Type(keys::kEsc);
    if (c.way == "SIGTERM") s.Signal(SIGTERM);
    if (c.way == "SIGKILL") s.Signal(SIGKILL);
    EXPECT_NE(s.WaitExit(), -1);
    const bool ended = s.WaitUntil([&] { return Ended(watch); });
    EXPECT_TRUE(ended) << "baresip lives on";
    // Nor does the test leave one behind when the program did.
    if (!ended) syscall(SYS_pidfd_send_signal, watch, SIGKILL, nullptr, 0);
    close(watch);
    if (c.folderRemoved) {
      EXPECT_TRUE(fs::is_empty(d.run()));
    }
  }
}

}  // namespace
}  // namespace tavlik::testing
