// Loading and creating lists, driven on the real program.
#include <gtest/gtest.h>

#include <cstdio>

#include "list_screens_helpers.h"

namespace tavlik::testing {
namespace {

// Drives loading and creating lists from the options menu, reading the outcome from the screen,
// the beeps and the files in a scratch directory. Each test starts the dialer there, opens a
// window through the menu, waits until it has settled, types keys and waits for the main list. The
// lists are given different entry counts where possible, so the total on the main list tells which
// one is loaded. Passing a window's title to MainListShows also makes it wait until that window is
// gone.
constexpr std::string_view kLoadTitle = "\u2550\u2561 ENTER=pick   ESC=back \u255E\u2550";

// The window's bottom frame stays on row 22 and its top moves up with the number of files, so
// topRow is 21 minus the names shown: 18 for three, 9 for twelve.
bool LoadWindowShows(TerminalSession& s, int topRow) {
  return ShowsSettled(
      s, [&] { return s.RowText(topRow).find(kLoadTitle) != std::string::npos; });
}

// Three names and two frame lines take rows 18 to 22. The names on disk differ in case, but the
// window shows them in capitals and in alphabetical order.
TEST(LoadList, ThreeFilesMakeAWindowOfFiveRowsEndingOnRow22) {
  ScratchDir dir;
  dir.Write("alpha.lst", ListFileBytes(NumberedRows(2)));
  dir.Write("beta.lst", ListFileBytes(NumberedRows(3)));
  dir.Write("Gamma.LST", ListFileBytes(NumberedRows(1)));
  auto s = StartDialer(dir, 1);  // no tavlik.lst: the sample list

  ASSERT_TRUE(OpenMenuItem(*s, "L"));
  ASSERT_TRUE(LoadWindowShows(*s, 18)) << s->ScreenText();
  EXPECT_NE(s->RowText(19).find("ALPHA.LST"), std::string::npos);
  EXPECT_NE(s->RowText(20).find("BETA.LST"), std::string::npos);
  EXPECT_NE(s->RowText(21).find("GAMMA.LST"), std::string::npos);
  EXPECT_EQ(s->Cell(22, 60).glyph, U'\u2550');  // the bottom frame line
  EXPECT_EQ(s->Cell(17, 60).glyph, U'\u2591');  // background above the window
  // The bar opens on ALPHA.LST, so one Down reaches BETA.LST. Its three entries tell it from
  // ALPHA's two and GAMMA's one.
  s->Type(keys::kDown);
  s->Type(keys::kEnter);
  ASSERT_TRUE(MainListShows(*s, 3, kLoadTitle)) << s->ScreenText();

  // ESC keeps the list that is loaded now.
  ASSERT_TRUE(OpenMenuItem(*s, "L"));
  ASSERT_TRUE(LoadWindowShows(*s, 18));
  s->Type(keys::kEsc);
  ASSERT_TRUE(MainListShows(*s, 3, kLoadTitle)) << s->ScreenText();
}

// With tavlik.lst there are 21 names for twelve rows, 10 to 21, so the window has to scroll.
TEST(LoadList, TwentyFilesShowTwelveAtATimeWithScrollArrows) {
  ScratchDir dir;
  for (int i = 1; i <= 20; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "list%02d.lst", i);
    // Only list20 gets four entries; tavlik.lst has two and the others one. A total of 4 at the
    // end therefore proves that list20 was loaded.
    dir.Write(name, ListFileBytes(NumberedRows(i == 20 ? 4 : 1)));
  }
  dir.Write("tavlik.lst", ListFileBytes(NumberedRows(2)));
  auto s = StartDialer(dir, 2);
  // Moves the main list's bar off the first entry, so that the last checks can show that loading a
  // list puts it back there.
  s->Type(keys::kDown);

  ASSERT_TRUE(OpenMenuItem(*s, "L"));
  ASSERT_TRUE(LoadWindowShows(*s, 9)) << s->ScreenText();
  EXPECT_NE(s->RowText(10).find("LIST01.LST"), std::string::npos);
  EXPECT_NE(s->RowText(21).find("LIST12.LST"), std::string::npos);
  EXPECT_EQ(s->ScreenText().find("LIST13.LST"), std::string::npos);
  EXPECT_EQ(s->Cell(22, 60).glyph, U'\u2550');
  // Scroll arrows stand in the window's right frame column.
  bool arrows = false;
  // Any glyph in column 77 other than the double frame line or a blank counts as an arrow; the
  // test does not fix its shape or row.
  for (int row = 10; row <= 21; ++row) {
    const char32_t g = s->Cell(row, 77).glyph;
    arrows = arrows || (g != U'\u2551' && g != U' ');
  }
  EXPECT_TRUE(arrows) << s->ScreenText();

