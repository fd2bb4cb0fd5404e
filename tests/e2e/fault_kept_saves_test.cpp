// What an in-place rewrite keeps under the state folder, beside later
// changes and other users: a file changed after a cut-short save is left as
// it is and the save kept aside, and a record that is not the user's alone
// is never used.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/kept_rewrite.h"
#include "fault_helpers.h"

namespace tavlik::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 1234;
constexpr std::string_view kMendedSettings =
    " The last save of tavlik.cnf was cut short; it is finished now.  Press a key. ";

std::string RealPath(const fs::path& path) {
  char real[PATH_MAX];
  return ::realpath(path.c_str(), real) != nullptr ? real : path.string();
}

// The other user deletes the first of rows in dir, a folder of root's that
// takes no new file from them, so the list is rewritten in place; strace
// kills the dialer as the rewrite cuts the file to its new length. True
// when the kill left the file torn and the record kept.
bool KillAnInPlaceDelete(const ScratchDir& dir, const ScratchDir& state) {
  const std::string list = (dir.path() / "tavlik.lst").string();
  TerminalSession s(Wrapped(
      dir, KilledAt("ftruncate", list, AsUserWithState(kOtherUser, state.path()))));
  if (!ListShows(s, 5) || !PickMenuItem(s, "D") ||
      !s.WaitForText("F10=delete         ESC=Quit"))
    return false;
  s.Type(keys::kF10);
  s.WaitExit();
  return !KeptInState(state.path()).empty();
}

// After a kill during an in-place rewrite, the file changes again: root
// imports two entries, or a line is appended by hand. The next start leaves
// the file as that change left it, keeps the save it did not finish under
// the state folder, says once on row 25 where, and drops the record.
TEST(KeptSaves, AChangeAfterACutShortSaveIsLeftAndTheSaveKeptAside) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the dialer as another user";
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "needs strace";
  const std::vector<ListRow> rows = PaddedRows(5);
  const std::vector<ListRow> fewer(rows.begin() + 1, rows.end());
  struct Case {
    const char* what;
    std::function<void(const ScratchDir&)> change;
    int entries;  // what the list shows afterwards
  };
  const std::vector<Case> cases = {
      {"root imports two entries",
       [](const ScratchDir& dir) {
         dir.Write("two.vcf",
                   Card("Ann Import", "555-7001") + Card("Bo Import", "555-7002"));
         const Finished import = Wait(StartIn(dir, {"--import", "two.vcf"}, "import"));
         EXPECT_EQ(import.out, "tavlik: added 2 entries to tavlik.lst\n") << import.err;
         fs::remove(dir.path() / "two.vcf");
       },
       7},
      {"a line appended by hand",
       [](const ScratchDir& dir) {
         dir.Write("tavlik.lst", dir.Read("tavlik.lst") +
                                     ListFileBytes({{"By Hand", "", "555-7003", 0}}));
       },
       6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    ScratchDir state;
    GiveTo(state.path(), kOtherUser, 0700);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    dir.Write("tavlik.cnf", DefaultSettingsBytes());
    dir.Write("tavlik.lst", ListFileBytes(rows));
    GiveTo(dir.path() / "tavlik.lst", kOtherUser, 0644);
    ASSERT_TRUE(KillAnInPlaceDelete(dir, state)) << "no torn file and record";
    const std::string torn = dir.Read("tavlik.lst");
    ASSERT_NE(torn, ListFileBytes(rows));
    ASSERT_NE(torn, ListFileBytes(fewer));

    c.change(dir);
    const std::string changed = dir.Read("tavlik.lst");
    ASSERT_NE(changed, torn);
    {
      TerminalSession s(Wrapped(dir, AsUserWithState(kOtherUser, state.path())));
      const std::string folder = (state.path() / "tavlik").string();
      ASSERT_TRUE(
          s.WaitForRow(25, " Unfinished save of tavlik.lst kept in " + folder + " "))
          << s.ScreenText();
      s.Type("x");
      ASSERT_TRUE(ListShows(s, c.entries)) << s.ScreenText();
      s.Type(keys::kEsc);
      EXPECT_EQ(ExitCode(s.WaitExit()), 0);
    }
    EXPECT_EQ(dir.Read("tavlik.lst"), changed);
    const std::vector<std::string> kept = KeptInState(state.path());
    ASSERT_EQ(kept, std::vector<std::string>{"tavlik.lst.unfinished"});
    EXPECT_EQ(FileText(state.path() / "tavlik" / kept.front()), ListFileBytes(fewer));

    TerminalSession s(
        Wrapped(dir, AsUserWithState(kOtherUser, state.path())));  // said once only
    ASSERT_TRUE(ListShows(s, c.entries)) << s.ScreenText();
    EXPECT_FALSE(RowHas(s, 25, "Unfinished")) << s.RowText(25);
    s.Type(keys::kEsc);
    EXPECT_EQ(ExitCode(s.WaitExit()), 0);
    EXPECT_EQ(dir.Read("tavlik.lst"), changed);
  }
}

