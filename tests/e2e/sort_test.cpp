// The list sort, driven on the real program.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <filesystem>

#include "list_screens_helpers.h"

namespace tavlik::testing {
namespace {

constexpr std::string_view kSortTitle = " Sort telephone list ";

bool SortWindowShows(TerminalSession& s) {
  return ShowsSettled(s, [&] {
    return s.RowText(15).find(kSortTitle) != std::string::npos &&
           s.RowText(21).find("Calls - Descending Order") != std::string::npos &&
           s.RowText(22).find(" ENTER=pick  ESC=exit ") != std::string::npos;
  });
}

// Sorts by the order `downs` rows below the first and waits for the main list.
void SortBy(TerminalSession& s, int downs, int count) {
  ASSERT_TRUE(OpenMenuItem(s, "S"));
  ASSERT_TRUE(SortWindowShows(s)) << s.ScreenText();
  s.Type(Repeat(keys::kDown, downs));
  s.Type(keys::kEnter);
  ASSERT_TRUE(MainListShows(s, count, kSortTitle)) << s.ScreenText();
}

TEST(SortList, SortedFileReplacesTheListAndTheBackupHoldsItAsItWas) {
  ScratchDir dir;
  const ListRow smithers{"smithers", "n1", "555-2", 3};
  const ListRow adams{"Adams", "n2", "(212) 555", 0};
  const ListRow smith{"Smith", "n3", "1-800", 32767};
  const std::string original = ListFileBytes({smithers, adams, smith});
  dir.Write("tavlik.lst", original);
  dir.Write("tavlik.old", "an earlier backup\r\n");
  auto s = StartDialer(dir, 3);
  s->Type("+");  // tags smithers, the bar moves on
  s->Type(keys::kDown);

  SortBy(*s, 0, 3);  // Name - Ascending Order
  EXPECT_EQ(dir.Read("tavlik.lst"), ListFileBytes({adams, smith, smithers}));
  EXPECT_EQ(dir.Read("tavlik.old"), original);
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"tavlik.cnf", "tavlik.lst", "tavlik.old"}));
  // The first entry highlighted, nothing tagged.
  EXPECT_EQ(s->Cell(12, 5).bg, 7) << s->ScreenText();
  EXPECT_EQ(s->ScreenText().find("\u25BA"), std::string::npos) << s->ScreenText();

  const std::string afterFirst = dir.Read("tavlik.lst");
  SortBy(*s, 5, 3);  // Calls - Descending Order
  EXPECT_EQ(dir.Read("tavlik.lst"), ListFileBytes({smith, smithers, adams}));
  EXPECT_EQ(dir.Read("tavlik.old"), afterFirst);
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"tavlik.cnf", "tavlik.lst", "tavlik.old"}));
}

TEST(SortList, EscDuringThePassesLeavesListAndBackupUntouched) {
  ScratchDir dir;
  std::vector<ListRow> rows = NumberedRows(300);
  std::reverse(rows.begin(), rows.end());
  const std::string original = ListFileBytes(rows);
  dir.Write("tavlik.lst", original);
  dir.Write("tavlik.old", "an earlier backup\r\n");
  auto s = StartDialer(dir, 300);
  ASSERT_TRUE(OpenMenuItem(*s, "S"));
  ASSERT_TRUE(SortWindowShows(*s));

  // ENTER picks the order and the ESC behind it is read by the first pass.
  s->Type(std::string(keys::kEnter) + std::string(keys::kEsc));
  ASSERT_TRUE(MainListShows(*s, 300, kSortTitle)) << s->ScreenText();
  EXPECT_EQ(dir.Read("tavlik.lst"), original);
  EXPECT_EQ(dir.Read("tavlik.old"), "an earlier backup\r\n");
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"tavlik.cnf", "tavlik.lst", "tavlik.old"}));
}

TEST(SortList, TheSampleListGetsAFileButNoBackup) {
  ScratchDir dir;
  auto s = StartDialer(dir, 1);
  SortBy(*s, 2, 1);  // Number - Ascending Order
  const std::vector<std::string> lines = CrlfLines(dir.Read("tavlik.lst"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::string("Tavlik Sample Entry").append(17, ' ') + " 0");
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"tavlik.cnf", "tavlik.lst"}));
}

TEST(SortList, EscInThePickWindowChangesNothing) {
  ScratchDir dir;
  const std::string original = ListFileBytes({{"B", "", "2", 0}, {"A", "", "1", 0}});
  dir.Write("tavlik.lst", original);
  auto s = StartDialer(dir, 2);
  ASSERT_TRUE(OpenMenuItem(*s, "S"));
  ASSERT_TRUE(SortWindowShows(*s));
  s->Type(keys::kEsc);
  ASSERT_TRUE(MainListShows(*s, 2, kSortTitle));
  EXPECT_EQ(dir.Read("tavlik.lst"), original);
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"tavlik.cnf", "tavlik.lst"}));
}

TEST(SortList, AListFileThatCannotBeReplacedEndsWithTheDiskFullBoxAfterAKey) {
  ScratchDir dir;
  const std::string original = ListFileBytes({{"B", "", "2", 0}, {"A", "", "1", 0}});
  dir.Write("tavlik.lst", original);
  std::filesystem::permissions(dir.path() / "tavlik.lst", std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::group_read);
  auto s = StartDialer(dir, 2);
  ASSERT_TRUE(OpenMenuItem(*s, "S"));
  ASSERT_TRUE(SortWindowShows(*s));
  s->Type(keys::kEnter);
  ASSERT_TRUE(s->WaitForText("PROBLEM!  Your disk is full.")) << s->ScreenText();
  EXPECT_TRUE(s->Running());  // the box waits for a key
  s->Type("x");
  const int status = s->WaitExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(dir.Read("tavlik.lst"), original);
}

}  // namespace
}  // namespace tavlik::testing
