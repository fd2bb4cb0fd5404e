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
  EXPECT_EQ(dir.Files(),
            (std::vector<std::string>{"tavlik.cnf", "tavlik.lst", "tavlik.old"}));
  // The first entry highlighted, nothing tagged.
  EXPECT_EQ(s->Cell(12, 5).bg, 7) << s->ScreenText();
  EXPECT_EQ(s->ScreenText().find("\u25BA"), std::string::npos) << s->ScreenText();

  const std::string afterFirst = dir.Read("tavlik.lst");
  SortBy(*s, 5, 3);  // Calls - Descending Order
  EXPECT_EQ(dir.Read("tavlik.lst"), ListFileBytes({smith, smithers, adams}));
  EXPECT_EQ(dir.Read("tavlik.old"), afterFirst);
  EXPECT_EQ(dir.Files(),
            (std::vector<std::string>{"tavlik.cnf", "tavlik.lst", "tavlik.old"}));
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
  EXPECT_EQ(dir.Files(),
            (std::vector<std::string>{"tavlik.cnf", "tavlik.lst", "tavlik.old"}));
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

// Write-protected files beside the sort: a backup that cannot be made is
// not noticed and the list is sorted all the same; a list file that cannot
// be replaced stays as it was. Either way the main list comes back and the
// program goes on; the disk-full box is for a full disk only.
TEST(SortList, WriteProtectedBackupOrListFileLeavesTheMainListRunning) {
  struct Case {
    const char* what;
    const char* protectedFile;
    bool sorted;
  };
  const Case cases[] = {
      {"a write-protected backup", "tavlik.old", true},
      {"a write-protected list file", "tavlik.lst", false},
  };
  const ListRow b{"B", "", "2", 0};
  const ListRow a{"A", "", "1", 0};
  const auto readOnly = std::filesystem::perms::owner_read |
                        std::filesystem::perms::group_read |
                        std::filesystem::perms::others_read;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string original = ListFileBytes({b, a});
    const std::string backup = "an earlier backup\r\n";
    dir.Write("tavlik.lst", original);
    dir.Write("tavlik.old", backup);
    std::filesystem::permissions(dir.path() / c.protectedFile, readOnly);
    auto s = StartDialer(dir, 2);
    SortBy(*s, 0, 2);  // Name - Ascending Order
    EXPECT_EQ(s->ScreenText().find("PROBLEM!"), std::string::npos) << s->ScreenText();
    EXPECT_EQ(NameOnRow(*s, 12), c.sorted ? "A" : "B") << s->ScreenText();
    EXPECT_EQ(dir.Read("tavlik.lst"), c.sorted ? ListFileBytes({a, b}) : original);
    EXPECT_EQ(dir.Read("tavlik.old"), c.sorted ? backup : original);
    EXPECT_EQ(dir.Files(),
              (std::vector<std::string>{"tavlik.cnf", "tavlik.lst", "tavlik.old"}));
    // The program goes on: the list still answers and ESC ends it.
    s->Type(keys::kEsc);
    const int status = s->WaitExit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

}  // namespace
}  // namespace tavlik::testing
