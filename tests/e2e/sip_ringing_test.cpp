// The SIP line's calls wherever the user is, on the real binary: a call
// that rings on the screens away from the main list, ESC declining it on
// the main list, a second caller during a call, and keypad tones typed in
// the call timer. Each test runs in a network namespace of its own; the
// callers are sipp, the far phone a second baresip.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sip_helpers.h"

namespace tavlik::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kNotesForm = "Type your comments and notes below.";

// A sipp caller as Jane Roe at the dialer's port, its messages traced.
struct Caller {
  Caller(const SipDialer& d, int listenPort, std::string_view then = kRingsOn)
      : trace(d.dir.path() / "caller.trace"),
        sipp(d.dir.path(), CallingScenario(std::string(kJane), then), 1,
             {"127.0.0.1:" + std::to_string(listenPort), "-trace_msg", "-message_file",
              trace.string()}) {}

  bool Saw(TerminalSession& s, std::string_view text) const {
    return s.WaitUntil([&] { return Trace(trace).find(text) != std::string::npos; });
  }

  fs::path trace;
  Sipp sipp;
};

// What the caller does once the call is answered: the ACK, then the BYE
// the dialer sends at its hang-up is taken.
constexpr std::string_view kTakesTheAnswer =
    "  <recv response=\"200\" rrs=\"true\" timeout=\"60000\"/>\n"
    "  <send><![CDATA[\n"
    "ACK [next_url] SIP/2.0\n"
    "Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]\n"
    "[last_From:]\n[last_To:]\n[last_Call-ID:]\n"
    "CSeq: 1 ACK\nContact: <sip:caller@[local_ip]:[local_port]>\n"
    "Max-Forwards: 70\nContent-Length: 0\n\n"
    "]]></send>\n"
    "  <recv request=\"BYE\" timeout=\"60000\"/>\n"
    "  <send><![CDATA[\n"
    "SIP/2.0 200 OK\n[last_Via:]\n[last_From:]\n[last_To:]\n[last_Call-ID:]\n"
    "[last_CSeq:]\nContent-Length: 0\n\n"
    "]]></send>\n";

// A screen away from the main list: how it is reached, what shows it, and
// where on row 25 the call is told (2: over the row; 24: beside the status
// message, which keeps its first 22 columns).
struct Screen {
  std::string name;
  std::function<bool(SipDialer&, FarPhone&)> open;
  int column = 2;
  std::string statusStart;  // what row 25 keeps before the notice
};

bool Menu(SipDialer& d, std::string_view item, int row, std::string_view title) {
  TerminalSession& s = *d.s;
  s.Type(keys::kF1);
  if (!s.WaitForText(kMenuTitle)) return false;
  s.Type(item);
  s.Type(keys::kEnter);
  return ShowsRow(s, row, title);
}

// Wherever the user is, a call that comes in beeps once and row 25 names
// the caller; the screen stays as it was, and takes its keys on. Back on
// the main list the call still rings there.
void ExpectToldOn(const std::vector<Screen>& screens) {
  int listenPort = kDialerPort;
  for (const Screen& screen : screens) {
    SCOPED_TRACE(screen.name);
    FarPhone far;
    SipDialer d(kRows, kFarPort, SipSettingsBytes(), listenPort);
    ASSERT_TRUE(d.started) << d.s->ScreenText();
    TerminalSession& s = *d.s;
    ASSERT_TRUE(d.Listening(listenPort));
    ASSERT_TRUE(screen.open(d, far)) << s.ScreenText();
    s.Settle();
    const std::string before = s.ScreenText();
    const int bells = s.BellCount();
    Caller caller(d, listenPort);
    listenPort += 20;  // clear of the far ends' ports too
    ASSERT_TRUE(s.WaitUntil([&] {
      return StartsAt(s, 25, screen.column, std::string(kJaneShown));
    })) << s.ScreenText();
    EXPECT_EQ(s.BellsAfter(bells, 1), 1);
    if (!screen.statusStart.empty()) {
      EXPECT_NE(Cells(s, 25, 1, 23).find(screen.statusStart), std::string::npos)
          << s.RowText(25);
    }
    // Rows 1 to 24 as they were (the clock of a status row aside).
    const std::string after = s.ScreenText();
    EXPECT_EQ(after.substr(0, after.rfind('\n')), before.substr(0, before.rfind('\n')));
    EXPECT_EQ(far.Count("CALL_CLOSED"), 0);
  }
}

