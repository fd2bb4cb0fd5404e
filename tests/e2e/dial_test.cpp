// Dialing from the list on the modem simulator: the commands and their
// waits, the dialing window, failed tries, tagged entries, and the ways out.
#include <chrono>

#include "call_helpers.h"
#include "dialing/dial_text.h"

namespace tavlik::testing {
namespace {

using Seconds = std::chrono::duration<double>;

TEST(Dial, DefaultSettingsSendTheCommandsWithTheirWaits) {
  const std::vector<ListRow> rows = {{"Office", "Room 10", "1-999-555-10~~42", 4}};
  DialerOnModem d(ListFileBytes(rows), SettingsBytes("1-999-"));
  TerminalSession& s = *d.s;
  s.Type(keys::kEnter);

  ASSERT_TRUE(ShowsRow(s, 25, "Preparing your modem...")) << s.ScreenText();
  // The dialing window: zeros shown as the letter O on the note, number and
  // try rows, the name as it is.
  EXPECT_TRUE(RowHas(s, 10, "Office"));
  EXPECT_TRUE(RowHas(s, 11, "Room 1O"));
  EXPECT_TRUE(RowHas(s, 12, "1-999-555-1O~~42"));
  EXPECT_TRUE(RowHas(s, 13, " Try #1 "));
  EXPECT_EQ(s.Cell(9, 2).glyph, U'\u2554');
  EXPECT_EQ(s.Cell(9, 78).glyph, U'\u2557');
  EXPECT_EQ(s.Cell(11, 40).bg, 1);
  EXPECT_EQ(s.Cell(11, 40).fg, 15);

  ASSERT_TRUE(d.WaitSent("\r\r")) << d.sim->Received();
  const auto dialledAt = std::chrono::steady_clock::now();
  EXPECT_TRUE(ShowsRow(s, 25, "Dialing..."));
  EXPECT_TRUE(StartsAt(s, 25, 1, " Dialing..."));
  EXPECT_EQ(d.sim->Received(), PreparationBytes() + "ATDT55510,,42\r\r");

  // Each command, the dial's too, after the wait of the one before.
  const std::vector<PreparationCommand> commands = PreparationCommands(DefaultSettings());
  const auto lines = d.sim->Lines();
  ASSERT_EQ(lines.size(), commands.size() + 2);
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const double gap = lines[i + 1].first - lines[i].first;
    EXPECT_GT(gap, commands[i].waitSeconds - 0.3) << lines[i + 1].second;
    EXPECT_LT(gap, commands[i].waitSeconds + 1.0) << lines[i + 1].second;
  }

  // Two pauses of 2 s and 3 s more before the prompt.
  ASSERT_TRUE(s.WaitForRow(25, kLiftPhone));
  const double waited = Seconds(std::chrono::steady_clock::now() - dialledAt).count();
  EXPECT_GT(waited, 6.0);
  EXPECT_LT(waited, 10.0);
  EXPECT_TRUE(StartsAt(s, 25, 1, kLiftPhone));

