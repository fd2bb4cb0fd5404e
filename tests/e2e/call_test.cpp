// A call after the dial: the hang-up, the timer, the notes, the log record,
// the call count and the next tagged entry; the timer for an incoming call.
#include <filesystem>
#include <fstream>
#include <memory>

#include "call_helpers.h"
#include "fault_helpers.h"

namespace tavlik::testing {
namespace {

// From the lift-phone prompt: ENTER hangs the modem up and starts the timer.
void LiftPhone(DialerOnModem& d) {
  TerminalSession& s = *d.s;
  const std::size_t mark = d.Mark();
  s.Type(keys::kEnter);
  ASSERT_NE(d.WaitSentAfter("ATH0\r", mark), std::string::npos) << s.ScreenText();
  ASSERT_TRUE(ShowsRow(s, 19, kTimerHelp)) << s.ScreenText();
}

TEST(Call, TimedNotedLoggedCountedThenTheNextTag) {
  const std::vector<ListRow> rows = {{"Alice", "", "5553001", 5},
                                     {"Bob", "", "5553002", 32767},
                                     {"Carol", "", "5553003", 1}};
  DialerOnModem d(ListFileBytes(rows), SettingsBytes());
  TerminalSession& s = *d.s;
  s.Type("+");
  s.Type("+");
  s.Settle();
  s.Type(keys::kEnter);
  ASSERT_TRUE(d.FastDial(0)) << s.ScreenText();
  EXPECT_TRUE(RowHas(s, 10, "Alice"));

  LiftPhone(d);
  EXPECT_TRUE(StartsAt(s, 25, 1, " Call timer: OO:OO:O"));
  EXPECT_TRUE(RowHas(s, 20, "Press ESC when your call is done."));
  EXPECT_TRUE(RowHas(s, 10, "Alice"));  // the dialing window stays in view
  EXPECT_TRUE(s.WaitUntil([&] { return d.sim->LineClosedByDialer(); }));
  EXPECT_TRUE(s.WaitUntil([&] { return ClockSeconds(Cells(s, 25, 14, 21)) >= 1; }));

  // Notes during the call, twice: the second form shows the first one's
  // lines and starts where it was left.
  s.Type(keys::kF5);
  ASSERT_TRUE(ShowsRow(s, 2, "Type your comments and notes below.  Press F1 to go back."))
      << s.ScreenText();
  EXPECT_EQ(s.CursorRow(), 4);
  s.TypeText("alpha");
  s.Type(keys::kEnter);
  s.TypeText("beta");
  s.Type(keys::kF1);
  ASSERT_TRUE(ShowsRow(s, 19, kTimerHelp)) << s.ScreenText();
  EXPECT_FALSE(RowHas(s, 4, "alpha"));

  s.Type(keys::kF5);
  ASSERT_TRUE(ShowsRow(s, 5, "beta")) << s.ScreenText();
  EXPECT_TRUE(StartsAt(s, 4, 3, "alpha"));
  EXPECT_EQ(s.CursorRow(), 5);
  s.TypeText(" gamma");
  s.Type(keys::kEsc);  // keeps the typing like F1
  ASSERT_TRUE(ShowsRow(s, 19, kTimerHelp)) << s.ScreenText();
  s.Type("x");  // ignored
  s.Settle();
  EXPECT_TRUE(RowHas(s, 19, kTimerHelp));

  s.Type(keys::kEsc);
  ASSERT_TRUE(ShowsRow(s, 2, kFinalNotes)) << s.ScreenText();
  const std::string aliceLength = FinalLength(s);
  EXPECT_TRUE(StartsAt(s, 4, 3, "alpha"));
  EXPECT_TRUE(StartsAt(s, 5, 3, "beta gamma")) << s.ScreenText();
  const std::size_t mark = d.Mark();
  const std::size_t shown = s.Output().size();
  s.Type(keys::kF1);

  // Bob is still tagged: dialled at once.
  ASSERT_TRUE(d.FastDial(mark)) << s.ScreenText();
  // The message of the log's write reached the terminal before the next dial
  // drew over it.
  const std::string output = s.Output().substr(shown);
  const std::size_t saving = output.find("\u2502 Saving your log. ");
  EXPECT_NE(saving, std::string::npos);
  EXPECT_LT(saving, output.find("Dialing..."));
  EXPECT_TRUE(RowHas(s, 10, "Bob"));
  LiftPhone(d);
  s.Type(keys::kEsc);
  ASSERT_TRUE(ShowsRow(s, 2, kFinalNotes)) << s.ScreenText();
  const std::string bobLength = FinalLength(s);
  EXPECT_EQ(s.CursorRow(), 4);
  EXPECT_EQ(Cells(s, 4, 3, 10), "        ");
  s.Type(keys::kF1);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();

  const std::vector<std::string> log = CrlfLines(d.dir.Read("tavlik.log"));
  ASSERT_EQ(log.size(), 6u) << d.dir.Read("tavlik.log");
  EXPECT_EQ(log[0], LogHeading()[0]);
  EXPECT_EQ(log[1], LogHeading()[1]);
  ExpectRecord(log[2], "Alice", false, aliceLength);
  EXPECT_EQ(log[3], "   alpha");
  EXPECT_EQ(log[4].substr(0, 13), "   beta gamma");
  EXPECT_EQ(log[4].size(), 13u);
  ExpectRecord(log[5], "Bob", false, bobLength);
  EXPECT_TRUE(d.dir.Read("tavlik.log").ends_with("\r\n"));

  EXPECT_EQ(d.dir.Read("tavlik.lst"), ListFileBytes({{"Alice", "", "5553001", 6},
                                                     {"Bob", "", "5553002", 32767},
                                                     {"Carol", "", "5553003", 1}}));
  EXPECT_FALSE(RowHas(s, 12, "\u25BA"));
  EXPECT_FALSE(RowHas(s, 13, "\u25BA"));
}

TEST(Call, EscDuringTheHangUpTimesNothing) {
  const std::vector<ListRow> rows = {{"Dora", "", "5554", 2}};
  DialerOnModem d(ListFileBytes(rows), SettingsBytes("", {}, "ATH0^MATZ"));
  TerminalSession& s = *d.s;
  s.Type(keys::kEnter);
  ASSERT_TRUE(d.FastDial(0)) << s.ScreenText();
  const std::size_t mark = d.Mark();
  s.Type(keys::kEnter);
  ASSERT_NE(d.WaitSentAfter("ATH0\r", mark), std::string::npos);
  s.Type(keys::kEsc);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  s.Settle();
  EXPECT_TRUE(d.sim->Received().ends_with("\r\rATH0\r")) << d.sim->Received();
  EXPECT_FALSE(RowHas(s, 19, kTimerHelp));
  EXPECT_FALSE(d.dir.Exists("tavlik.log"));
  EXPECT_EQ(d.dir.Read("tavlik.lst"), ListFileBytes(rows));
}

TEST(Call, IncomingCallIsLoggedWithoutTouchingCountsOrTags) {
  const std::vector<ListRow> rows = {{"Emil", "", "5555", 3}, {"Frida", "", "5556", 0}};
  DialerOnModem d(LfOnly(ListFileBytes(rows)), SettingsBytes());
  TerminalSession& t = *d.s;

  // A tagged dial given up at the prompt leaves Frida tagged.
  t.Type(keys::kDown);
  t.Type("+");
  t.Settle();
  t.Type(keys::kEnter);
  ASSERT_TRUE(d.FastDial(0)) << t.ScreenText();
  EXPECT_TRUE(RowHas(t, 10, "Frida"));
  t.Type(keys::kEsc);
  ASSERT_TRUE(MainListShows(t)) << t.ScreenText();
  ASSERT_TRUE(RowHas(t, 13, "\u25BA")) << t.ScreenText();

  const std::size_t mark = d.Mark();
  ASSERT_TRUE(d.OpenMenuItem("B"));
  ASSERT_TRUE(ShowsRow(t, 12, "Incoming call")) << t.ScreenText();
  EXPECT_TRUE(RowHas(t, 11, "- No Description -"));
  EXPECT_EQ(Cells(t, 10, 3, 77), std::string(75, ' '));
  EXPECT_EQ(Cells(t, 13, 3, 77), std::string(75, ' '));  // no try line
  ASSERT_TRUE(ShowsRow(t, 19, kTimerHelp)) << t.ScreenText();
  // The timer runs: it shows a second or more (how many depends on the load).
  EXPECT_TRUE(t.WaitUntil([&] { return ClockSeconds(Cells(t, 25, 14, 21)) >= 1; }))
      << t.RowText(25);
  t.Type("q");
  ASSERT_TRUE(ShowsRow(t, 2, kFinalNotes)) << t.ScreenText();
  const std::string length = FinalLength(t);
  t.Type(keys::kF1);
  ASSERT_TRUE(MainListShows(t)) << t.ScreenText();

  const std::vector<std::string> log = CrlfLines(d.dir.Read("tavlik.log"));
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], LogHeading()[0]);
  ExpectRecord(log[2], "Incoming call", false, length);
  // Saved (now with CR LF), no count changed.
  EXPECT_EQ(d.dir.Read("tavlik.lst"), ListFileBytes(rows));
  // Frida keeps her tag and is not dialled.
  t.Settle(500ms);
  EXPECT_TRUE(RowHas(t, 13, "\u25BA")) << t.ScreenText();
  EXPECT_EQ(d.Mark(), mark);
}