TEST(SipRinging, ACallIsToldOnTheScreensAwayFromTheList) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  const auto menu = [](const std::string& item, int row, const std::string& title) {
    return [=](SipDialer& d, FarPhone&) { return Menu(d, item, row, title); };
  };
  ExpectToldOn({
      {"the add screen", menu("A", 11, " Add to The Tavlik's list "), 2, ""},
      {"the edit screen", menu("E", 11, " Edit an entry "), 2, ""},
      {"the configure screen", menu("C", 3, "Configure The Tavlik"), 2, ""},
      {"the macro screen", menu("MM", 2, " Make and Edit Macro(s) "), 2, ""},
  });
}

TEST(SipRinging, ACallIsToldDuringTheUsersOwnCall) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  const auto timer = [](SipDialer& d, FarPhone& far) { return d.DialAnswered(far); };
  ExpectToldOn({
      {"the call timer", timer, 24, " Call timer: OO:OO:"},
      {"the notes form",
       [&](SipDialer& d, FarPhone& far) {
         if (!timer(d, far)) return false;
         d.s->Type(keys::kF5);
         return ShowsRow(*d.s, 2, kNotesForm);
       },
       2, ""},
      // A run of tagged entries, its dial ringing.
      {"a tagged run's wait",
       [](SipDialer& d, FarPhone& far) {
         d.s->Type("+");
         d.s->Type("+");
         d.s->Settle();
         return d.DialRings(far);
       },
       24, std::string(kRinging)},
  });
}

// While a call rings on the main list, ESC declines it: the caller is
// refused (486) and the call logged as declined. Moving the bar keeps the
// call on row 25. With nothing ringing ESC ends the program.
TEST(SipRinging, EscDeclinesTheRingingCallAndEndsTheProgramOnlyWhenNoneRings) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  SipDialer d(kRows, kFarPort);
  ASSERT_TRUE(d.started) << d.s->ScreenText();
  TerminalSession& s = *d.s;
  ASSERT_TRUE(d.Listening());
  const int bells = s.BellCount();
  Caller caller(d, kDialerPort);
  ASSERT_TRUE(caller.Saw(s, "SIP/2.0 180")) << Trace(caller.trace);
  ASSERT_TRUE(s.WaitForRow(25, kJaneShown)) << s.RowText(25);
  EXPECT_EQ(s.BellsAfter(bells, 1), 1);
  s.Type(keys::kDown);
  ASSERT_TRUE(s.WaitUntil([&] { return s.CursorRow() > 0; }));
  s.Settle();
  EXPECT_TRUE(RowHas(s, 25, kJaneShown)) << s.RowText(25);

  s.Type(keys::kEsc);
  ASSERT_TRUE(caller.Saw(s, "SIP/2.0 486")) << Trace(caller.trace);
  ASSERT_TRUE(caller.sipp.EndsWell(s)) << Trace(caller.trace);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  EXPECT_TRUE(s.WaitUntil([&] { return !RowHas(s, 25, kJaneShown); })) << s.RowText(25);
  const std::vector<std::string> log = d.Log();
  ASSERT_EQ(log.size(), 4u) << d.dir.Read("tavlik.log");
  EXPECT_TRUE(log[2].starts_with(" Jane Roe  5557777 ")) << log[2];
  EXPECT_TRUE(log[2].ends_with("OO:OO:OO")) << log[2];
  EXPECT_EQ(log[3], "   Declined call");
  // The calls record has it as declined, with the caller's number.
  const std::string calls = d.dir.Read("tavlik.calls");
  EXPECT_NE(calls.find("\nin\t5557777\tJane Roe\t"), std::string::npos) << calls;
  EXPECT_TRUE(calls.ends_with("\t0\tdeclined\n")) << calls;

  s.Type(keys::kEsc);
  ASSERT_EQ(s.WaitExit(), 0) << s.ScreenText();
  EXPECT_EQ(d.Log().size(), 4u) << d.dir.Read("tavlik.log");
}

