// Another user's symbolic links in a folder of theirs that root works in: a
// link to a file of root's is never followed, neither to read nor to write;
// before the screen it is refused in one line with status 1, later it is
// said and the program ends. Links that may be followed still are.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fault_helpers.h"
#include "helper_process.h"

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

const std::string kRootsList = ListFileBytes({{"Root Secret", "", "999", 0}});

// A list of root's, mode 600, in a folder of root's own.
fs::path RootsFile(const ScratchDir& root) {
  root.Write("secret", kRootsList);
  EXPECT_EQ(chmod((root.path() / "secret").c_str(), 0600), 0);
  return root.path() / "secret";
}

// The lists folder given with --dir is reached through links by the same
// rule: nobody's link to root's folder (mode 700, its list mode 600), as the
// folder itself or as a step on the way to it, is refused before anything
// is read or written, in the words of a list's link, with status 1 by the
// dialer and by each transfer. Root's own link, and nobody's link to
// nobody's own folder, are followed.
TEST(StrangersLinks, AListsFolderReachedThroughAStrangersLinkIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give links to another user";
  ScratchDir root;
  root.Write("tavlik.cnf", DefaultSettingsBytes());
  root.Write("tavlik.lst", kRootsList);
  ASSERT_EQ(chmod((root.path() / "tavlik.lst").c_str(), 0600), 0);
  ASSERT_EQ(chmod(root.path().c_str(), 0700), 0);
  ScratchDir dir;
  NobodysFolder(dir);
  ScratchDir nobodys;
  NobodysFolder(nobodys);
  LinkAsNobody(dir, "phones", root.path());
  LinkAsNobody(dir, "up", root.path().parent_path());
  LinkAsNobody(dir, "theirs", nobodys.path());
  fs::create_symlink(root.path(), dir.path() / "roots");
  struct Case {
    fs::path folder;
    std::string link;   // the link refused; "" when the folder is used
    const char* shows;  // what the export prints when it is
  };
  const std::vector<Case> cases = {
      {dir.path() / "phones", (dir.path() / "phones").string(), ""},
      {dir.path() / "up" / root.path().filename(), (dir.path() / "up").string(), ""},
      {dir.path() / "phones/", (dir.path() / "phones").string(), ""},
      {dir.path() / "roots", "", "Root Secret"},
      {dir.path() / "theirs", "", "Jo"},
  };
  ScratchDir elsewhere;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.string());
    const std::string folder = c.folder.string();
    const std::vector<std::vector<std::string>> runs = {
        {"--dir", folder, "--import", (dir.path() / "card.vcf").string()},
        {"--dir", folder, "--export", "csv"}};
    if (c.link.empty()) {
      const Finished exported = Wait(StartIn(elsewhere, runs[1], "export"));
      EXPECT_EQ(exported.status, 0) << exported.err;
      EXPECT_NE(exported.out.find(c.shows), std::string::npos) << exported.out;
      continue;
    }
    const std::string line = "tavlik: " + Refusal(c.link, "a file of root") + "\n";
    const Finished dialer = Wait(StartIn(elsewhere, {"--dir", folder}, "dialer"));
    EXPECT_EQ(dialer.status, 1);
    EXPECT_EQ(dialer.err, line);
    for (const std::vector<std::string>& args : runs) {
      SCOPED_TRACE(args[2]);
      const Finished transfer = Wait(StartIn(elsewhere, args, "transfer"));
      EXPECT_EQ(transfer.status, 1);
      EXPECT_EQ(transfer.err, line);
      EXPECT_EQ(transfer.out, "");
    }
  }
  EXPECT_EQ(root.Read("tavlik.lst"), kRootsList);
  EXPECT_EQ(dir.Read("tavlik.lst"), ListFileBytes({{"Jo", "", "1", 0}}));
}