  s->Type(keys::kEnd);  // TAVLIK.LST, the last name
  s->Type(keys::kUp);
  ASSERT_TRUE(s->WaitForText("LIST20.LST")) << s->ScreenText();
  s->Type(keys::kEnter);
  ASSERT_TRUE(MainListShows(*s, 4, kLoadTitle)) << s->ScreenText();
  EXPECT_EQ(s->Cell(12, 5).bg, 7);  // the first entry highlighted
  EXPECT_EQ(s->Cell(13, 5).bg, 1);
}

// The one entry shown is the sample list, which has no file, so there is nothing to pick and no
// window to leave with ESC.
TEST(LoadList, NoListFileBeepsTwiceAndKeepsTheList) {
  ScratchDir dir;
  auto s = StartDialer(dir, 1);
  const int bells = s->BellCount();
  ASSERT_TRUE(OpenMenuItem(*s, "L"));
  EXPECT_EQ(s->BellsAfter(bells, 2), 2);
  ASSERT_TRUE(MainListShows(*s, 1));
}

// The create window with the name field at row 14, column 59.
constexpr std::string_view kCreateTitle = " Create a list ";

// The text on row 13 tells this window from the question about an existing name, which puts its
// own words on that row.
bool CreateWindowShows(TerminalSession& s) {
  return ShowsSettled(s, [&] {
    return s.RowText(9).find(kCreateTitle) != std::string::npos &&
           s.RowText(13).find("(.LST).  Then press ENTER.") != std::string::npos;
  });
}

// A failed ASSERT returns only from this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE
// to stop the test as well.
void OpenCreate(TerminalSession& s) {
  ASSERT_TRUE(OpenMenuItem(s, "CC"));  // Configure, then Create
  ASSERT_TRUE(CreateWindowShows(s)) << s.ScreenText();
}

// Each test starts with a two-entry tavlik.lst loaded. After ENTER or ESC on the create screen, a
// total of 1 means a new list was made and 2 that the old one is still loaded.
class CreateList : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("tavlik.lst", current_);
    // This also writes tavlik.cnf, which is why the tests expect two files in the directory.
    session_ = StartDialer(dir_, 2);
  }
  TerminalSession& s() { return *session_; }

  // Members are destroyed in reverse order, so the session goes before the directory it runs in.
  ScratchDir dir_;
  const std::string current_ = ListFileBytes(NumberedRows(2));
  std::unique_ptr<TerminalSession> session_;
};

TEST_F(CreateList, ANewNameInSmallLettersIsUsedInCapitalsAndMakesNoFile) {
  ASSERT_NO_FATAL_FAILURE(OpenCreate(s()));
  s().TypeText("work");
  ASSERT_TRUE(s().WaitForRow(14, "WORK")) << s().ScreenText();
  EXPECT_EQ(s().Cell(14, 59).bg, 1);
  s().Type(keys::kEnter);
  ASSERT_TRUE(MainListShows(s(), 1, kCreateTitle)) << s().ScreenText();
  EXPECT_EQ(dir_.Files(), (std::vector<std::string>{"tavlik.cnf", "tavlik.lst"}));
  EXPECT_EQ(dir_.Read("tavlik.lst"), current_);
}