TEST(Call, LongTypedNumberIsLoggedCutWithAMark) {
  const std::vector<ListRow> rows = {{"Gus", "", "1", 0}};
  DialerOnModem d(ListFileBytes(rows), SettingsBytes());
  TerminalSession& s = *d.s;
  const std::string number = "0123456789012345678901234567890123456";  // 37
  ASSERT_TRUE(d.OpenMenuItem("M"));
  ASSERT_TRUE(ShowsRow(s, 10, "Manual Dialing")) << s.ScreenText();
  s.TypeText(number);
  s.Type(keys::kEnter);
  ASSERT_TRUE(d.FastDial(0)) << s.ScreenText();
  EXPECT_TRUE(d.sim->Received().ends_with("ATDT" + number + "\r\r"));
  LiftPhone(d);
  s.Type("Q");
  ASSERT_TRUE(ShowsRow(s, 2, kFinalNotes)) << s.ScreenText();
  const std::string length = FinalLength(s);
  s.Type(keys::kF1);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();

  const std::string bytes = d.dir.Read("tavlik.log");
  const std::vector<std::string> log = CrlfLines(bytes);
  ASSERT_EQ(log.size(), 3u) << bytes;
  EXPECT_TRUE(bytes.starts_with(Crlf(LogHeading())));
  ExpectRecord(log[2], number, true, length);
  EXPECT_EQ(log[2][39], '>');
  EXPECT_TRUE(bytes.ends_with("\r\n"));
  EXPECT_EQ(d.dir.Read("tavlik.lst"), ListFileBytes(rows));
}