// A record that would turn root's settings (in root's folder, mode 700) into
// another user's choice of viewer: made to look like a cut-short save. From
// a state folder of another user's, or one others may write, or as another
// user's file in root's own folder, it is not used, the settings stay and
// row 25 says so once; as root's own record it is used (the rule is what
// keeps the others out).
TEST(KeptSaves, ARecordThatIsNotTheUsersAloneIsNotUsed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  struct Case {
    const char* what;
    uid_t folderOwner;
    mode_t folderMode;
    uid_t recordOwner;
    bool used;
  };
  for (const Case& c :
       {Case{"another user's folder", kOtherUser, 0700, kOtherUser, false},
        Case{"a folder others may write", 0, 0777, 0, false},
        Case{"another user's record", 0, 0700, kOtherUser, false},
        Case{"root's own record", 0, 0700, 0, true}}) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0700), 0);
    const std::string settings = DefaultSettingsBytes();
    dir.Write("tavlik.cnf", settings);
    dir.Write("tavlik.lst", ListFileBytes({{"Jo", "", "1", 0}}));
    std::string chosen = settings;
    chosen.replace(chosen.find("TYPE"), 4, "EVIL");
    // As if the rewrite had got as far as the first character only.
    std::string old = settings;
    old[0] = 'Z';
    const std::string path = RealPath(dir.path() / "tavlik.cnf");
    ScratchDir state;
    const fs::path folder = state.path() / "tavlik";
    fs::create_directory(folder);
    const fs::path record = folder / KeptRecordName(path);
    std::ofstream(record, std::ios::binary) << KeptRewriteHead(path, old) << chosen;
    GiveTo(record, c.recordOwner, 0600);
    GiveTo(folder, c.folderOwner, c.folderMode);

    SessionOptions options = DialerOptions(dir);
    options.env.emplace_back("XDG_STATE_HOME", state.path().string());
    {
      TerminalSession s(options);
      const std::string notice =
          " Not used: a kept save in " + folder.string() + ", not yours alone. ";
      ASSERT_TRUE(s.WaitForRow(25, c.used ? std::string(kMendedSettings) : notice))
          << s.ScreenText();
      s.Type("x");
      ASSERT_TRUE(ListShows(s, 1)) << s.ScreenText();
      s.Type(keys::kEsc);
      EXPECT_EQ(ExitCode(s.WaitExit()), 0);
    }
    EXPECT_EQ(dir.Read("tavlik.cnf"), c.used ? chosen : settings);
    EXPECT_EQ(fs::exists(record), !c.used);
    if (c.used) continue;
    TerminalSession s(options);  // said once a run: the next run says it again
    ASSERT_TRUE(s.WaitForRow(25, " Not used: ")) << s.ScreenText();
    s.Type("x");
    ASSERT_TRUE(ListShows(s, 1)) << s.ScreenText();
    s.Settle(300ms);
    EXPECT_FALSE(RowHas(s, 25, "Not used")) << s.RowText(25);
    s.Type(keys::kEsc);
    EXPECT_EQ(ExitCode(s.WaitExit()), 0);
    EXPECT_EQ(dir.Read("tavlik.cnf"), settings);
  }
}

// Another user's state folder that keeps nothing of the user's files (as
// sudo -E leaves XDG_STATE_HOME) is not used either, and there is nothing to
// say of it.
TEST(KeptSaves, AnotherUsersStateFolderWithNoRecordOfOursIsPassedInSilence) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  ScratchDir dir;
  dir.Write("tavlik.cnf", DefaultSettingsBytes());
  dir.Write("tavlik.lst", ListFileBytes({{"Jo", "", "1", 0}}));
  ScratchDir state;
  fs::create_directory(state.path() / "tavlik");
  GiveTo(state.path() / "tavlik", kOtherUser, 0700);
  SessionOptions options = DialerOptions(dir);
  options.env.emplace_back("XDG_STATE_HOME", state.path().string());
  TerminalSession s(options);
  ASSERT_TRUE(ListShows(s, 1)) << s.ScreenText();
  s.Settle(300ms);
  EXPECT_FALSE(RowHas(s, 25, "Not used")) << s.RowText(25);
  s.Type(keys::kEsc);
  EXPECT_EQ(ExitCode(s.WaitExit()), 0);
}

// An import that rewrites the list in place keeps no copy in a state folder
// that is not its user's alone: it says so in one line on standard error,
// and the import is done all the same.
TEST(KeptSaves, AnImportSaysItKeptNoCopyInAFolderNotItsUsersAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the import as another user";
  ScratchDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);  // root's: no new file for the user
  dir.Write("tavlik.lst", ListFileBytes({{"Jo", "", "1", 0}}));
  GiveTo(dir.path() / "tavlik.lst", kOtherUser, 0644);
  dir.Write("card.vcf", Card("Ann", "555-0101"));
  ScratchDir state;
  ASSERT_EQ(chmod(state.path().c_str(), 0755), 0);
  fs::create_directory(state.path() / "tavlik");  // root's, mode 755
  const ino_t inode = StatOf(dir.path() / "tavlik.lst").st_ino;

  const Finished import = Wait(StartIn(dir, {"--import", "card.vcf"}, "import",
                                       AsUserWithState(kOtherUser, state.path())));
  EXPECT_EQ(import.status, 0) << import.err;
  EXPECT_EQ(import.out, "tavlik: added 1 entry to tavlik.lst\n");
  EXPECT_EQ(import.err, "tavlik: not used: " + (state.path() / "tavlik").string() +
                            ", not yours alone\n");
  EXPECT_EQ(dir.Read("tavlik.lst"),
            ListFileBytes({{"Jo", "", "1", 0}, {"Ann", "", "555-0101", 0}}));
  EXPECT_EQ(StatOf(dir.path() / "tavlik.lst").st_ino, inode) << "not rewritten in place";
  EXPECT_TRUE(fs::is_empty(state.path() / "tavlik"));
}

}  // namespace
}  // namespace tavlik::testing
