// A dial takes its entry from the list as the file holds it at the moment
// of the dial: another program may have changed the list since the screen
// showed it.
#include "call_helpers.h"

namespace tavlik::testing {
namespace {

constexpr int kFirstNameRow = 12;
constexpr std::string_view kNotDialled =
    " That entry was changed or deleted by another program; not dialled. ";

const std::vector<ListRow> kRows = {{"Home", "", "555-0101", 0},
                                    {"Work", "office", "555-0102", 3},
                                    {"Shop", "", "555-0103", 1}};

// The bar goes to Work; then another program writes rows as the list.
void BarOnWorkThenRewritten(DialerOnModem& d, const std::vector<ListRow>& rows) {
  d.s->Type(keys::kDown);
  ASSERT_TRUE(d.s->WaitForRow(25, " office "));
  d.dir.Write("tavlik.lst", ListFileBytes(rows));
}

TEST(DialReread, AnEntryMovedByAnotherProgramIsDialledAndCountedWhereItNowStands) {
  DialerOnModem d(ListFileBytes(kRows), SettingsBytes());
  TerminalSession& s = *d.s;
  std::vector<ListRow> rows = kRows;
  rows.insert(rows.begin(), {"New", "", "555-0100", 0});
  BarOnWorkThenRewritten(d, rows);

  s.Type(keys::kEnter);
  ASSERT_TRUE(d.FastDial(0)) << s.ScreenText();
  EXPECT_TRUE(d.sim->Received().ends_with("ATDT5550102\r\r")) << d.sim->Received();
  EXPECT_TRUE(RowHas(s, 10, "Work"));
  s.Type(keys::kEnter);
  ASSERT_TRUE(ShowsRow(s, 19, kTimerHelp)) << s.ScreenText();
  s.Type(keys::kEsc);
  ASSERT_TRUE(ShowsRow(s, 2, kFinalNotes)) << s.ScreenText();
  s.Type(keys::kF1);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  rows[2].calls = 4;
  EXPECT_EQ(d.dir.Read("tavlik.lst"), ListFileBytes(rows));
  EXPECT_TRUE(BarOnRow(s, kFirstNameRow + 2)) << s.ScreenText();
  EXPECT_EQ(NameOnRow(s, kFirstNameRow + 2), "Work");
}

TEST(DialReread, AnEntryChangedOrDeletedByAnotherProgramIsSaidAndNotDialled) {
  DialerOnModem d(ListFileBytes(kRows), SettingsBytes());
  TerminalSession& s = *d.s;
  std::vector<ListRow> rows = kRows;
  rows[1].number = "555-0777";
  BarOnWorkThenRewritten(d, rows);

  std::vector<std::string> before;
  for (int row = 1; row < 25; ++row) before.push_back(s.RowText(row));
  const int bells = s.BellCount();
  s.Type(keys::kEnter);
  ASSERT_TRUE(ShowsRow(s, 25, kNotDialled)) << s.ScreenText();
  EXPECT_EQ(s.BellsAfter(bells, 2), 2);
  EXPECT_EQ(d.sim->Received(), "");  // the port was never opened
  // While the message waits, the list stays whole, as it was.
  for (int row = 1; row < 25; ++row)
    EXPECT_EQ(s.RowText(row), before[static_cast<std::size_t>(row - 1)]) << "row " << row;

  // A key shows the list as it now is, the bar where it stood.
  s.Type(" ");
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  EXPECT_TRUE(BarOnRow(s, kFirstNameRow + 1));
  s.Type(keys::kTab);
  ASSERT_TRUE(s.WaitForRow(25, " 555-0777 ")) << s.RowText(25);
  s.Type(keys::kEnter);
  ASSERT_TRUE(d.FastDial(0)) << s.ScreenText();
  EXPECT_TRUE(d.sim->Received().ends_with("ATDT5550777\r\r")) << d.sim->Received();
  s.Type(keys::kEsc);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();

  // Deleted before a run of tagged entries comes to it: said in its turn,
  // and the run goes on with the entry still tagged.
  s.Type(keys::kHome);
  s.Type("+");
  s.Type(keys::kDown);
  s.Type("+");
  ASSERT_TRUE(s.WaitForRow(25, " 555-0103 ")) << s.RowText(25);
  rows.erase(rows.begin());
  d.dir.Write("tavlik.lst", ListFileBytes(rows));
  s.Type(keys::kEnter);
  ASSERT_TRUE(ShowsRow(s, 25, kNotDialled)) << s.ScreenText();
  EXPECT_EQ(Occurrences(d.sim->Received(), "ATDT"), 1);
  const std::size_t mark = d.Mark();
  s.Type(" ");
  ASSERT_TRUE(d.FastDial(mark)) << s.ScreenText();
  EXPECT_TRUE(d.sim->Received().ends_with("ATDT5550103\r\r")) << d.sim->Received();
  EXPECT_TRUE(RowHas(s, 10, "Shop")) << s.ScreenText();
  s.Type(keys::kEsc);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  EXPECT_EQ(NameOnRow(s, kFirstNameRow), "Work");
  EXPECT_EQ(d.dir.Read("tavlik.lst"), ListFileBytes(rows));
}

}  // namespace
}  // namespace tavlik::testing