// A caller during the user's call is told beside the timer with one beep.
// When the user's call ends and it still rings, it is offered at once
// (after the final notes, ENTER answers it); one that gives up first is
// logged as missed, and the timer's row shows the date again.
TEST(SipRinging, ASecondCallerIsToldBesideTheTimerAndOfferedWhenTheCallEnds) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  int listenPort = kDialerPort;
  for (const bool givesUp : {false, true}) {
    SCOPED_TRACE(givesUp ? "it gives up" : "it rings on");
    FarPhone far;
    SipDialer d(kRows, kFarPort, SipSettingsBytes(), listenPort);
    ASSERT_TRUE(d.started) << d.s->ScreenText();
    TerminalSession& s = *d.s;
    ASSERT_TRUE(d.Listening(listenPort));
    ASSERT_TRUE(d.DialAnswered(far)) << s.ScreenText();
    s.Settle();
    const std::string date = Cells(s, 25, 24, 60);
    const int bells = s.BellCount();
    Caller caller(d, listenPort,
                  givesUp ? GivesUpAfter(3s) : std::string(kTakesTheAnswer));
    listenPort += 20;
    ASSERT_TRUE(s.WaitUntil([&] { return StartsAt(s, 25, 24, std::string(kJaneShown)); }))
        << s.ScreenText();
    EXPECT_TRUE(StartsAt(s, 25, 1, " Call timer: OO:OO:")) << s.RowText(25);
    EXPECT_EQ(s.BellsAfter(bells, 1), 1);
    if (givesUp) {
      ASSERT_TRUE(caller.sipp.EndsWell(s)) << Trace(caller.trace);
      ASSERT_TRUE(s.WaitUntil([&] { return Records(d).size() == 1; }))
          << d.dir.Read("tavlik.log");
      EXPECT_TRUE(Records(d)[0].starts_with(" Jane Roe  5557777 ")) << Records(d)[0];
      EXPECT_NE(d.dir.Read("tavlik.log").find("   Missed call"), std::string::npos);
      EXPECT_TRUE(s.WaitUntil([&] { return Cells(s, 25, 24, 60) == date; }))
          << s.RowText(25);
      EXPECT_TRUE(d.TimerRuns());
      s.Type(keys::kEsc);
      EXPECT_GE(ClockSeconds(d.SaveFinalNotes("mine")), 0);
      EXPECT_FALSE(RowHas(s, 25, kJaneShown)) << s.RowText(25);
      continue;
    }
    s.Type(keys::kEsc);
    ASSERT_TRUE(far.Saw(s, "CALL_CLOSED")) << s.ScreenText();
    ASSERT_TRUE(ShowsRow(s, 2, kFinalNotes)) << s.ScreenText();
    EXPECT_TRUE(RowHas(s, 25, kJaneShown)) << "not told over the final notes";
    const std::string length = d.SaveFinalNotes("mine");
    ASSERT_GE(ClockSeconds(length), 0) << length;
    ASSERT_TRUE(s.WaitForRow(25, kJaneShown)) << s.ScreenText();
    s.Type(keys::kEnter);
    ASSERT_TRUE(caller.Saw(s, "SIP/2.0 200")) << Trace(caller.trace);
    ASSERT_TRUE(d.TimerRuns()) << s.ScreenText();
    s.Type(keys::kEsc);
    ASSERT_TRUE(caller.sipp.EndsWell(s)) << Trace(caller.trace);
    EXPECT_GE(ClockSeconds(d.SaveFinalNotes("hers")), 0);
    const std::vector<std::string> records = Records(d);
    ASSERT_EQ(records.size(), 2u) << d.dir.Read("tavlik.log");
    ExpectRecord(records[0], "Far Phone", false, length);
    EXPECT_TRUE(records[1].starts_with(" Jane Roe  5557777 ")) << records[1];
    EXPECT_TRUE(d.dir.Read("tavlik.log").ends_with("   hers\r\n"));
  }
}

