// The main list on the real program: scrolling, the bottom line, tagging,
// the options menu and the letter search.
#include <gtest/gtest.h>

#include "list_screens_helpers.h"

namespace tavlik::testing {
namespace {

constexpr int kFirstNameRow = 12;

// Waits until the bar stands on row and that row shows name.
bool BarShows(TerminalSession& s, int row, const std::string& name) {
  return s.WaitUntil([&] { return BarOnRow(s, row) && NameOnRow(s, row) == name; });
}

bool TaggedRow(TerminalSession& s, int row) { return s.Cell(row, 3).glyph == U'\u25BA'; }

TEST(MainList, FifteenEntriesShowTenAtATimeAndScroll) {
  ScratchDir dir;
  dir.Write("tavlik.lst", ListFileBytes(NumberedRows(15)));
  auto s = StartDialer(dir, 15);
  EXPECT_EQ(ColumnOf(*s, 22, U" Total entries: 15 "), 12);
  for (int i = 1; i <= 10; ++i)
    EXPECT_EQ(NameOnRow(*s, 11 + i), "Name " + std::to_string(i));
  EXPECT_TRUE(BarShows(*s, kFirstNameRow, "Name 1"));

  s->Type(keys::kEnd);
  ASSERT_TRUE(BarShows(*s, 21, "Name 15")) << s->ScreenText();
  EXPECT_EQ(NameOnRow(*s, kFirstNameRow), "Name 6");
  EXPECT_TRUE(s->WaitForRow(25, " note 15 "));

  s->Type(keys::kHome);
  ASSERT_TRUE(BarShows(*s, kFirstNameRow, "Name 1"));
}

TEST(MainList, TabSwitchesTheBottomLineAndTheChoiceSurvivesARestart) {
  ScratchDir dir;
  std::vector<ListRow> rows = NumberedRows(3);
  rows[0].calls = 4;
  dir.Write("tavlik.lst", ListFileBytes(rows));
  auto s = StartDialer(dir, 3);
  const std::string noteLine =
      " note 1" + std::string(54, ' ') + " \xE2\x94\x82 Calls: 4";
  ASSERT_TRUE(s->WaitForRow(25, noteLine));

  s->Type(keys::kTab);
  ASSERT_TRUE(s->WaitUntil([&] { return s->RowText(25).rfind(" 555-1 ", 0) == 0; }))
      << s->RowText(25);
  EXPECT_EQ(s->RowText(25).find("Calls"), std::string::npos);
  s->Type(keys::kTab);
  ASSERT_TRUE(s->WaitForRow(25, noteLine));
  s->Type(keys::kTab);
  ASSERT_TRUE(s->WaitForRow(25, " 555-1 "));

  // The configure screen saved: a full restart reads settings and list again.
  ASSERT_TRUE(OpenMenuItem(*s, "C"));
  ASSERT_TRUE(s->WaitForText(" F1=Save      ESC=Abort ")) << s->ScreenText();
  s->Type(keys::kF1);
  ASSERT_TRUE(MainListShows(*s, 3)) << s->ScreenText();
  EXPECT_TRUE(s->WaitForRow(25, " 555-1 ")) << s->RowText(25);
  EXPECT_EQ(s->RowText(25).find("Calls"), std::string::npos);
}

TEST(MainList, TaggingMarksEntriesAndTheTagsSurviveTabAndSearch) {
  ScratchDir dir;
  dir.Write("tavlik.lst", ListFileBytes(NumberedRows(4)));
  auto s = StartDialer(dir, 4);
  const auto tagsAre = [&](std::vector<bool> expected) {
    return s->WaitUntil([&] {
      for (int i = 0; i < 4; ++i) {
        if (TaggedRow(*s, kFirstNameRow + i) != expected[static_cast<std::size_t>(i)]) {
          return false;
        }
      }
      return true;
    });
  };

  s->Type(keys::kInsert);  // tags 1, bar to 2
  s->Type("+");            // tags 2, bar to 3
  ASSERT_TRUE(tagsAre({true, true, false, false})) << s->ScreenText();
  EXPECT_TRUE(BarShows(*s, 14, "Name 3"));
  s->Type(keys::kUp);
  s->Type("-");  // untags 2
  ASSERT_TRUE(tagsAre({true, false, false, false})) << s->ScreenText();
  s->Type(keys::kUp);
  s->Type(keys::kUp);
  s->Type(keys::kDelete);  // untags 1
  ASSERT_TRUE(tagsAre({false, false, false, false}));
  s->Type(" ");
  ASSERT_TRUE(tagsAre({true, true, true, true}));
  s->Type(" ");
  ASSERT_TRUE(tagsAre({false, false, false, false}));

  s->Type(keys::kHome);
  s->Type("++");
  ASSERT_TRUE(tagsAre({true, true, false, false}));
  // The list throws away keys typed before it is shown again: wait for it.
  s->Type(keys::kTab);
  ASSERT_TRUE(s->WaitForRow(25, " 555-3 "));
  s->Type(keys::kF5);
  ASSERT_TRUE(s->WaitForRow(20, "Type the letters to search for:"));
  s->TypeText("name 4");
  s->Type(keys::kEnter);
  ASSERT_TRUE(BarShows(*s, 15, "Name 4")) << s->ScreenText();
  EXPECT_TRUE(tagsAre({true, true, false, false}));
}

TEST(MainList, F1AndShiftTabOpenTheMenuOnItsFirstItem) {
  for (const std::string_view key : {keys::kF1, keys::kBackTab}) {
    SCOPED_TRACE(key == keys::kF1 ? "F1" : "Shift-TAB");
    ScratchDir dir;
    dir.Write("tavlik.lst", ListFileBytes(NumberedRows(5)));
    auto s = StartDialer(dir, 5);
    s->Type(keys::kDown);
    s->Type(keys::kDown);
    ASSERT_TRUE(BarShows(*s, 14, "Name 3"));

    // The menu remembers nothing: even after a move it opens on its first item.
    for (int visit = 0; visit < 2; ++visit) {
      s->Type(key);
      ASSERT_TRUE(s->WaitForText(kMenuTitle)) << s->ScreenText();
      ASSERT_TRUE(s->WaitUntil([&] {
        return s->Cell(12, 51).bg == 7 &&
               s->RowText(12).find("Add to The Tavlik's list") != std::string::npos;
      })) << s->ScreenText();
      s->Settle();
      EXPECT_NE(s->RowText(22).find("Make and edit macro(s)"), std::string::npos);
      for (int col = 1; col <= 80; ++col) {
        const ScreenCell cell = s->Cell(25, col);
        ASSERT_EQ(cell.glyph, U'\u2591') << "row 25, column " << col;
        ASSERT_EQ(cell.bg, 7);
      }
      s->Type(keys::kDown);
      ASSERT_TRUE(s->WaitUntil([&] { return s->Cell(13, 51).bg == 7; }));

      // ESC comes back without reading the list: a change on disk stays unseen.
      if (visit == 0) dir.Write("tavlik.lst", ListFileBytes(NumberedRows(2)));
      s->Type(keys::kEsc);
      ASSERT_TRUE(MainListShows(*s, 5)) << s->ScreenText();
      ASSERT_TRUE(BarShows(*s, 14, "Name 3"));
      EXPECT_TRUE(s->WaitForRow(25, " note 3 "));
      EXPECT_EQ(s->RowText(13).find("ENTER=pick"), std::string::npos);
      EXPECT_NE(s->RowText(18).find("Version 2.30"), std::string::npos);
      // A modem has no account: the box's other lines stay blank.
      for (int row = 19; row <= 21; ++row) {
        for (int col = 50; col <= 76; ++col)
          ASSERT_EQ(s->Cell(row, col).glyph, U' ') << "row " << row << ", column " << col;
      }
    }
  }
}

TEST(MainList, LetterSearchMovesTheBarOrBeepsTwice) {
  ScratchDir dir;
  dir.Write("tavlik.lst", ListFileBytes({{"Smith", "", "1", 0},
                                         {"smithers", "", "2", 0},
                                         {"Smyth", "", "3", 0},
                                         {"Zeta", "", "4", 0}}));
  auto s = StartDialer(dir, 4);
  s->Type(keys::kEnd);
  ASSERT_TRUE(BarShows(*s, 15, "Zeta"));

  s->Type(keys::kF5);
  ASSERT_TRUE(s->WaitForRow(20, "  Type the letters to search for:   "));
  // The field on row 21 may come in a later write than the prompt.
  s->Settle();
  EXPECT_EQ(s->Cell(20, 4).bg, 4);
  EXPECT_EQ(s->Cell(21, 4).bg, 4);
  s->TypeText("SMITHE");
  s->Type(keys::kEnter);
  ASSERT_TRUE(BarShows(*s, 13, "smithers")) << s->ScreenText();
  // The prompt and its field are gone again.
  EXPECT_TRUE(s->WaitUntil([&] {
    return s->RowText(20).find("Type the letters") == std::string::npos &&
           s->Cell(21, 4).bg == 1;
  }));

  // No match: two beeps, the bar stays. ESC searches just as ENTER does.
  const int bells = s->BellCount();
  s->Type(keys::kF5);
  ASSERT_TRUE(s->WaitForRow(20, "Type the letters to search for:"));
  s->TypeText("mit");
  s->Type(keys::kEsc);
  EXPECT_EQ(s->BellsAfter(bells, 2), 2);
  EXPECT_TRUE(BarShows(*s, 13, "smithers"));
  EXPECT_EQ(NameOnRow(*s, 12), "Smith");
  EXPECT_EQ(NameOnRow(*s, 14), "Smyth");

  // The field opens with the last text; ENTER at once searches it again,
  // and a first typed letter replaces it.
  s->Type(keys::kF5);
  ASSERT_TRUE(s->WaitForRow(21, "mit"));
  s->TypeText("z");
  s->Type(keys::kEnter);
  ASSERT_TRUE(BarShows(*s, 15, "Zeta")) << s->ScreenText();

  s->Type(keys::kEsc);
  EXPECT_EQ(s->WaitExit(), 0);
}

}  // namespace
}  // namespace tavlik::testing