// An incoming call timed and ended with "q" and F1, on a dialer started
// through the shell so that a file size limit can be set for it.
struct IncomingCallIn {
  explicit IncomingCallIn(const ScratchDir& dir, std::string_view shellSetup) {
    SessionOptions options;
    options.dir = dir.path();
    options.program = "/bin/sh";
    options.args = {"-c", std::string(shellSetup) + "exec " + TAVLIK_BINARY};
    s = std::make_unique<TerminalSession>(options);
    EXPECT_TRUE(MainListShows(*s)) << s->ScreenText();
    s->Type(keys::kF1);
    EXPECT_TRUE(s->WaitForText(kMenuTitle)) << s->ScreenText();
    s->Type("B");
    s->Type(keys::kEnter);
    EXPECT_TRUE(ShowsRow(*s, 19, kTimerHelp)) << s->ScreenText();
    s->Type("q");
    EXPECT_TRUE(ShowsRow(*s, 2, kFinalNotes)) << s->ScreenText();
    s->Type(keys::kF1);
  }
  std::unique_ptr<TerminalSession> s;
};

TEST(Call, ALogThatCannotBeCreatedEndsInTheFilesProblemBox) {
  ScratchDir dir;
  const std::string list = LfOnly(ListFileBytes({{"Lena", "", "1", 0}}));
  dir.Write("tavlik.cnf", DefaultSettingsBytes());
  dir.Write("tavlik.lst", list);
  std::filesystem::create_directory(dir.path() / "tavlik.log");
  IncomingCallIn call(dir, "");
  TerminalSession& s = *call.s;
  ASSERT_TRUE(s.WaitUntil([&] { return !s.Running(); })) << s.ScreenText();
  EXPECT_NE(s.ScreenText().find("PROBLEM!  You are either in the wrong"),
            std::string::npos)
      << s.ScreenText();
  EXPECT_EQ(dir.Read("tavlik.lst"), list);  // the list is not saved
}

