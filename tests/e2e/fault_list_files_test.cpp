// The list file as other programs and other users leave it: a list that
// cannot be read, a list that is a link into another folder, a list that
// belongs to another user or lies in a folder the dialer may not write, and
// two dialers on one list. Nothing typed or written elsewhere is lost.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fault_helpers.h"

namespace tavlik::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 1234;
const std::string kFilesProblem = "PROBLEM!  You are either in the wrong";
const std::string kShared =
    " Another Tavlik has this list open too.  Press a key to continue. ";

// The dialer (dialer) in dir, run by program with args before its own.
SessionOptions Wrapped(const ScratchDir& dir, std::string program,
                       std::vector<std::string> args,
                       const char* dialer = TAVLIK_BINARY) {
  SessionOptions options;
  options.dir = dir.path();
  options.program = std::move(program);
  options.args = std::move(args);
  options.args.push_back(dialer);
  return options;
}

// The dialer run as another user, who may enter dir.
SessionOptions AsOtherUser(const ScratchDir& dir) {
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read |
                                  fs::perms::others_exec);
  const std::string id = std::to_string(kOtherUser);
  return Wrapped(dir, "/usr/bin/setpriv",
                 {"--reuid=" + id, "--regid=" + id, "--clear-groups"});
}

bool AddEntry(TerminalSession& s, const std::string& name, const std::string& number) {
  if (!FillAddForm(s, name, number)) return false;
  s.Type(keys::kF1);
  return true;
}

// Edits the first entry: its name gets text in front.
bool EditFirst(TerminalSession& s, const std::string& name, const std::string& front) {
  if (!PickMenuItem(s, "E") || !s.WaitForRow(11, " Edit an entry ")) return false;
  if (!s.WaitForRow(15, name)) return false;
  s.TypeText(front);
  if (!s.WaitForRow(15, front + name)) return false;
  s.Type(keys::kF1);
  return true;
}

// A sanitized build checks that its runtime is loaded first; a preloaded
// library comes before it.
std::string AsanOptionsBesidePreload() {
  const char* given = std::getenv("ASAN_OPTIONS");
  std::string options = given != nullptr ? given : "";
  return "ASAN_OPTIONS=" + options + (options.empty() ? "" : ":") +
         "verify_asan_link_order=0";
}

void EndsWithEsc(TerminalSession& s) {
  s.Type(keys::kEsc);
  EXPECT_EQ(ExitCode(s.WaitExit()), 0);
}

// A list that is there but cannot be read ends in the files problem box
// and is never taken for a missing list: no sample list, nothing written.
TEST(ListFiles, AListThatCannotBeReadIsAFailureNotTheSampleList) {
  struct Case {
    const char* what;
    const char* error;
    int after;  // bytes read before the failure
  };
  const std::vector<ListRow> rows = PaddedRows(3);
  const int firstEntry = static_cast<int>(ListFileBytes({rows[0]}).size());
  const Case cases[] = {
      {"an I/O error at once", "EIO", 0},
      {"an I/O error after the first entry", "EIO", firstEntry + 10},
      {"no memory while reading", "ENOMEM", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.Write("tavlik.cnf", DefaultSettingsBytes());
    dir.Write("tavlik.lst", ListFileBytes(rows));
    TerminalSession s(Wrapped(
        dir, "/usr/bin/env",
        {std::string("LD_PRELOAD=") + FAIL_READ_LIBRARY, AsanOptionsBesidePreload(),
         "TAVLIK_FAIL_READ=tavlik.lst", std::string("TAVLIK_FAIL_READ_ERRNO=") + c.error,
         "TAVLIK_FAIL_READ_AFTER=" + std::to_string(c.after)},
        // The preloaded read() reaches only a program on libc's shared library.
        TAVLIK_SHARED_BINARY));
    ASSERT_TRUE(s.WaitForText(kFilesProblem)) << s.ScreenText();
    EXPECT_EQ(ExitCode(s.WaitExit()), 0);
    EXPECT_EQ(s.ScreenText().find("Sample Entry"), std::string::npos) << s.ScreenText();
    EXPECT_EQ(dir.Read("tavlik.lst"), ListFileBytes(rows));
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"tavlik.cnf", "tavlik.lst"}));
  }
}

