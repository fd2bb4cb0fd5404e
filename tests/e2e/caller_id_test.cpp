// Caller ID on the main list (--caller-id) against the modem simulator: who
// is shown for a call, the one beep, how long the line stays, the log of a
// call timed soon after, and a modem that refuses, vanishes, sends garbage
// or floods the line.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "call_helpers.h"

namespace tavlik::testing {
namespace {

constexpr std::string_view kCommand = "AT+VCID=1\r";

// The dialer with --caller-id on the simulator, the command received.
struct CallerIdDialer {
  explicit CallerIdDialer(const std::vector<ListRow>& rows,
                          std::vector<std::string> simArgs = {},
                          std::vector<std::string> dialerArgs = {"--caller-id"}) {
    dir.Write("tavlik.cnf", SettingsBytes());
    dir.Write("tavlik.lst", ListFileBytes(rows));
    sim = std::make_unique<ModemSim>(dir.path(), std::vector<ModemRule>{},
                                     std::move(simArgs));
    SessionOptions options;
    options.dir = dir.path();
    options.args = {"--com1", sim->link().string()};
    options.args.insert(options.args.end(), dialerArgs.begin(), dialerArgs.end());
    s = std::make_unique<TerminalSession>(options);
    EXPECT_TRUE(MainListShows(*s)) << s->ScreenText();
  }

  // Waits until the command has come and the modem's answer is taken.
  bool Ready() {
    return s->WaitUntil(
               [&] { return sim->Received().find(kCommand) != std::string::npos; },
               kWaitLimit) &&
           s->WaitUntil([&] { return sim->Sent().find("OK") != std::string::npos; }) &&
           (s->Settle(), true);
  }

  bool Ring(const std::string& fields) {
    return sim->Inject(fields + "\r\nRING\r\n") && (s->Settle(), true);
  }

  std::string Row25() const {
    std::string row = s->RowText(25);
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
  }

