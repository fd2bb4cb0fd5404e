// The screen's colours on terminals of 16 (or more) and of 8 colours. On 8
// colours the bright foregrounds come as bold, which the emulated terminal
// reads back as the bright colour.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "list_screens_helpers.h"

namespace tavlik::testing {
namespace {

// The number in each label is the PC text attribute, bg * 16 + fg. For example, 31 is 1 * 16 + 15,
// so bg 1 and fg 15; 113 is 7 * 16 + 1, so bg 7 and fg 1.
struct Expected {
  const char* what;
  int row, col;
  char32_t glyph;
  int fg, bg;
};

void ExpectCells(const TerminalSession& s, std::initializer_list<Expected> cells) {
  for (const Expected& e : cells) {
    SCOPED_TRACE(e.what);
    const ScreenCell cell = s.Cell(e.row, e.col);
    EXPECT_EQ(cell.glyph, e.glyph);
    EXPECT_EQ(cell.fg, e.fg);
    EXPECT_EQ(cell.bg, e.bg);
    // Blinking is bit 128 of such an attribute, and the numbers used here all stay below it.
    EXPECT_FALSE(cell.blink);
  }
}

// 256 colours (bright foregrounds as colours 8-15) and 8 colours.
const char* const kTerms[] = {"xterm-256color", "xterm"};

// Both terminals must give the same cells. With 8 colours, foreground 14 has to come as 6 in bold,
// since 14 is 6 + 8, and 15 as 7 in bold.
TEST(TerminalColours, ListAndDeleteScreensOnEveryColourDepth) {
  for (const char* term : kTerms) {
    SCOPED_TRACE(term);
    ScratchDir dir;
    dir.Write("tavlik.cnf", DefaultSettingsBytes());
    dir.Write("tavlik.lst", ListFileBytes(NumberedRows(3)));
    SessionOptions options;
    options.dir = dir.path();
    options.term = term;
    TerminalSession s(options);
    ASSERT_TRUE(MainListShows(s, 3)) << s.ScreenText();
    // ColumnOf gives 0 for no match, so the assertion comes before the column is used.
    const int bannerCol = ColumnOf(s, 3, U"\u2588");
    ASSERT_GT(bannerCol, 0) << s.RowText(3);
    // The bar covers the first entry and recolours its first letter, so the hot letter's own
    // colours are read one row lower, on row 13.
    ExpectCells(s, {
                       {"background 127", 1, 1, U'\u2591', 15, 7},
                       {"banner block 127", 3, bannerCol, U'\u2588', 15, 7},
                       {"trade mark 7", 7, 78, U'T', 7, 0},
                       {"window frame 31", 9, 2, U'\u2554', 15, 1},
                       {"window inside 31", 15, 10, U' ', 15, 1},
                       {"bar 113", 12, 4, U'N', 1, 7},
                       {"hot letter 30", 13, 4, U'N', 14, 1},
                       {"info line 31", 25, 2, U'n', 15, 1},
                   });

    // The delete list is a window in 79.
    ASSERT_TRUE(OpenMenuItem(s, "D"));
    ASSERT_TRUE(ShowsSettled(s, [&] {
      return s.RowText(10).find("F10=delete") != std::string::npos;
    })) << s.ScreenText();
    // The same cell was a blank on background 1 in the main list, so only its colour tells the two
    // windows apart.
    ExpectCells(s, {{"delete window 79", 15, 10, U' ', 15, 4}});
  }
}

TEST(TerminalColours, TheProblemBoxLeftBehindOnEveryColourDepth) {
  for (const char* term : kTerms) {
    SCOPED_TRACE(term);
    ScratchDir dir;
    dir.Write("tavlik.cnf", DefaultSettingsBytes());
    const std::string whole = ListFileBytes(NumberedRows(2));
    dir.Write("tavlik.lst", whole.substr(0, whole.find("\r\n") + 2));  // damaged
    SessionOptions options;
    options.dir = dir.path();
    options.term = term;
    TerminalSession s(options);
    const int status = s.WaitExit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    // A lambda, so that the search can return the first matching row at once; 0 means no row had
    // the text.
    const int row = [&] {
      for (int r = 1; r <= 25; ++r)
        if (s.RowText(r).find("PROBLEM!") != std::string::npos) return r;
      return 0;
    }();
    ASSERT_GT(row, 0) << s.ScreenText();
    const int col = ColumnOf(s, row, U"PROBLEM!");
    // The cells are read after the program has exited: the box must survive the end, with plain
    // black around it instead of the shaded background.
    ExpectCells(s, {
                       {"problem text 79", row, col, U'P', 15, 4},
                       {"screen around it 15", 1, 1, U' ', 15, 0},
                   });
  }
}

}  // namespace
}  // namespace tavlik::testing