// The dialer of root's started on dir; false when it refused a link at start
// (status 1) instead of showing the list.
bool StartsOn(std::unique_ptr<TerminalSession>& s, const ScratchDir& dir,
              const ScratchDir& elsewhere,
              std::vector<std::pair<std::string, std::string>> env = {}) {
  SessionOptions options = DialerOptions(elsewhere, {"--dir", dir.path().string()});
  options.env = std::move(env);
  s = std::make_unique<TerminalSession>(options);
  EXPECT_TRUE(s->WaitUntil([&] { return ListShows(*s, 1, 0s) || !s->Running(); }))
      << s->ScreenText();
  if (s->Running()) return true;
  EXPECT_EQ(ExitCode(s->WaitExit()), 1);
  return false;
}

// The size of nobody's own file of the two names nobody keeps swapping.
off_t NobodysFileSize(const ScratchDir& dir) {
  for (const char* name : {"tavlik.log", "lnk.log"}) {
    const int fd = open((dir.path() / name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    const bool theirs = fstat(fd, &info) == 0 && info.st_uid == kNobody;
    close(fd);
    if (theirs) return info.st_size;
  }
  return -1;
}

// After a step that reads or writes the file nobody keeps swapping (done()
// once it has), the main list again (true), or the link said on row 25:
// the program then ends with status 1, or, where the step goes on without
// the file (a call's record), a key brings the main list back. The program
// is ended with ESC from the main list.
bool ListOrLinkSaid(TerminalSession& s, const std::string& name,
                    const std::function<bool()>& done) {
  const std::string said = " " + Refusal(name, "a file of root") + ". ";
  EXPECT_TRUE(s.WaitUntil([&] {
    return (done() && ListShows(s, 1, 0s)) || RowHas(s, 25, said);
  })) << s.ScreenText();
  const bool refused = RowHas(s, 25, said);
  if (refused) {
    s.Type("x");
    EXPECT_TRUE(s.WaitUntil([&] {
      return !s.Running() || (!RowHas(s, 25, said) && ListShows(s, 1, 0s));
    })) << s.ScreenText();
    if (!s.Running()) {
      EXPECT_EQ(ExitCode(s.WaitExit()), 1);
      return false;
    }
  }
  s.Settle();
  s.Type(keys::kEsc);
  EXPECT_EQ(ExitCode(s.WaitExit()), 0);
  return !refused;
}

// nobody swaps their list with their link to a list of root's (mode 600)
// as fast as they can (renameat2 RENAME_EXCHANGE), while root exports the
// list 200 times: each export prints nobody's list, or refuses the link in
// its one line with status 1; none prints root's.
TEST(StrangersLinks, AnExportNeverPrintsAFileALinkSwappedInLeadsTo) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ScratchDir root;
  const fs::path secret = RootsFile(root);
  ScratchDir dir;
  NobodysFolder(dir);
  HelperProcess swapper =
      LinkSwapper(dir.path().string(), "tavlik.lst", "lnk.lst", secret.string(), kNobody);
  ASSERT_EQ(swapper.Ask('s'), 'y');
  ScratchDir elsewhere;
  int printed = 0;
  int refused = 0;
  for (int wave = 0; wave < 25; ++wave) {
    constexpr int kRunsAtOnce = 8;
    std::vector<Started> runs;
    runs.reserve(kRunsAtOnce);
    for (int i = 0; i < kRunsAtOnce; ++i)
      runs.push_back(StartIn(elsewhere, {"--dir", dir.path().string(), "--export", "csv"},
                             "export" + std::to_string(wave * kRunsAtOnce + i)));
    for (const Started& run : runs) {
      const Finished done = Wait(run);
      EXPECT_EQ(done.out.find("Root Secret"), std::string::npos) << "root's file printed";
      if (done.status == 0) {
        EXPECT_NE(done.out.find("Jo"), std::string::npos) << done.out;
        ++printed;
      } else {
        // Refused before the export or as it reads the list: one line.
        EXPECT_EQ(done.status, 1);
        EXPECT_NE(done.err.find(Refusal("tavlik.lst", "a file of root")),
                  std::string::npos)
            << done.err;
        EXPECT_EQ(done.err.find('\n'), done.err.size() - 1) << done.err;
        ++refused;
      }
    }
  }
  EXPECT_GT(printed, 0);
  EXPECT_GT(refused, 0) << "the link was never met";
  EXPECT_EQ(root.Read("secret"), kRootsList);
}

// The same with the log, as root times calls ("Begin call timer", q, F1)
// and views the log in a viewer of its own: each record goes to nobody's
// log, or the link is said and the program ends with status 1; the viewer
// always shows nobody's log under its name. Root's file is never written
// nor shown.
TEST(StrangersLinks, ALogSwappedForALinkIsNeitherWrittenNorShownThrough) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ScratchDir root;
  const fs::path secret = RootsFile(root);
  ScratchDir dir;
  NobodysFolder(dir);
  Settings settings = DefaultSettings();
  settings.fileViewer = "seenview";
  dir.Write("tavlik.cnf", SettingsFileBytes(settings));
  dir.Write("tavlik.log", "nobody's log\r\n");
  GiveTo(dir.path() / "tavlik.log", kNobody, 0644);
  // The viewer adds what it was given to see, and its name, to root's "seen",
  // shows VIEWER-RAN and waits for a line.
  fs::create_directory(root.path() / "bin");
  const std::string seenFile = (root.path() / "seen").string();
  root.Write("bin/seenview", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " + seenFile +
                                 "\ncat \"$1\" >> " + seenFile +
                                 "\necho VIEWER-RAN\nread answer\n");
  ASSERT_EQ(chmod((root.path() / "bin/seenview").c_str(), 0755), 0);
  const std::vector<std::pair<std::string, std::string>> path = {
      {"PATH", (root.path() / "bin").string() + ":" + std::getenv("PATH")}};
  HelperProcess swapper =
      LinkSwapper(dir.path().string(), "tavlik.log", "lnk.log", secret.string(), kNobody);
  ASSERT_EQ(swapper.Ask('s'), 'y');
  ScratchDir elsewhere;
  // Until three calls are logged and the log is seen three times.
  int logged = 0;
  for (int call = 0; call < 40 && logged < 3; ++call) {
    SCOPED_TRACE("call " + std::to_string(call));
    std::unique_ptr<TerminalSession> s;
    if (!StartsOn(s, dir, elsewhere)) continue;
    ASSERT_TRUE(PickMenuItem(*s, "B")) << s->ScreenText();
    ASSERT_TRUE(s->WaitForRow(19, kTimerHelp)) << s->ScreenText();
    s->Type("q");
    ASSERT_TRUE(s->WaitForRow(2, kFinalNotes)) << s->ScreenText();
    const off_t before = NobodysFileSize(dir);
    s->Type(keys::kF1);
    // The record is in, and the list is up again after it.
    const auto appended = [&] {
      return NobodysFileSize(dir) > before && !RowHas(*s, 25, "Saving your log.");
    };
    if (ListOrLinkSaid(*s, "tavlik.log", appended)) ++logged;
  }
  int viewed = 0;
  for (int view = 0; view < 40 && viewed < 3; ++view) {
    SCOPED_TRACE("view " + std::to_string(view));
    std::unique_ptr<TerminalSession> s;
    if (!StartsOn(s, dir, elsewhere, path)) continue;
    ASSERT_TRUE(PickMenuItem(*s, "V")) << s->ScreenText();
    bool ran = false;
    const auto shown = [&] {
      if (RowHas(*s, 1, "VIEWER-RAN")) {
        ran = true;
        s->Type(keys::kEnter);
      }
      return ran && !RowHas(*s, 1, "VIEWER-RAN");
    };
    if (ListOrLinkSaid(*s, "tavlik.log", shown)) ++viewed;
  }
  EXPECT_EQ(logged, 3);
  EXPECT_EQ(viewed, 3);
  EXPECT_EQ(root.Read("secret"), kRootsList);
  const std::string seen = root.Read("seen");
  EXPECT_EQ(seen.find("Root Secret"), std::string::npos) << "root's file shown";
  EXPECT_EQ(seen.find("./tavlik.log\nnobody's log\r\n"), 0u) << seen;
}

}  // namespace
}  // namespace tavlik::testing