// In a run of tagged entries a caller who still rings when a call of the
// run ends is offered on the main list before the run dials on; once it is
// declined, ENTER takes the run on to its next entry.
TEST(SipRinging, ACallerAfterACallOfATaggedRunIsOfferedBeforeTheNextDial) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  FarPhone far;
  // Both entries ring the far phone.
  SipDialer d({{"Far Phone", "", std::string(kFarNumber), 0},
               {"Far Again", "", std::string(kFarNumber), 0}},
              kFarPort);
  ASSERT_TRUE(d.started) << d.s->ScreenText();
  TerminalSession& s = *d.s;
  ASSERT_TRUE(d.Listening());
  s.Type("+");
  s.Type("+");
  s.Settle();
  ASSERT_TRUE(d.DialAnswered(far)) << s.ScreenText();
  Caller caller(d, kDialerPort);
  ASSERT_TRUE(s.WaitUntil([&] { return StartsAt(s, 25, 24, std::string(kJaneShown)); }))
      << s.ScreenText();
  s.Type(keys::kEsc);
  ASSERT_TRUE(far.Saw(s, "CALL_CLOSED")) << s.ScreenText();
  ASSERT_GE(ClockSeconds(d.SaveFinalNotes("first of the run")), 0);
  ASSERT_TRUE(s.WaitForRow(25, kJaneShown)) << s.ScreenText();
  s.Settle(1s);
  EXPECT_TRUE(MainListShows(s)) << s.ScreenText();
  far.Poll();
  EXPECT_EQ(far.Count("CALL_INCOMING"), 1) << "the run dialled on";

  s.Type(keys::kEsc);
  ASSERT_TRUE(caller.sipp.EndsWell(s)) << Trace(caller.trace);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  s.Type(keys::kEnter);
  EXPECT_TRUE(far.Saw(s, "CALL_INCOMING", 2)) << s.ScreenText();
  EXPECT_TRUE(s.WaitForRow(10, "Far Again")) << s.ScreenText();
  EXPECT_TRUE(d.dir.Read("tavlik.log").ends_with("   Declined call\r\n"));
}

// Digits, "*" and "#" typed in the call timer go to the far end as keypad
// tones, one after another, and row 25 shows them as they go; in the notes
// form they are notes, and nothing is sent.
TEST(SipRinging, DigitsInTheCallTimerGoAsKeypadTonesAndAreShown) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  FarPhone far;
  SipDialer d(kRows, kFarPort);
  ASSERT_TRUE(d.started) << d.s->ScreenText();
  TerminalSession& s = *d.s;
  ASSERT_TRUE(d.DialAnswered(far)) << s.ScreenText();
  s.Type("1");
  ASSERT_TRUE(s.WaitForRow(25, "Tones: 1 ")) << s.RowText(25);
  s.Type("2*#");
  ASSERT_TRUE(s.WaitForRow(25, "Tones: 12*# ")) << s.RowText(25);
  EXPECT_TRUE(StartsAt(s, 25, 1, " Call timer: OO:OO:")) << s.RowText(25);
  ASSERT_TRUE(far.Saw(s, "CALL_DTMF_START", 4)) << s.ScreenText();
  EXPECT_EQ(far.Params("CALL_DTMF_START"),
            (std::vector<std::string>{"1", "2", "*", "#"}));

  s.Type(keys::kF5);
  ASSERT_TRUE(ShowsRow(s, 2, kNotesForm)) << s.ScreenText();
  s.TypeText("9");
  s.Type(keys::kF1);
  ASSERT_TRUE(d.TimerRuns()) << s.ScreenText();
  s.Settle(1s);
  far.Poll();
  EXPECT_EQ(far.Count("CALL_DTMF_START"), 4) << "a note went as a tone";
  s.Type(keys::kEsc);
  ASSERT_TRUE(far.Saw(s, "CALL_CLOSED")) << s.ScreenText();
  EXPECT_GE(ClockSeconds(d.SaveFinalNotes("")), 0);
  const std::vector<std::string> log = d.Log();
  ASSERT_EQ(log.size(), 4u) << d.dir.Read("tavlik.log");
  EXPECT_EQ(log[3], "   9");
}

}  // namespace
}  // namespace tavlik::testing