// N turns down a different name, so the old list is given up: home.lst is deleted at once, before
// the new list is saved.
TEST_F(CreateList, AnExistingNameAnsweredNDeletesItsListButKeepsItsLog) {
  dir_.Write("home.lst", ListFileBytes(NumberedRows(5)));
  dir_.Write("home.log", "the log\r\n");
  ASSERT_NO_FATAL_FAILURE(OpenCreate(s()));
  s().TypeText("home.txt");  // the extension is dropped
  ASSERT_TRUE(s().WaitForRow(14, "HOME.TXT"));
  const int bells = s().BellCount();
  s().Type(keys::kEnter);

  ASSERT_TRUE(ShowsSettled(s(), [&] {
    return s().RowText(14).find("try a different name?") != std::string::npos;
  })) << s().ScreenText();
  EXPECT_NE(s().RowText(12).find("HOME.LST already"), std::string::npos);
  EXPECT_NE(s().RowText(10).find("CAUTION!"), std::string::npos);
  EXPECT_NE(s().RowText(11).find("\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"),
            std::string::npos);
  EXPECT_NE(s().RowText(13).find("exists.  Do you want to"), std::string::npos);
  // ColumnOf compares cells. An offset found in RowText would count bytes, and glyphs beyond ASCII
  // take several in UTF-8.
  const int cautionCol = ColumnOf(s(), 10, U"CAUTION!");
  ASSERT_GT(cautionCol, 0);
  EXPECT_TRUE(s().Cell(10, cautionCol).blink);
  EXPECT_EQ(s().Cell(10, cautionCol).fg, 0);
  EXPECT_EQ(s().Cell(14, 73).glyph, U'Y');
  // The three beeps sound one by one, while the question is already shown.
  EXPECT_EQ(s().BellsAfter(bells, 3), 3);
  for (const double gap : s().BellGaps(bells)) EXPECT_GE(gap, 0.2);
  EXPECT_NE(s().ScreenAtBell(bells + 2).find("try a different name?"), std::string::npos);

  s().TypeText("n");
  s().Type(keys::kEnter);
  ASSERT_TRUE(MainListShows(s(), 1, kCreateTitle)) << s().ScreenText();
  EXPECT_FALSE(dir_.Exists("home.lst"));
  EXPECT_EQ(dir_.Read("home.log"), "the log\r\n");
  EXPECT_EQ(dir_.Read("tavlik.lst"), current_);

  // The new list HOME gets its file at the first save.
  ASSERT_TRUE(OpenMenuItem(s(), ""));
  // No keys were typed in the menu, so ENTER picked its first item, the add screen.
  ASSERT_TRUE(s().WaitForRow(11, " Add to The Tavlik's list "));
  s().TypeText("First");
  s().Type(keys::kTab);
  s().Type(keys::kTab);
  s().TypeText("1");
  s().Type(keys::kF1);
  ASSERT_TRUE(MainListShows(s(), 2, kCreateTitle)) << s().ScreenText();
  EXPECT_EQ(CrlfLines(dir_.Read("home.lst")).size(), 6u);
  EXPECT_EQ(dir_.Read("tavlik.lst"), current_);
}

// Y asks for a different name, so the create window returns with an empty field and home.lst must
// stay byte for byte the same.
TEST_F(CreateList, AnExistingNameAnsweredYThenEscBringsThePreviousListBack) {
  const std::string home = ListFileBytes(NumberedRows(5));
  dir_.Write("home.lst", home);
  ASSERT_NO_FATAL_FAILURE(OpenCreate(s()));
  s().TypeText("HOME");
  s().Type(keys::kEnter);
  ASSERT_TRUE(s().WaitForRow(12, "HOME.LST already")) << s().ScreenText();
  s().Type(keys::kEnter);  // the answer field holds "Y"
  ASSERT_TRUE(CreateWindowShows(s())) << s().ScreenText();
  EXPECT_EQ(s().RowText(14).find("HOME"), std::string::npos);  // an empty field again
  s().Type(keys::kEsc);
  ASSERT_TRUE(MainListShows(s(), 2, kCreateTitle)) << s().ScreenText();
  EXPECT_EQ(dir_.Read("home.lst"), home);
}

// With the extension dropped, ".home" leaves no name at all. Unlike a wildcard, this closes the
// create screen, and the two-entry list stays loaded.
TEST_F(CreateList, ALeadingFullStopBeepsTwiceAndAbandons) {
  ASSERT_NO_FATAL_FAILURE(OpenCreate(s()));
  s().TypeText(".home");
  // Counted after the typing, so that only beeps that follow ENTER are expected.
  const int bells = s().BellCount();
  s().Type(keys::kEnter);
  ASSERT_TRUE(MainListShows(s(), 2, kCreateTitle)) << s().ScreenText();
  EXPECT_EQ(s().BellsAfter(bells, 2), 2);
  EXPECT_EQ(dir_.Files(), (std::vector<std::string>{"tavlik.cnf", "tavlik.lst"}));
}