  // ESC while waiting for the ring: the dial is hung up, nothing logged or
  // counted.
  s.Type(keys::kEsc);
  EXPECT_TRUE(MainListShows(s)) << s.ScreenText();
  EXPECT_TRUE(s.WaitUntil([&] { return d.sim->LineClosedByDialer(); }));
  EXPECT_TRUE(d.sim->Received().ends_with("\r\rATH0\r")) << d.sim->Received();
  EXPECT_FALSE(d.dir.Exists("tavlik.log"));
  EXPECT_EQ(d.dir.Read("tavlik.lst"), ListFileBytes(rows));
}

// The list keeps the "+" as given; the modem dials the --plus digits for it.
TEST(Dial, AnInternationalNumberDialsThePrefixDigitsInPlaceOfItsPlus) {
  const std::vector<ListRow> rows = {{"Abroad", "", "+1 555 0209", 0}};
  DialerOnModem d(ListFileBytes(rows), SettingsBytes(), {}, {"--plus=011"});
  TerminalSession& s = *d.s;
  s.Type(keys::kEnter);
  ASSERT_TRUE(d.WaitSent("\r\r")) << d.sim->Received();
  EXPECT_TRUE(d.sim->Received().ends_with("ATDT01115550209\r\r")) << d.sim->Received();
  EXPECT_TRUE(RowHas(s, 12, "+1 555 O2O9")) << s.ScreenText();
  s.Type(keys::kEsc);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  EXPECT_EQ(d.dir.Read("tavlik.lst"), ListFileBytes(rows));
}

TEST(Dial, BusyIsReportedAndRedialledOnTheOpenPort) {
  // The word comes in two writes after the dial wait has been cut short, so
  // it is put together from two reads.
  const std::vector<ListRow> rows = {{"Home", "", "5551234", 0}, {"Other", "", "777", 0}};
  DialerOnModem d(ListFileBytes(rows), SettingsBytes(), {{"5551234", "BUSY", 0.5, true}});
  TerminalSession& s = *d.s;
  s.Type(keys::kEnter);
  ASSERT_TRUE(d.FastDial(0)) << s.ScreenText();
  ASSERT_TRUE(ShowsRow(s, 25, "Busy!")) << s.ScreenText();
  EXPECT_TRUE(StartsAt(s, 25, 1, " Busy!    "));

  ASSERT_TRUE(d.FastDial(d.dialEnd)) << s.ScreenText();
  EXPECT_TRUE(RowHas(s, 10, "Home"));
  EXPECT_TRUE(RowHas(s, 13, " Try #2 "));
  EXPECT_EQ(Occurrences(d.sim->Received(), "ATDT5551234\r\r"), 2);
  EXPECT_FALSE(d.sim->LineClosedByDialer());
  ASSERT_TRUE(ShowsRow(s, 25, "Busy!")) << s.ScreenText();

  // ESC in the result wait: the list as it was left, not read again.
  d.dir.Write("tavlik.lst", ListFileBytes({{"Changed on disk", "", "1", 0}}));
  s.Type(keys::kEsc);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  EXPECT_TRUE(RowHas(s, 12, "Home"));
  EXPECT_FALSE(RowHas(s, 13, "Try #")) << s.ScreenText();
  EXPECT_EQ(s.Cell(12, 60).glyph, kLightShade);
  EXPECT_EQ(s.Cell(24, 5).glyph, kLightShade);
  EXPECT_TRUE(s.WaitUntil([&] { return d.sim->LineClosedByDialer(); }));
  EXPECT_EQ(Occurrences(d.sim->Received(), "ATDT"), 2);

  // The next dial is a new one: its first try is Try #1 (the list as it
  // was, or the dial would say it changed).
  d.dir.Write("tavlik.lst", ListFileBytes(rows));
  const std::size_t mark = d.Mark();
  s.Type(keys::kDown);
  s.Type(keys::kEnter);
  ASSERT_TRUE(d.FastDial(mark)) << s.ScreenText();
  EXPECT_TRUE(RowHas(s, 10, "Other"));
  EXPECT_TRUE(RowHas(s, 13, " Try #1 ")) << s.ScreenText();
}

TEST(Dial, TaggedEntriesRotateThroughFailedTries) {
  std::vector<ListRow> rows;
  for (int i = 1; i <= 8; ++i) {
    rows.push_back({"Entry " + std::to_string(i), "", std::to_string(i) + "1", 0});
  }
  // Entry 7's answer holds two result words: the one tested first decides.
  DialerOnModem d(
      ListFileBytes(rows), SettingsBytes(),
      {{"31", "NO CARRIER", 0.5, false}, {"71", "CONNECT NO DIALTONE", 0.5, false}});
  TerminalSession& s = *d.s;
  // Tag entries 3 and 7 ("+" tags and moves down), leave the bar on 8.
  s.Type(keys::kDown);
  s.Type(keys::kDown);
  s.Type("+");
  s.Type(keys::kDown);
  s.Type(keys::kDown);
  s.Type(keys::kDown);
  s.Type("+");
  s.Settle();
  s.Type(keys::kEnter);

  ASSERT_TRUE(d.FastDial(0)) << s.ScreenText();
  EXPECT_TRUE(RowHas(s, 10, "Entry 3"));
  ASSERT_TRUE(ShowsRow(s, 25, "No answer.")) << s.ScreenText();

  ASSERT_TRUE(d.FastDial(d.dialEnd)) << s.ScreenText();
  EXPECT_TRUE(RowHas(s, 10, "Entry 7"));
  EXPECT_TRUE(RowHas(s, 13, " Try #2 "));
  ASSERT_TRUE(ShowsRow(s, 25, "No dial tone.")) << s.ScreenText();

  // ESC in the result wait only cuts it short while tags are worked through.
  const std::size_t mark = d.Mark();
  s.Type(keys::kEsc);
  ASSERT_TRUE(d.FastDial(mark)) << s.ScreenText();
  EXPECT_TRUE(RowHas(s, 10, "Entry 3"));
  EXPECT_TRUE(RowHas(s, 13, " Try #3 "));

  const std::string sent = d.sim->Received();
  const auto first = sent.find("ATDT31\r");
  const auto second = sent.find("ATDT71\r");
  const auto third = sent.find("ATDT31\r", first + 1);
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  EXPECT_NE(third, std::string::npos);

  s.Type(keys::kEsc);
  EXPECT_TRUE(MainListShows(s)) << s.ScreenText();
  EXPECT_FALSE(d.dir.Exists("tavlik.log"));
}

// ESC at each stage of a dial: the hang-up command and the dial wait end in
// a restart (the list is read again), the initialization string gives the
// dial up without reading it; a CONNECT answer gives it up too. A dial that
// went out is hung up.
TEST(Dial, EachWayOutOfADialTakesItsRoute) {
  DialerOnModem d(ListFileBytes({{"Start", "", "5551", 0}}), SettingsBytes(),
                  {{"5551", "CONNECT", 2.0, false}});
  TerminalSession& s = *d.s;
  struct Stage {
    const char* what;
    std::string sentLast;  // ESC once the modem has this
    bool listReadAgain;
    std::string_view sentAfter;  // what the ESC sends
  };
  const Stage stages[] = {
      {"hang-up command", "ATH0\r", true, ""},
      {"initialization string", LastInitLine(), false, ""},
      {"dial wait", "\r\r", true, "ATH0\r"},
  };
  std::string shown = "Start";
  int round = 0;
  for (const Stage& stage : stages) {
    SCOPED_TRACE(stage.what);
    const std::size_t mark = d.Mark();
    s.Type(keys::kEnter);
    ASSERT_NE(d.WaitSentAfter(stage.sentLast, mark), std::string::npos) << s.ScreenText();
    const std::string onDisk = "Round " + std::to_string(++round);
    d.dir.Write("tavlik.lst", ListFileBytes({{onDisk, "", "5551", 0}}));
    s.Type(keys::kEsc);
    ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
    if (stage.listReadAgain) shown = onDisk;
    EXPECT_TRUE(ShowsRow(s, 12, shown)) << s.ScreenText();
    s.Settle();
    EXPECT_TRUE(d.sim->Received().ends_with(std::string(stage.sentLast) +
                                            std::string(stage.sentAfter)))
        << d.sim->Received();
    EXPECT_FALSE(RowHas(s, 25, kLiftPhone));
    // The next dial looks at the file first: it holds the entry shown.
    if (!stage.listReadAgain)
      d.dir.Write("tavlik.lst", ListFileBytes({{shown, "", "5551", 0}}));
  }

  // CONNECT: back to the list as it was, without a message, the connection
  // hung up and the port closed.
  const std::size_t mark = d.Mark();
  s.Type(keys::kEnter);
  ASSERT_NE(d.WaitSentAfter("ATH0\r", mark), std::string::npos) << s.ScreenText();
  d.dir.Write("tavlik.lst", ListFileBytes({{"Not read", "", "5551", 0}}));
  ASSERT_TRUE(d.FastCommands(mark)) << s.ScreenText();
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  EXPECT_TRUE(RowHas(s, 12, shown));
  EXPECT_TRUE(s.WaitUntil([&] { return d.sim->LineClosedByDialer(); }));
  EXPECT_TRUE(d.sim->Received().ends_with("\r\r+++ATH0\r")) << d.sim->Received();
  EXPECT_FALSE(RowHas(s, 25, "Busy!"));
  EXPECT_FALSE(d.dir.Exists("tavlik.log"));
}

TEST(Dial, ModemThatDisappearsWhileRingingLeavesTheUserInControl) {
  DialerOnModem d(ListFileBytes({{"Gone", "", "5552", 0}}), SettingsBytes());
  TerminalSession& s = *d.s;
  s.Type(keys::kEnter);
  ASSERT_TRUE(d.FastDial(0)) << s.ScreenText();
  d.sim->Disappear();

  // The clock on row 25 goes on while the wait idles.
  const auto clock = [&] { return Cells(s, 25, 69, 79); };
  const double cpuBefore = CpuSecondsOf(s.pid());
  const auto wallBefore = std::chrono::steady_clock::now();
  for (int tick = 0; tick < 2; ++tick) {
    const std::string before = clock();
    ASSERT_TRUE(s.WaitUntil([&] { return clock() != before; })) << s.ScreenText();
  }
  const double wall = Seconds(std::chrono::steady_clock::now() - wallBefore).count();
  EXPECT_LT(CpuSecondsOf(s.pid()) - cpuBefore, 0.3 * wall);
  EXPECT_TRUE(StartsAt(s, 25, 1, kLiftPhone));

  // ENTER cannot hang up a modem that is gone: the call is not timed.
  s.Type(keys::kEnter);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  EXPECT_FALSE(RowHas(s, 25, "Call timer"));
  EXPECT_FALSE(d.dir.Exists("tavlik.log"));
}

}  // namespace
}  // namespace tavlik::testing
