// The delete screen, driven on the real program.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>

#include "list_screens_helpers.h"

namespace tavlik::testing {
namespace {

constexpr std::string_view kDeleteTitle = "F10=delete         ESC=Quit";

bool DeleteScreenShows(TerminalSession& s, int count) {
  return ShowsSettled(s, [&] {
    return s.RowText(10).find(kDeleteTitle) != std::string::npos &&
           s.RowText(22).find(TotalText(count)) != std::string::npos;
  });
}

// The row of the delete list whose cells are in the bar colour (red on grey).
int BarRow(TerminalSession& s) {
  for (int row = 12; row <= 21; ++row) {
    const ScreenCell c = s.Cell(row, 10);
    if (c.bg == 7 && c.fg == 4) return row;
  }
  return 0;
}

TEST(DeleteEntry, DeletingTheSecondOfThreeKeepsTheOthersAndTheirCalls) {
  ScratchDir dir;
  const std::vector<ListRow> rows = {
      {"Adams", "first", "111", 4},
      {"Baker", "second", "222", 5},
      {"Carter", "third", "333", 6},
  };
  dir.Write("tavlik.lst", ListFileBytes(rows));
  auto s = StartDialer(dir, 3);

  // Tags made on the main list are dropped even when the screen is left
  // at once.
  s->Type("+");
  ASSERT_TRUE(s->WaitForText("\u25BA"));
  ASSERT_TRUE(OpenMenuItem(*s, "D"));
  ASSERT_TRUE(DeleteScreenShows(*s, 3)) << s->ScreenText();
  s->Type(keys::kEsc);
  ASSERT_TRUE(MainListShows(*s, 3));
  s->Settle();
  EXPECT_EQ(s->ScreenText().find("\u25BA"), std::string::npos) << s->ScreenText();

  ASSERT_TRUE(OpenMenuItem(*s, "D"));
  ASSERT_TRUE(DeleteScreenShows(*s, 3)) << s->ScreenText();
  EXPECT_NE(s->RowText(11).find(" F5=narrow search "), std::string::npos);
  EXPECT_EQ(s->Cell(15, 10).bg, 4);  // the red window below the names
  EXPECT_EQ(BarRow(*s), 12);
  s->Type(keys::kEnter);  // ENTER does nothing here
  s->Type(keys::kDown);
  s->Type(keys::kF10);
  ASSERT_TRUE(DeleteScreenShows(*s, 2)) << s->ScreenText();
  EXPECT_EQ(dir.Read("tavlik.lst"), ListFileBytes({rows[0], rows[2]}));
  EXPECT_EQ(CrlfLines(dir.Read("tavlik.lst")).size(), 6u);
  EXPECT_NE(s->RowText(13).find("Carter"), std::string::npos);
  EXPECT_EQ(BarRow(*s), 13);  // on the entry that followed the deleted one

  // F10 on the last entry leaves the bar on the new last one.
  s->Type(keys::kF10);
  ASSERT_TRUE(DeleteScreenShows(*s, 1)) << s->ScreenText();
  EXPECT_EQ(dir.Read("tavlik.lst"), ListFileBytes({rows[0]}));
  EXPECT_EQ(BarRow(*s), 12);

  s->Type(keys::kEsc);
  ASSERT_TRUE(MainListShows(*s, 1)) << s->ScreenText();
}

TEST(DeleteEntry, DeletingTheOnlyEntryShowsTheMessageThenTheSampleList) {
  ScratchDir dir;
  dir.Write("tavlik.lst", ListFileBytes({{"Only", "one", "123", 2}}));
  auto s = StartDialer(dir, 1);
  ASSERT_TRUE(OpenMenuItem(*s, "D"));
  ASSERT_TRUE(DeleteScreenShows(*s, 1));

  const int bells = s->BellCount();
  s->Type(keys::kF10);
  ASSERT_TRUE(s->WaitForRow(18, "Press a key to continue.")) << s->ScreenText();
  s->Settle();
  EXPECT_NE(s->RowText(14).find("You must keep at least one"), std::string::npos);
  EXPECT_NE(s->RowText(16).find("entry in the list at all times."), std::string::npos);
  EXPECT_NE(s->RowText(22).find(TotalText(0)), std::string::npos);
  EXPECT_EQ(s->BellsAfter(bells, 2), 2);
  EXPECT_TRUE(dir.Exists("tavlik.lst"));
  EXPECT_EQ(dir.Read("tavlik.lst"), "");

  s->Type(" ");
  ASSERT_TRUE(MainListShows(*s, 1)) << s->ScreenText();
  EXPECT_NE(s->RowText(12).find("Tavlik Sample Entry"), std::string::npos);
  EXPECT_EQ(s->ScreenText().find("Only"), std::string::npos);
  EXPECT_EQ(dir.Read("tavlik.lst"), "");  // the sample list is not saved
}

TEST(DeleteEntry, NarrowSearchMovesTheBarToTheEntryToDelete) {
  ScratchDir dir;
  const std::vector<ListRow> rows = {
      {"Adams", "", "111", 0}, {"Baker", "", "222", 0}, {"Carter", "", "333", 0}};
  dir.Write("tavlik.lst", ListFileBytes(rows));
  auto s = StartDialer(dir, 3);
  ASSERT_TRUE(OpenMenuItem(*s, "D"));
  ASSERT_TRUE(DeleteScreenShows(*s, 3));

  s->Type(keys::kF5);
  ASSERT_TRUE(s->WaitForRow(20, "Type the letters to search for:")) << s->ScreenText();
  s->TypeText("car");
  s->Type(keys::kEnter);
  ASSERT_TRUE(s->WaitUntil([&] { return BarRow(*s) == 14; })) << s->ScreenText();
  s->Type(keys::kUp);
  ASSERT_TRUE(s->WaitUntil([&] { return BarRow(*s) == 13; }));

  // Letters that match nothing: two beeps, and the bar goes to the main
  // list's highlighted entry (Carter, found by the first search).
  const int bells = s->BellCount();
  s->Type(keys::kF5);
  s->TypeText("zz");
  s->Type(keys::kEnter);
  ASSERT_EQ(s->BellsAfter(bells, 2), 2);
  ASSERT_TRUE(s->WaitUntil([&] { return BarRow(*s) == 14; })) << s->ScreenText();

  s->Type(keys::kF10);
  ASSERT_TRUE(DeleteScreenShows(*s, 2)) << s->ScreenText();
  EXPECT_EQ(dir.Read("tavlik.lst"), ListFileBytes({rows[0], rows[1]}));
}

// A double click of the left button at a screen position, as xterm reports
// it in SGR mouse mode.
std::string DoubleClick(int row, int col) {
  const std::string at = std::to_string(col) + ";" + std::to_string(row);
  const std::string click = "\x1b[<0;" + at + "M\x1b[<0;" + at + "m";
  return click + click;
}

TEST(DeleteEntry, TheBarKeepsItsRowInAScrolledListAndADoubleClickDeletes) {
  ScratchDir dir;
  std::vector<ListRow> rows = NumberedRows(15);
  dir.Write("tavlik.lst", ListFileBytes(rows));
  auto s = StartDialer(dir, 15);
  ASSERT_TRUE(OpenMenuItem(*s, "D"));
  ASSERT_TRUE(DeleteScreenShows(*s, 15));

  // The bar on Name 12, the bottom row of a list scrolled by two.
  s->Type(Repeat(keys::kDown, 11));
  ASSERT_TRUE(s->WaitUntil([&] { return BarRow(*s) == 21; })) << s->ScreenText();
  s->Type(keys::kF10);
  ASSERT_TRUE(DeleteScreenShows(*s, 14)) << s->ScreenText();
  EXPECT_EQ(BarRow(*s), 21) << s->ScreenText();
  EXPECT_NE(s->RowText(21).find("Name 13 "), std::string::npos) << s->ScreenText();
  EXPECT_NE(s->RowText(12).find("Name 3 "), std::string::npos) << s->ScreenText();
  rows.erase(rows.begin() + 11);
  EXPECT_EQ(dir.Read("tavlik.lst"), ListFileBytes(rows));

  // A double click on the title line is no pick; on a name it deletes that
  // entry, wherever the bar stood.
  s->Type(DoubleClick(10, 20));
  s->Type(DoubleClick(12, 10));
  ASSERT_TRUE(DeleteScreenShows(*s, 13)) << s->ScreenText();
  rows.erase(rows.begin() + 2);
  EXPECT_EQ(dir.Read("tavlik.lst"), ListFileBytes(rows));
}

TEST(DeleteEntry, AListFileThatCannotBeRewrittenEndsWithTheFilesProblemBox) {
  ScratchDir dir;
  const std::string original = ListFileBytes(NumberedRows(2));
  dir.Write("tavlik.lst", original);
  std::filesystem::permissions(
      dir.path() / "tavlik.lst",
      std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  auto s = StartDialer(dir, 2);
  ASSERT_TRUE(OpenMenuItem(*s, "D"));
  ASSERT_TRUE(DeleteScreenShows(*s, 2));
  s->Type(keys::kF10);
  ASSERT_TRUE(s->WaitForText("PROBLEM!  You are either in the wrong")) << s->ScreenText();
  const int status = s->WaitExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(dir.Read("tavlik.lst"), original);
}

}  // namespace
}  // namespace tavlik::testing