TEST_F(CreateList, WildcardsAndSlashesBeepTwiceAndStayInTheField) {
  ASSERT_NO_FATAL_FAILURE(OpenCreate(s()));
  for (const std::string name : {"A*B", "C?D", "E/F"}) {
    s().TypeText(name);  // the first character replaces the name shown
    ASSERT_TRUE(s().WaitForRow(14, name));
    const int bells = s().BellCount();
    s().Type(keys::kEnter);
    ASSERT_EQ(s().BellsAfter(bells, 2), 2) << name;
    EXPECT_NE(s().RowText(14).find(name), std::string::npos) << s().ScreenText();
    EXPECT_TRUE(CreateWindowShows(s()));
  }
  s().Type(keys::kEsc);
  ASSERT_TRUE(MainListShows(s(), 2, kCreateTitle)) << s().ScreenText();
  EXPECT_EQ(dir_.Files(), (std::vector<std::string>{"tavlik.cnf", "tavlik.lst"}));
}

// A name with a letter beyond ASCII is one name everywhere: made on the
// create screen, found again by the command line and shown and loaded by
// the load window, always the same UTF-8 file.
TEST_F(CreateList, ANameBeyondAsciiIsTheSameFileOnEveryScreen) {
  ASSERT_NO_FATAL_FAILURE(OpenCreate(s()));
  s().TypeText("n\u00E9");
  ASSERT_TRUE(s().WaitForRow(14, "N\u00E9")) << s().ScreenText();
  s().Type(keys::kEnter);
  ASSERT_TRUE(MainListShows(s(), 1, kCreateTitle)) << s().ScreenText();
  ASSERT_TRUE(OpenMenuItem(s(), ""));
  ASSERT_TRUE(s().WaitForRow(11, " Add to The Tavlik's list "));
  s().TypeText("First");
  s().Type(keys::kTab);
  s().Type(keys::kTab);
  s().TypeText("1");
  s().Type(keys::kF1);
  ASSERT_TRUE(MainListShows(s(), 2, kCreateTitle)) << s().ScreenText();
  EXPECT_EQ(dir_.Files(),
            (std::vector<std::string>{"n\u00E9.lst", "tavlik.cnf", "tavlik.lst"}));
  s().Type(keys::kEsc);
  // Waits for this dialer to end before another starts in the same directory.
  ASSERT_NE(s().WaitExit(), -1);

  // The command line finds it.
  auto named = StartDialer(dir_, 2, {"n\u00E9"});
  // Both lists now hold two entries, so the total cannot tell them apart; the entry "First" is
  // only in the new one.
  EXPECT_NE(named->ScreenText().find("First"), std::string::npos) << named->ScreenText();
  named->Type(keys::kEsc);
  ASSERT_NE(named->WaitExit(), -1);

  // The load window shows its name as it is, first of the two, and loads it.
  auto loading = StartDialer(dir_, 2);
  // Makes sure that tavlik.lst is loaded first, so that "First" can appear later only through the
  // load window.
  ASSERT_EQ(loading->ScreenText().find("First"), std::string::npos);
  ASSERT_TRUE(OpenMenuItem(*loading, "L"));
  ASSERT_TRUE(loading->WaitForText("N\u00E9.LST")) << loading->ScreenText();
  loading->Type(keys::kEnter);
  ASSERT_TRUE(MainListShows(*loading, 2, kLoadTitle)) << loading->ScreenText();
  EXPECT_NE(loading->ScreenText().find("First"), std::string::npos)
      << loading->ScreenText();
}

// "abcdefgé" is eight characters but nine bytes in UTF-8. A cut after eight bytes would split the
// last letter and miss the file; a cut after eight characters drops just "xyz" and finds its three
// entries.
TEST(ListNames, TheCommandLineCutsAtEightCharactersNeverInsideOne) {
  ScratchDir dir;
  dir.Write("abcdefg\u00E9.lst", ListFileBytes(NumberedRows(3)));
  auto s = StartDialer(dir, 3, {"abcdefg\u00E9xyz"});
  EXPECT_EQ(s->ScreenText().find("PROBLEM!"), std::string::npos);
}

}  // namespace
}  // namespace tavlik::testing
