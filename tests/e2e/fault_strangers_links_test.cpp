// Another user's symbolic links in a folder of theirs that root works in: a
// link to a file of root's is never followed, neither to read nor to write;
// before the screen it is refused in one line with status 1, later it is
// said and the program ends. Links that may be followed still are.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fault_helpers.h"

namespace tavlik::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
const std::string kSecret = "root's own, mode 600\r\n";

// A folder of nobody's (mode 755) with settings and a list, both nobody's.
void NobodysFolder(const ScratchDir& dir) {
  dir.Write("tavlik.cnf", DefaultSettingsBytes());
  dir.Write("tavlik.lst", ListFileBytes({{"Jo", "", "1", 0}}));
  dir.Write("card.vcf", Card("Ann", "555-0101"));
  for (const char* name : {"tavlik.cnf", "tavlik.lst", "card.vcf"})
    GiveTo(dir.path() / name, kNobody, 0644);
  GiveTo(dir.path(), kNobody, 0755);
}

// name in dir becomes nobody's link to target.
void LinkAsNobody(const ScratchDir& dir, const std::string& name,
                  const fs::path& target) {
  const fs::path link = dir.path() / name;
  const fs::path fresh = dir.path() / (".new-" + name);
  fs::create_symlink(target, fresh);
  GiveTo(fresh, kNobody, 0);
  fs::rename(fresh, link);
}

std::string Refusal(const std::string& name, const std::string& leadsTo) {
  return name + " is a symbolic link of nobody to " + leadsTo + "; it is not followed";
}

// Root runs --dir on nobody's folder, where the list, the settings or the
// log is nobody's link to a file of root's (mode 600), or to one not there
// yet: the dialer and each transfer that would read or write through it
// refuse with one line and status 1, and the file stays as it was.
TEST(StrangersLinks, AreRefusedBeforeTheScreenAndByTheTransfers) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give links to another user";
  ScratchDir root;
  root.Write("secret", kSecret);
  ASSERT_EQ(chmod((root.path() / "secret").c_str(), 0600), 0);
  const fs::path secret = root.path() / "secret";
  struct Case {
    const char* name;
    fs::path target;
    const char* leadsTo;
    std::vector<std::vector<std::string>> transfers;  // that use the file
  };
  const std::vector<Case> cases = {
      {"tavlik.lst",
       secret,
       "a file of root",
       {{"--import", "card.vcf"}, {"--export", "vcf"}}},
      {"tavlik.cnf", secret, "a file of root", {}},
      {"tavlik.log", secret, "a file of root", {{"--export-log", "csv"}}},
      {"tavlik.lst",
       root.path() / "not-yet",
       "a file not there yet",
       {{"--import", "card.vcf"}}},
  };
  ScratchDir elsewhere;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " to " + c.leadsTo);
    ScratchDir dir;
    NobodysFolder(dir);
    LinkAsNobody(dir, c.name, c.target);
    const std::string line = "tavlik: " + Refusal(c.name, c.leadsTo);
    const Finished dialer =
        Wait(StartIn(elsewhere, {"--dir", dir.path().string()}, "dialer"));
    EXPECT_EQ(dialer.status, 1);
    EXPECT_EQ(dialer.err, line + "\n");
    for (std::vector<std::string> args : c.transfers) {
      SCOPED_TRACE(args.front());
      const bool import = args.front() == "--import";
      if (import) args.back() = (dir.path() / args.back()).string();
      args.insert(args.begin(), {"--dir", dir.path().string()});
      const Finished transfer = Wait(StartIn(elsewhere, args, "transfer"));
      EXPECT_EQ(transfer.status, 1);
      EXPECT_NE(transfer.err.find(Refusal(c.name, c.leadsTo)), std::string::npos)
          << transfer.err;
      EXPECT_EQ(transfer.out, "");
      EXPECT_EQ(transfer.err.find('\n'), transfer.err.size() - 1) << "one line";
      EXPECT_EQ(transfer.err.ends_with("; nothing was imported\n"), import)
          << transfer.err;
    }
    EXPECT_EQ(root.Read("secret"), kSecret);
    EXPECT_FALSE(root.Exists("not-yet"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / c.name));
  }
}

// Links that may be followed are: nobody's link to nobody's own file, and
// root's link to root's file, in nobody's folder.
TEST(StrangersLinks, LinksOfTheUserRootOrTheFilesOwnerAreFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give links to another user";
  ScratchDir dir;
  NobodysFolder(dir);
  fs::rename(dir.path() / "tavlik.lst", dir.path() / "real.lst");
  LinkAsNobody(dir, "tavlik.lst", "real.lst");
  ScratchDir root;
  root.Write("tavlik.log", "");
  fs::create_symlink(root.path() / "tavlik.log", dir.path() / "tavlik.log");
  ScratchDir elsewhere;
  TerminalSession s(DialerOptions(elsewhere, {"--dir", dir.path().string()}));
  ASSERT_TRUE(ListShows(s, 1)) << s.ScreenText();
  ASSERT_TRUE(FillAddForm(s, "Bo", "2")) << s.ScreenText();
  s.Type(keys::kF1);
  ASSERT_TRUE(ListShows(s, 2)) << s.ScreenText();
  s.Type(keys::kEsc);
  EXPECT_EQ(ExitCode(s.WaitExit()), 0);
  EXPECT_EQ(dir.Read("real.lst"),
            ListFileBytes({{"Jo", "", "1", 0}, {"Bo", "", "2", 0}}));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "tavlik.lst"));
}

// While root's dialer runs in nobody's folder, nobody puts a link to a file
// of root's in place of the list, or of the log: root's next save, or the
// log's viewing, says so on row 25 without following it, and the program
// ends with status 1. The file stays as it was.
TEST(StrangersLinks, ALinkMetLaterIsSaidAndNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give links to another user";
  struct Case {
    const char* name;
    std::function<void(TerminalSession&)> meet;
  };
  const std::vector<Case> cases = {
      {"tavlik.lst",
       [](TerminalSession& s) {
         ASSERT_TRUE(FillAddForm(s, "Bo", "2")) << s.ScreenText();
         s.Type(keys::kF1);
       }},
      {"tavlik.log", [](TerminalSession& s) { ASSERT_TRUE(PickMenuItem(s, "V")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir root;
    root.Write("secret", kSecret);
    ASSERT_EQ(chmod((root.path() / "secret").c_str(), 0600), 0);
    ScratchDir dir;
    NobodysFolder(dir);
    dir.Write("tavlik.log", "");
    ScratchDir elsewhere;
    TerminalSession s(DialerOptions(elsewhere, {"--dir", dir.path().string()}));
    ASSERT_TRUE(ListShows(s, 1)) << s.ScreenText();
    LinkAsNobody(dir, c.name, root.path() / "secret");
    c.meet(s);
    ASSERT_TRUE(s.WaitForRow(25, " " + Refusal(c.name, "a file of root") + ". "))
        << s.ScreenText();
    EXPECT_EQ(ExitCode(s.WaitExit()), 1);
    EXPECT_EQ(root.Read("secret"), kSecret);
    EXPECT_EQ(s.Output().find("root's own"), std::string::npos) << "the file was shown";
  }
}

}  // namespace
}  // namespace tavlik::testing