  ScratchDir dir;
  std::unique_ptr<ModemSim> sim;
  std::unique_ptr<TerminalSession> s;
};

const std::vector<ListRow> kRows = {{"Aunt Mary", "sister of mum", "(555) 000-1111", 3},
                                    {"Office", "desk line", "1-212-555-2222", 0},
                                    {"Short", "", "911", 0}};

TEST(CallerId, ShowsTheMatchingEntryElseTheModemsNameElseTheNumber) {
  struct Case {
    std::string fields;
    std::string row25;
  };
  const std::vector<Case> cases = {
      {"NAME=MARY M\r\nNMBR=5550001111", " Incoming call: Aunt Mary  5550001111"},
      {"NMBR=+44 555 2222", " Incoming call: Office  +44 555 2222"},  // last seven
      {"NAME=JOHN DOE\r\nNMBR=5553333", " Incoming call: JOHN DOE  5553333"},
      {"NMBR=911", " Incoming call: Short  911"},
      {"NMBR=4911", " Incoming call: 4911  4911"},  // short: no tail match
      {"DATE=1221\r\nTIME=0353", " Incoming call: unknown caller"},
      {"NAME=P\r\nNMBR=P", " Incoming call: withheld number"},
      {"NMBR=O", " Incoming call: number unavailable"},
      {"NAME=ANONYMOUS", " Incoming call: withheld number"},
      // An 8-bit name is drawn as the code page draws its bytes.
      {"NAME=M\xDCLLER\r\nNMBR=5553333", " Incoming call: M\u2584LLER  5553333"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    CallerIdDialer d(kRows);
    ASSERT_TRUE(d.Ready()) << d.sim->Received();
    const int bells = d.s->BellCount();
    ASSERT_TRUE(d.Ring(c.fields));
    EXPECT_TRUE(d.s->WaitUntil([&] { return d.Row25() == c.row25; })) << d.Row25();
    EXPECT_EQ(d.s->BellCount(), bells + 1);
  }
}

TEST(CallerId, OneBeepPerCallAndTheLineGoesWhenTheBarMovesOrTenSecondsAfter) {
  CallerIdDialer d(kRows);
  ASSERT_TRUE(d.Ready());
  EXPECT_EQ(d.Row25().find("sister of mum"), 1u);
  const int bells = d.s->BellCount();
  ASSERT_TRUE(d.Ring("NMBR=5550001111"));
  ASSERT_TRUE(d.Ring(""));
  ASSERT_TRUE(d.Ring(""));
  EXPECT_EQ(d.Row25(), " Incoming call: Aunt Mary  5550001111");
  EXPECT_EQ(d.s->BellCount(), bells + 1);

  // The bar moves: the entry's own line again; the next ring shows the call.
  d.s->Type(keys::kDown);
  EXPECT_TRUE(d.s->WaitUntil([&] { return d.Row25().find("desk line") == 1; }));
  ASSERT_TRUE(d.Ring(""));
  EXPECT_TRUE(d.s->WaitUntil([&] { return d.Row25().find("Incoming call") == 1; }));
  EXPECT_EQ(d.s->BellCount(), bells + 1);

  // Ten seconds after the last ring the line goes by itself.
  EXPECT_TRUE(d.s->WaitUntil([&] { return d.Row25().find("desk line") == 1; }))
      << d.Row25();
  EXPECT_TRUE(BarOnRow(*d.s, 13));
}

// Away from the main list (here the add screen) a call is told on row 25
// over the screen's own line, with one beep; the screen takes its keys on,
// and its line is back ten seconds after the last ring.
TEST(CallerId, ACallIsToldOnTheAddScreenTooAndGoesTenSecondsAfter) {
  CallerIdDialer d(kRows);
  ASSERT_TRUE(d.Ready());
  d.s->Type(keys::kF1);
  ASSERT_TRUE(d.s->WaitForText(kMenuTitle));
  d.s->Type(keys::kEnter);
  ASSERT_TRUE(ShowsRow(*d.s, 11, " Add to The Tavlik's list ")) << d.s->ScreenText();
  const std::string own = d.Row25();
  const int bells = d.s->BellCount();
  ASSERT_TRUE(d.Ring("NAME=JOHN DOE\r\nNMBR=5553333"));
  ASSERT_TRUE(d.Ring(""));
  EXPECT_TRUE(d.s->WaitUntil([&] {
    return d.Row25() == " Incoming call: JOHN DOE  5553333";
  })) << d.Row25();
  EXPECT_EQ(d.s->BellsAfter(bells, 1), 1);
  d.s->TypeText("Zed");
  EXPECT_TRUE(d.s->WaitForRow(15, "Zed")) << d.s->ScreenText();
  EXPECT_TRUE(d.s->WaitUntil([&] { return d.Row25() == own; })) << d.Row25();
  d.s->Type(keys::kEsc);
  EXPECT_TRUE(MainListShows(*d.s)) << d.s->ScreenText();
}

TEST(CallerId, CallTimerSoonAfterTheRingLogsTheCallerAndCountsNothing) {
  struct Case {
    std::string fields;
    std::string logged;
  };
  const std::vector<Case> cases = {
      {"NMBR=5550001111", "Aunt Mary"},
      {"NAME=JOHN DOE\r\nNMBR=555-3333", "JOHN DOE  555-3333"},
      {"NAME=JOHN DOE", "JOHN DOE"},
      {"NMBR=P", "withheld number"},
      {"DATE=1221", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    CallerIdDialer d(kRows);
    ASSERT_TRUE(d.Ready());
    const std::string listBefore = d.dir.Read("tavlik.lst");
    ASSERT_TRUE(d.Ring(c.fields));
    d.s->Type(keys::kF1);
    ASSERT_TRUE(d.s->WaitForText(kMenuTitle));
    d.s->Type("B");  // "Begin call timer"
    d.s->Type(keys::kEnter);
    ASSERT_TRUE(ShowsRow(*d.s, 19, kTimerHelp)) << d.s->ScreenText();
    EXPECT_TRUE(RowHas(*d.s, 12, "Incoming call"));  // the window as without caller ID
    // Its description line names the caller caller ID gave.
    EXPECT_TRUE(RowHas(*d.s, 11, c.logged.empty() ? "- No Description -" : c.logged))
        << d.s->ScreenText();
    d.s->Type(keys::kEsc);
    ASSERT_TRUE(ShowsRow(*d.s, 2, std::string(kFinalNotes))) << d.s->ScreenText();
    d.s->Type(keys::kF1);
    ASSERT_TRUE(MainListShows(*d.s)) << d.s->ScreenText();
    const std::vector<std::string> log = CrlfLines(d.dir.Read("tavlik.log"));
    ASSERT_EQ(log.size(), 3u);
    std::string name = c.logged.empty() ? "Incoming call" : c.logged;
    name.resize(36, ' ');
    EXPECT_EQ(log[2].substr(0, 37), " " + name);
    EXPECT_EQ(LfOnly(d.dir.Read("tavlik.lst")), LfOnly(listBefore));  // no count rose
    // The calls record holds it as answered, with the caller's number.
    const std::string calls = d.dir.Read("tavlik.calls");
    EXPECT_TRUE(calls.ends_with("\ttalked\n")) << calls;
    if (c.logged == "Aunt Mary") {
      EXPECT_NE(calls.find("\nin\t5550001111\tAunt Mary\t"), std::string::npos) << calls;
    }
  }
}

// What the terminal got from the dialer holds none of the modem's text.
void ExpectNoModemText(const TerminalSession& s) {
  EXPECT_EQ(s.Output().find("PWNED"), std::string::npos);
}

TEST(CallerId, AProblemIsSaidOnceAndTheListWorksOnWithoutCallerId) {
  struct Case {
    const char* what;
    std::vector<std::string> simArgs;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"refused", {"--refuse", "AT+VCID"}, "the modem refused AT+VCID=1"},
      {"vanished", {}, "the modem has gone"},
      {"a flood of garbage", {}, "the modem sends unreadable lines"},
      {"endless line", {}, "the modem sends unreadable lines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallerIdDialer d(kRows, c.simArgs);
    TerminalSession& s = *d.s;
    ASSERT_TRUE(s.WaitUntil(
        [&] { return d.sim->Received().find(kCommand) != std::string::npos; }));
    const std::string what = c.what;
    if (what == "vanished") {
      ASSERT_TRUE(d.Ready());
      d.sim->Disappear();
    } else if (what == "a flood of garbage") {
      ASSERT_TRUE(d.Ready());
      std::string flood;
      for (int i = 0; i < 5; ++i) flood += "NAME=\x1b]0;PWNED\x07\r\n";
      ASSERT_TRUE(d.sim->Inject(flood + "RING\r\n"));
    } else if (what == "endless line") {
      ASSERT_TRUE(d.Ready());
      ASSERT_TRUE(d.sim->Inject(std::string(4000, 'R')));
    }
    const std::string said = " Caller ID is off: " + c.message + ".";
    ASSERT_TRUE(s.WaitUntil([&] { return d.Row25() == said; })) << d.Row25();
    if (what != "vanished") {
      EXPECT_TRUE(s.WaitUntil([&] { return d.sim->LineClosedByDialer(); }));
    }
    ExpectNoModemText(s);

    // The list works as without the option, and nothing more is said.
    s.Type(keys::kDown);
    EXPECT_TRUE(s.WaitUntil([&] { return d.Row25().find("desk line") == 1; }));
    s.Type(keys::kUp);
    EXPECT_TRUE(s.WaitUntil([&] { return d.Row25().find("sister of mum") == 1; }));
    s.Type(keys::kTab);
    EXPECT_TRUE(s.WaitUntil([&] { return d.Row25() == " (555) 000-1111"; }));
    s.Type(keys::kEsc);
    EXPECT_EQ(s.WaitExit(), 0);
  }
}

TEST(CallerId, AStrayUnreadableLineIsPassedOverAndCallerIdStaysOn) {
  CallerIdDialer d(kRows);
  ASSERT_TRUE(d.Ready());
  ASSERT_TRUE(d.sim->Inject("NAME=\x1b]0;PWNED\x07\r\n"));
  ASSERT_TRUE(d.Ring("NAME=M\xDCLLER\r\nNMBR=5553333"));
  EXPECT_TRUE(d.s->WaitUntil([&] {
    return d.Row25() == " Incoming call: M\u2584LLER  5553333";
  })) << d.Row25();
  ExpectNoModemText(*d.s);
  // The next call is shown too: caller ID is still on.
  d.s->Type(keys::kDown);
  ASSERT_TRUE(d.s->WaitUntil([&] { return d.Row25().find("desk line") == 1; }));
}

// The log's records of calls that rang and were not taken.
std::vector<std::string> MissedRecords(const ScratchDir& dir) {
  std::vector<std::string> records;
  if (!std::filesystem::exists(dir.path() / "tavlik.log")) return records;
  const std::vector<std::string> log = CrlfLines(dir.Read("tavlik.log"));
  for (std::size_t i = 3; i < log.size(); ++i) {
    if (log[i] == "   Missed call") records.push_back(log[i - 1]);
  }
  return records;
}

TEST(CallerId, ACallNotTakenIsLoggedAsMissedAfterAMinuteOrAtTheEnd) {
  CallerIdDialer d(kRows);
  ASSERT_TRUE(d.Ready());
  const std::string listBefore = d.dir.Read("tavlik.lst");
  ASSERT_TRUE(d.Ring("NAME=JOHN DOE\r\nNMBR=5553333"));
  // A minute after the ring it can no longer be timed: it is logged.
  ASSERT_TRUE(d.s->WaitUntil([&] { return MissedRecords(d.dir).size() == 1; }, 120s));
  const std::string record = MissedRecords(d.dir)[0];
  EXPECT_EQ(record.substr(0, 37), " JOHN DOE  5553333                   ");
  EXPECT_EQ(record.substr(71), "OO:OO:OO");
  EXPECT_EQ(LfOnly(d.dir.Read("tavlik.lst")), LfOnly(listBefore));
  // The calls record has it too, and the version box counts it.
  EXPECT_TRUE(d.s->WaitUntil([&] {
    return RowHas(*d.s, 21, "F2=recent calls, 1 missed");
  })) << d.s->ScreenText();

  // A call that still rings when the program ends is missed too.
  ASSERT_TRUE(d.Ring("NMBR=5550001111"));
  d.s->Type(keys::kEsc);
  EXPECT_EQ(d.s->WaitExit(), 0);
  const std::vector<std::string> records = MissedRecords(d.dir);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].substr(0, 10), " Aunt Mary");
  const std::string calls = d.dir.Read("tavlik.calls");
  const std::size_t john = calls.find("\nin\t5553333\tJOHN DOE\t");
  const std::size_t mary = calls.find("\nin\t5550001111\tAunt Mary\t");
  EXPECT_TRUE(john != std::string::npos && mary != std::string::npos && john < mary)
      << calls;
  EXPECT_EQ(Occurrences(calls, "\t0\tmissed\n"), 2) << calls;
}

#ifdef __SANITIZE_ADDRESS__
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

TEST(CallerId, AFloodOfLinesGrowsNoMemory) {
  CallerIdDialer d(kRows);
  ASSERT_TRUE(d.Ready());
  ASSERT_TRUE(d.Ring("NMBR=5550001111"));
  const long before = ResidentKb(d.s->pid());
  ASSERT_GT(before, 0);
  std::string flood;
  for (int i = 0; i < 20000; ++i)
    flood += "NAME=FLOOD " + std::to_string(i) + "\r\nRING\r\n";
  for (int round = 0; round < 10; ++round) ASSERT_TRUE(d.sim->Inject(flood, 60s));
  d.s->Settle(300ms, 30s);
  // AddressSanitizer keeps freed memory in quarantine, so there the resident
  // size tells nothing; its leak check at the end covers that build.
  if (!kSanitized) {
    EXPECT_LT(ResidentKb(d.s->pid()) - before, 1024)
        << "kB grown after " << 10 * flood.size() << " bytes";
  }
  EXPECT_EQ(d.Row25(), " Incoming call: Aunt Mary  5550001111");
  d.s->Type(keys::kDown);
  EXPECT_TRUE(d.s->WaitUntil([&] { return d.Row25().find("desk line") == 1; }));
}

TEST(CallerId, ADialClosesThePortFirstAndTheMainListOpensItAgain) {
  CallerIdDialer d(kRows);
  ASSERT_TRUE(d.Ready());
  d.s->Type(keys::kEnter);
  ASSERT_TRUE(d.s->WaitUntil(
      [&] { return d.sim->Received().find("ATH0\r") != std::string::npos; }));
  d.s->Type(keys::kEsc);  // gives the dial up: Restart, the main list again
  ASSERT_TRUE(MainListShows(*d.s));
  ASSERT_TRUE(d.s->WaitUntil([&] {
    return Occurrences(d.sim->Received(), kCommand) == 2;
  })) << d.sim->Received();

  // What came: the command, the dial's hang-up, the command again; and the
  // port was opened three times (for caller ID, for the dial, for caller ID
  // again), each open after the one before was closed.
  std::ifstream in(d.dir.path() / "modem.tx");
  std::string line;
  std::string order;
  int opens = 0;
  while (std::getline(in, line)) {
    if (line.rfind("#open", 0) == 0) ++opens;
    if (line.rfind('#', 0) == 0) continue;  // marks and the echo
    if (line.find("AT+VCID=1\\r") != std::string::npos) order += "command ";
    if (line.find("\tATH0\\r") != std::string::npos) order += "hangup ";
  }
  EXPECT_EQ(order, "command hangup command ");
  EXPECT_EQ(opens, 3);
}

TEST(CallerId, WithoutTheOptionThePortStaysClosedOnTheMainList) {
  CallerIdDialer d(kRows, {}, {});
  d.s->Settle();
  ASSERT_TRUE(d.sim->Inject("NMBR=5550001111\r\nRING\r\n"));
  d.s->Settle();
  EXPECT_EQ(d.sim->Received(), "");
  EXPECT_EQ(d.Row25().find("sister of mum"), 1u);
}

}  // namespace
}  // namespace tavlik::testing