// The list is a link to a list in another folder: saves and the sort keep
// the link and change the list it leads to; nothing is left in either folder.
TEST(ListFiles, ALinkToAListElsewhereStaysALinkAndItsListGetsTheSaves) {
  ScratchDir dir;
  ScratchDir elsewhere;
  const std::vector<ListRow> rows = {{"Zed", "", "9", 0}, {"Amy", "", "1", 2}};
  elsewhere.Write("shared.lst", ListFileBytes(rows));
  dir.Write("tavlik.cnf", DefaultSettingsBytes());
  fs::create_symlink(elsewhere.path() / "shared.lst", dir.path() / "tavlik.lst");

  TerminalSession s(DialerOptions(dir));
  ASSERT_TRUE(ListShows(s, 2)) << s.ScreenText();
  ASSERT_TRUE(AddEntry(s, "Bob", "555")) << s.ScreenText();
  ASSERT_TRUE(ListShows(s, 3)) << s.ScreenText();
  std::vector<ListRow> now = rows;
  now.push_back({"Bob", "", "555", 0});
  EXPECT_EQ(elsewhere.Read("shared.lst"), ListFileBytes(now));

  s.Settle();
  ASSERT_TRUE(PickMenuItem(s, "S") && s.WaitForText(" ENTER=pick  ESC=exit "));
  s.Type(keys::kEnter);  // Name - Ascending Order
  ASSERT_TRUE(s.WaitUntil([&] { return NameOnRow(s, 12) == "Amy"; })) << s.ScreenText();
  EXPECT_EQ(elsewhere.Read("shared.lst"), ListFileBytes({now[1], now[2], now[0]}));
  EXPECT_EQ(dir.Read("tavlik.old"), ListFileBytes(now));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "tavlik.lst"));
  EXPECT_EQ(dir.Files(),
            (std::vector<std::string>{"tavlik.cnf", "tavlik.lst", "tavlik.old"}));
  EXPECT_EQ(elsewhere.Files(), std::vector<std::string>{"shared.lst"});
  EndsWithEsc(s);
}

// Root saves another user's list: the list keeps its owner and mode, so
// that user's next save still works.
TEST(ListFiles, AnotherUsersListKeepsItsOwnerAndModeWhenRootSavesIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  ScratchDir dir;
  dir.Write("tavlik.cnf", DefaultSettingsBytes());
  dir.Write("tavlik.lst", ListFileBytes(PaddedRows(2)));
  const std::string list = (dir.path() / "tavlik.lst").string();
  ASSERT_EQ(chown(list.c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(chmod(list.c_str(), 0640), 0);
  {
    TerminalSession s(DialerOptions(dir));
    ASSERT_TRUE(ListShows(s, 2)) << s.ScreenText();
    ASSERT_TRUE(AddEntry(s, "By root", "1")) << s.ScreenText();
    ASSERT_TRUE(ListShows(s, 3)) << s.ScreenText();
    EndsWithEsc(s);
  }
  struct stat info {};
  ASSERT_EQ(stat(list.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kOtherUser);
  EXPECT_EQ(info.st_gid, kOtherUser);
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  // The user's own next save goes through.
  ASSERT_EQ(chown((dir.path() / "tavlik.cnf").c_str(), kOtherUser, kOtherUser), 0);
  TerminalSession s(AsOtherUser(dir));
  ASSERT_TRUE(ListShows(s, 3)) << s.ScreenText();
  ASSERT_TRUE(AddEntry(s, "By the owner", "2")) << s.ScreenText();
  ASSERT_TRUE(ListShows(s, 4)) << s.ScreenText();
  EXPECT_EQ(s.ScreenText().find("PROBLEM!"), std::string::npos) << s.ScreenText();
  EndsWithEsc(s);
  std::vector<ListRow> rows = PaddedRows(2);
  rows.push_back({"By root", "", "1", 0});
  rows.push_back({"By the owner", "", "2", 0});
  EXPECT_EQ(dir.Read("tavlik.lst"), ListFileBytes(rows));
}

// A folder the user may not write in, holding a list the user may write:
// saves and the sort rewrite the list in place.
TEST(ListFiles, AListInAFolderThatTakesNoNewFileIsRewrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the dialer as another user";
  ScratchDir dir;
  dir.Write("tavlik.cnf", DefaultSettingsBytes());
  dir.Write("tavlik.lst", ListFileBytes({{"Zed", "", "9", 0}, {"Amy", "", "1", 0}}));
  const std::string list = (dir.path() / "tavlik.lst").string();
  ASSERT_EQ(chown(list.c_str(), kOtherUser, kOtherUser), 0);
  TerminalSession s(AsOtherUser(dir));  // the folder stays root's, 0755
  ASSERT_TRUE(ListShows(s, 2)) << s.ScreenText();
  ASSERT_TRUE(AddEntry(s, "Bob", "5")) << s.ScreenText();
  ASSERT_TRUE(ListShows(s, 3)) << s.ScreenText();
  EXPECT_EQ(
      dir.Read("tavlik.lst"),
      ListFileBytes({{"Zed", "", "9", 0}, {"Amy", "", "1", 0}, {"Bob", "", "5", 0}}));

  s.Settle();
  ASSERT_TRUE(PickMenuItem(s, "S") && s.WaitForText(" ENTER=pick  ESC=exit "));
  s.Type(keys::kEnter);  // the backup cannot be made there: not noticed
  ASSERT_TRUE(s.WaitUntil([&] { return NameOnRow(s, 12) == "Amy"; })) << s.ScreenText();
  EXPECT_EQ(
      dir.Read("tavlik.lst"),
      ListFileBytes({{"Amy", "", "1", 0}, {"Bob", "", "5", 0}, {"Zed", "", "9", 0}}));
  EXPECT_EQ(s.ScreenText().find("PROBLEM!"), std::string::npos) << s.ScreenText();
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"tavlik.cnf", "tavlik.lst"}));
  EndsWithEsc(s);
}