TEST(Call, ARecordThatCannotBeAppendedIsSaidWithTwoBeepsAndAKey) {
  ScratchDir dir;
  const std::string list = LfOnly(ListFileBytes({{"Mats", "", "1", 0}}));
  // A log of 480 bytes where files may grow to 512: the record cannot be added.
  std::string log = Crlf(LogHeading());
  log += std::string(480 - log.size() - 2, 'x') + "\r\n";
  dir.Write("tavlik.cnf", DefaultSettingsBytes());
  dir.Write("tavlik.lst", list);
  dir.Write("tavlik.log", log);
  IncomingCallIn call(dir, "trap '' XFSZ; ulimit -f 1; ");
  TerminalSession& s = *call.s;
  ASSERT_TRUE(
      s.WaitForRow(25, " The call could not be written to the log; it was not logged. "))
      << s.ScreenText();
  EXPECT_EQ(s.BellsAfter(0, 2), 2);
  EXPECT_TRUE(s.Running()) << "the message waits for a key";
  s.Type("x");
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  EXPECT_FALSE(RowHas(s, 25, "Saving your log.")) << s.RowText(25);
  // Nothing of the dialing window is left beside the list (rows 9-14): the
  // background, right of the list window and its shadow.
  std::string leftOver;
  for (int row = 9; row <= 14; ++row) {
    for (int col = row == 9 ? 42 : 44; col <= 80; ++col) {
      const ScreenCell cell = s.Cell(row, col);
      if (cell.glyph != kLightShade || cell.fg != 15 || cell.bg != 7) {
        leftOver += " " + std::to_string(row) + "," + std::to_string(col);
      }
    }
  }
  EXPECT_EQ(leftOver, "") << s.ScreenText();
  EXPECT_TRUE(s.Running());
  EXPECT_EQ(dir.Read("tavlik.log"), log);   // no half record left behind
  EXPECT_EQ(dir.Read("tavlik.lst"), list);  // the rest of the finish is skipped
}

// The program's system calls as strace wrote them, one a line.
std::vector<std::string> TraceLines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The first line at or after `from` that holds both pieces; npos for none.
std::size_t LineWith(const std::vector<std::string>& lines, std::string_view a,
                     std::string_view b, std::size_t from = 0) {
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (lines[i].find(a) != std::string::npos && lines[i].find(b) != std::string::npos)
      return i;
  }
  return std::string::npos;
}

// " Saving your log. " is written to the terminal before the log is opened
// for the record, as the program's own system calls show.
TEST(Call, TheLogsMessageReachesTheTerminalBeforeTheLogIsWritten) {
  if (!std::filesystem::exists("/usr/bin/strace")) GTEST_SKIP() << "no strace here";
  ScratchDir dir;
  ScratchDir simDir;
  ModemSim sim(simDir.path());
  dir.Write("tavlik.cnf", DefaultSettingsBytes());
  dir.Write("tavlik.lst", ListFileBytes({{"Tess", "", "5553004", 0}}));
  dir.Write("tavlik.log", Crlf(LogHeading()));
  const std::filesystem::path trace = simDir.path() / "trace";
  SessionOptions options;
  options.dir = dir.path();
  options.program = "/usr/bin/strace";
  // -y: each descriptor given back is shown with the path of its file, as
  // the log is opened anew through /proc/self/fd once it is found.
  options.args = {"-o", trace.string(), "-y",          "-e",     "trace=openat,write",
                  "-s", "1000000",      TAVLIK_BINARY, "--com1", sim.link().string()};
  TerminalSession s(options);
  if (!s.WaitForRow(10, kMainTitle, 20s)) GTEST_SKIP() << "strace cannot run here";
  ASSERT_TRUE(QuickDial(s, sim)) << s.ScreenText();
  ASSERT_TRUE(LiftAndTime(s, sim)) << s.ScreenText();
  s.Type(keys::kEsc);
  ASSERT_TRUE(s.WaitForRow(2, kFinalNotes)) << s.ScreenText();
  s.Type(keys::kF1);
  ASSERT_TRUE(s.WaitUntil([&] { return !RowHas(s, 2, kFinalNotes); }));
  ASSERT_TRUE(MainListShows(s, 20s)) << s.ScreenText();
  s.Type(keys::kEsc);
  // Its status is not looked at: a leak checker refuses to run under strace.
  ASSERT_NE(s.WaitExit(20s), -1);
  ASSERT_EQ(CrlfLines(dir.Read("tavlik.log")).size(), 3u);

  const std::vector<std::string> lines = TraceLines(trace);
  const std::size_t message = LineWith(lines, "write(", "Saving your log.");
  ASSERT_NE(message, std::string::npos) << "the message was never sent";
  const std::size_t opened = LineWith(lines, "O_WRONLY", "/tavlik.log>");
  ASSERT_NE(opened, std::string::npos) << "the log was not opened for writing";
  EXPECT_LT(message, opened) << lines[message] << "\n" << lines[opened];
}

}  // namespace
}  // namespace tavlik::testing