// Two dialers on one list, and an editor beside them: the second is told at
// start; every add is kept; an edit of an entry the other changed is not
// saved, said on row 25 with two beeps, and the list then shown as it is.
TEST(ListFiles, TwoDialersAndAnEditorOnOneListLoseNothing) {
  ScratchDir dir;
  dir.Write("tavlik.cnf", DefaultSettingsBytes());
  dir.Write("tavlik.lst", ListFileBytes({{"Ann", "", "1", 0}}));
  TerminalSession a(DialerOptions(dir));
  ASSERT_TRUE(ListShows(a, 1)) << a.ScreenText();
  EXPECT_EQ(a.ScreenText().find("Another Tavlik"), std::string::npos);
  TerminalSession b(DialerOptions(dir));
  ASSERT_TRUE(b.WaitForRow(25, kShared)) << b.ScreenText();
  b.Type("x");
  ASSERT_TRUE(ListShows(b, 1)) << b.ScreenText();

  ASSERT_TRUE(AddEntry(a, "From A", "2")) << a.ScreenText();
  ASSERT_TRUE(ListShows(a, 2)) << a.ScreenText();
  // An editor appends an entry while both run.
  dir.Write("tavlik.lst",
            dir.Read("tavlik.lst") + ListFileBytes({{"Typed", "", "3", 0}}));
  ASSERT_TRUE(AddEntry(b, "From B", "4")) << b.ScreenText();
  ASSERT_TRUE(ListShows(b, 4)) << b.ScreenText();
  const std::vector<ListRow> four = {{"Ann", "", "1", 0},
                                     {"From A", "", "2", 0},
                                     {"Typed", "", "3", 0},
                                     {"From B", "", "4", 0}};
  EXPECT_EQ(dir.Read("tavlik.lst"), ListFileBytes(four));

  // A renames Ann; B, still showing the old list, edits Ann too.
  a.Settle();
  ASSERT_TRUE(EditFirst(a, "Ann", "A-")) << a.ScreenText();
  ASSERT_TRUE(a.WaitUntil([&] { return NameOnRow(a, 12) == "A-Ann"; })) << a.ScreenText();
  std::vector<ListRow> renamed = four;
  renamed[0].name = "A-Ann";
  EXPECT_EQ(dir.Read("tavlik.lst"), ListFileBytes(renamed));
  b.Settle();
  // Counted before the edit: the beeps may be read before EditFirst returns.
  const int bells = b.BellCount();
  ASSERT_TRUE(EditFirst(b, "Ann", "B-")) << b.ScreenText();
  ASSERT_TRUE(b.WaitForRow(25, kListChanged)) << b.ScreenText();
  EXPECT_EQ(b.BellsAfter(bells, 2), 2);
  EXPECT_TRUE(b.RowText(25).starts_with(kListChanged)) << b.RowText(25);
  EXPECT_EQ(dir.Read("tavlik.lst"), ListFileBytes(renamed));
  b.Settle();
  EXPECT_TRUE(b.Running());
  b.Type("x");
  ASSERT_TRUE(b.WaitUntil([&] { return NameOnRow(b, 12) == "A-Ann"; })) << b.ScreenText();
  ASSERT_TRUE(ListShows(b, 4)) << b.ScreenText();

  EndsWithEsc(a);
  EndsWithEsc(b);
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"tavlik.cnf", "tavlik.lst"}));
}

}  // namespace
}  // namespace tavlik::testing
