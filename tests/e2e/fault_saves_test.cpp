// Saves beside other writers of the same files: imports at once, an editor
// that rewrites the list in place, other users' folders, a kill during an
// in-place rewrite, and lists that are not regular files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "fault_helpers.h"

namespace tavlik::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 1234;
const std::string kMended =
    " The last save of tavlik.lst was cut short; it is finished now.  Press a key. ";

// Twenty imports into one list, all started at once: each adds its entry,
// and the list ends with all twenty and the entry that was there before,
// also when there was no list yet and each import would make it.
TEST(Saves, TwentyImportsAtOnceKeepEveryEntry) {
  for (const bool listThere : {true, false}) {
    SCOPED_TRACE(listThere ? "into a list" : "into no list yet");
    ScratchDir dir;
    if (listThere) dir.Write("tavlik.lst", ListFileBytes({{"Before", "", "1", 0}}));
    constexpr int kImports = 20;
    for (int i = 0; i < kImports; ++i) {
      dir.Write(
          "card" + std::to_string(i) + ".vcf",
          Card("Person " + std::to_string(100 + i), "555" + std::to_string(100 + i)));
    }
    std::vector<Started> runs;
    for (int i = 0; i < kImports; ++i) {
      const std::string tag = std::to_string(i);
      runs.push_back(StartIn(dir, {"--import", "card" + tag + ".vcf"}, tag));
    }
    for (const Started& run : runs) {
      const Finished done = Wait(run);
      EXPECT_EQ(done.status, 0) << done.err;
      EXPECT_EQ(done.out, "tavlik: added 1 entry to tavlik.lst\n") << done.err;
    }
    const std::string list = dir.Read("tavlik.lst");
    const std::vector<std::string> lines = CrlfLines(list);
    ASSERT_EQ(lines.size(), 3u * (kImports + (listThere ? 1 : 0))) << list;
    EXPECT_EQ(lines[0].starts_with("Before"), listThere);
    for (int i = 0; i < kImports; ++i) {
      EXPECT_NE(list.find("Person " + std::to_string(100 + i)), std::string::npos) << i;
    }
    std::vector<std::string> files = dir.Files();
    std::erase_if(files, [](const std::string& f) { return f.ends_with(".vcf"); });
    EXPECT_EQ(files, std::vector<std::string>{"tavlik.lst"});
  }
}

// An editor that writes the file in place: it empties the list, and writes
// its six entries only once the dialer has looked at the emptied file.
TEST(Saves, AnEditorHalfWayThroughARewriteLosesNothing) {
  ScratchDir dir;
  dir.Write("tavlik.cnf", DefaultSettingsBytes());
  dir.Write("tavlik.lst", ListFileBytes(PaddedRows(5)));
  TerminalSession s(DialerOptions(dir));
  ASSERT_TRUE(ListShows(s, 5)) << s.ScreenText();
  ASSERT_TRUE(FillAddForm(s, "From the dialer", "42")) << s.ScreenText();

  std::vector<ListRow> edited;
  for (int i = 1; i <= 6; ++i)
    edited.push_back({"Edited " + std::to_string(i), "", "7", 0});
  const std::string list = (dir.path() / "tavlik.lst").string();
  const int editor = open(list.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(editor, 0);
  const int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(inotify_add_watch(watch, list.c_str(), IN_OPEN), 0);
  s.Type(keys::kF1);
  pollfd ready{watch, POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, 10000), 1) << "the dialer never opened the list";
  const std::string bytes = ListFileBytes(edited);
  ASSERT_EQ(write(editor, bytes.data(), bytes.size()),
            static_cast<ssize_t>(bytes.size()));
  close(editor);
  close(watch);

  std::vector<ListRow> both = edited;
  both.push_back({"From the dialer", "", "42", 0});
  ASSERT_TRUE(s.WaitUntil([&] {
    return ListShows(s, 7, 0s) || RowHas(s, 25, kListChanged);
  })) << s.ScreenText();
  if (RowHas(s, 25, kListChanged)) {
    EXPECT_EQ(dir.Read("tavlik.lst"), bytes);
  } else {
    EXPECT_EQ(dir.Read("tavlik.lst"), ListFileBytes(both));
  }
  s.Settle();
  s.Type(keys::kEsc);
  EXPECT_EQ(ExitCode(s.WaitExit()), 0);
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"tavlik.cnf", "tavlik.lst"}));
}

// Root works in another user's folder: the log it starts and the backup of
// its sort belong to that user, and the backup keeps the list's mode; that
// user's own next call is logged.
TEST(Saves, FilesMadeInAnotherUsersFolderAreThatUsers) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the dialer as another user";
  ScratchDir dir;
  dir.Write("tavlik.cnf", DefaultSettingsBytes());
  dir.Write("tavlik.lst", ListFileBytes({{"Zed", "", "9", 0}, {"Amy", "", "1", 0}}));
  GiveTo(dir.path(), kOtherUser, 0755);
  GiveTo(dir.path() / "tavlik.cnf", kOtherUser, 0644);
  GiveTo(dir.path() / "tavlik.lst", kOtherUser, 0600);
  const auto incomingCall = [](TerminalSession& s) {
    ASSERT_TRUE(PickMenuItem(s, "B")) << s.ScreenText();
    ASSERT_TRUE(s.WaitForRow(19, kTimerHelp)) << s.ScreenText();
    s.Type("q");
    ASSERT_TRUE(s.WaitForRow(2, kFinalNotes)) << s.ScreenText();
    s.Type(keys::kF1);
    ASSERT_TRUE(ListShows(s, 2)) << s.ScreenText();
  };
  {
    TerminalSession s(DialerOptions(dir));  // root
    ASSERT_TRUE(ListShows(s, 2)) << s.ScreenText();
    incomingCall(s);
    s.Settle();
    ASSERT_TRUE(PickMenuItem(s, "S") && s.WaitForText(" ENTER=pick  ESC=exit "));
    s.Type(keys::kEnter);  // Name - Ascending Order
    ASSERT_TRUE(s.WaitUntil([&] { return NameOnRow(s, 12) == "Amy"; })) << s.ScreenText();
    s.Settle();
    s.Type(keys::kEsc);
    EXPECT_EQ(ExitCode(s.WaitExit()), 0);
  }
  for (const char* name : {"tavlik.lst", "tavlik.log", "tavlik.old"}) {
    SCOPED_TRACE(name);
    const struct stat info = StatOf(dir.path() / name);
    EXPECT_EQ(info.st_uid, kOtherUser);
    EXPECT_EQ(info.st_gid, kOtherUser);
  }
  EXPECT_EQ(StatOf(dir.path() / "tavlik.old").st_mode & 07777, 0600u);
  EXPECT_EQ(CrlfLines(dir.Read("tavlik.log")).size(), 3u);

  TerminalSession s(Wrapped(dir, AsUser(kOtherUser)));
  ASSERT_TRUE(ListShows(s, 2)) << s.ScreenText();
  incomingCall(s);
  EXPECT_EQ(CrlfLines(dir.Read("tavlik.log")).size(), 4u) << "the user's call is logged";
  s.Settle();
  s.Type(keys::kEsc);
  EXPECT_EQ(ExitCode(s.WaitExit()), 0);
}

// The list of a folder its user cannot write is rewritten in place. A kill
// (injected by strace as the rewrite cuts the file to its new length) leaves
// it torn; the next start puts the new list back, says so once, and the
// kept copy goes.
TEST(Saves, AKilledInPlaceRewriteIsMendedAtTheNextStart) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the dialer as another user";
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "needs strace";
  ScratchDir dir;
  ScratchDir state;
  GiveTo(state.path(), kOtherUser, 0700);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);  // root's, and takes no new file
  dir.Write("tavlik.cnf", DefaultSettingsBytes());
  const std::vector<ListRow> rows = PaddedRows(5);
  const std::vector<ListRow> fewer(rows.begin() + 1, rows.end());
  dir.Write("tavlik.lst", ListFileBytes(rows));
  GiveTo(dir.path() / "tavlik.lst", kOtherUser, 0644);
  const std::string list = (dir.path() / "tavlik.lst").string();
  const std::vector<std::string> run = AsUserWithState(kOtherUser, state.path());
  const std::vector<std::string> traced = KilledAt("ftruncate", list, run);
  {
    TerminalSession s(Wrapped(dir, traced));
    ASSERT_TRUE(ListShows(s, 5)) << s.ScreenText();
    ASSERT_TRUE(PickMenuItem(s, "D")) << s.ScreenText();
    ASSERT_TRUE(s.WaitForText("F10=delete         ESC=Quit")) << s.ScreenText();
    s.Type(keys::kF10);  // the first entry
    s.WaitExit();
  }
  const std::string torn = dir.Read("tavlik.lst");
  ASSERT_NE(torn, ListFileBytes(rows)) << "the kill came before the rewrite";
  ASSERT_NE(torn, ListFileBytes(fewer)) << "the kill came after the rewrite";
  ASSERT_FALSE(KeptInState(state.path()).empty()) << "no copy kept";

  {
    TerminalSession s(Wrapped(dir, run));
    ASSERT_TRUE(s.WaitForRow(25, kMended)) << s.ScreenText();
    EXPECT_EQ(dir.Read("tavlik.lst"), ListFileBytes(fewer));
    s.Type("x");
    ASSERT_TRUE(ListShows(s, 4)) << s.ScreenText();
    s.Settle();
    s.Type(keys::kEsc);
    EXPECT_EQ(ExitCode(s.WaitExit()), 0);
  }
  EXPECT_EQ(state.Files(), std::vector<std::string>{"tavlik"});
  EXPECT_TRUE(KeptInState(state.path()).empty());
  TerminalSession s(Wrapped(dir, run));  // said once only
  ASSERT_TRUE(ListShows(s, 4)) << s.ScreenText();
  EXPECT_FALSE(RowHas(s, 25, "cut short")) << s.RowText(25);
  s.Type(keys::kEsc);
  EXPECT_EQ(ExitCode(s.WaitExit()), 0);
  EXPECT_EQ(dir.Read("tavlik.lst"), ListFileBytes(fewer));
}

// A list name that is, or links to, something other than a regular file:
// the dialer and the import refuse it with one line and status 1, and the
// thing stays what it was.
TEST(Saves, AListThatIsNoRegularFileIsRefusedAndLeftAsItIs) {
  ScratchDir other;
  ASSERT_EQ(mkfifo((other.path() / "fifo").c_str(), 0644), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(mknod((other.path() / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  }
  fs::create_directory(other.path() / "folder");
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  const std::string sockPath = (other.path() / "sock").string();
  ASSERT_LT(sockPath.size(), sizeof where.sun_path);
  std::snprintf(where.sun_path, sizeof where.sun_path, "%s", sockPath.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
  struct Case {
    const char* target;
    const char* kind;
    fs::file_type type;
  };
  std::vector<Case> cases = {{"fifo", "a FIFO", fs::file_type::fifo},
                             {"folder", "a folder", fs::file_type::directory},
                             {"sock", "a socket", fs::file_type::socket}};
  if (root) cases.push_back({"null", "a device", fs::file_type::character});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    ScratchDir dir;
    dir.Write("tavlik.cnf", DefaultSettingsBytes());
    dir.Write("card.vcf", Card("Ann", "555"));
    fs::create_symlink(other.path() / c.target, dir.path() / "tavlik.lst");
    const std::string line =
        std::string("tavlik: tavlik.lst is ") + c.kind + ", not a list file";
    const Finished dialer = Wait(StartIn(dir, {}, "dialer"));
    EXPECT_EQ(dialer.status, 1);
    EXPECT_EQ(dialer.err, line + "\n");
    const Finished import = Wait(StartIn(dir, {"--import", "card.vcf"}, "import"));
    EXPECT_EQ(import.status, 1);
    EXPECT_EQ(import.err, line + "; nothing was imported\n");
    EXPECT_EQ(fs::status(other.path() / c.target).type(), c.type);
    EXPECT_TRUE(fs::is_symlink(dir.path() / "tavlik.lst"));
    EXPECT_EQ(dir.Files(),
              (std::vector<std::string>{"card.vcf", "tavlik.cnf", "tavlik.lst"}));
  }
  close(sock);
  EXPECT_TRUE(fs::is_empty(other.path() / "folder"));
}

// Two copies on one folder: one saves a new speed on the configure screen,
// then the other, which read the settings before, saves a macro. The file
// keeps both: each save writes only what its screen changed.
TEST(Saves, TwoCopiesSavingSettingsKeepEachOthersChange) {
  ScratchDir dir;
  dir.Write("tavlik.cnf", DefaultSettingsBytes());
  dir.Write("tavlik.lst", ListFileBytes({{"Jo", "", "1", 0}}));
  TerminalSession a(DialerOptions(dir));
  ASSERT_TRUE(ListShows(a, 1)) << a.ScreenText();
  TerminalSession b(DialerOptions(dir));
  ASSERT_TRUE(b.WaitForRow(25, " Another Tavlik has this list open too."))
      << b.ScreenText();
  b.Type("x");
  ASSERT_TRUE(ListShows(b, 1)) << b.ScreenText();

  ASSERT_TRUE(PickMenuItem(a, "C")) << a.ScreenText();
  ASSERT_TRUE(a.WaitUntil([&] { return StartsAt(a, 7, 58, "1200 "); })) << a.ScreenText();
  a.Type(keys::kTab);
  a.Type("9600");
  ASSERT_TRUE(a.WaitUntil([&] { return StartsAt(a, 7, 58, "9600 "); })) << a.ScreenText();
  a.Type(keys::kF1);
  ASSERT_TRUE(ListShows(a, 1)) << a.ScreenText();
  Settings expected = DefaultSettings();
  expected.baudRate = "9600";
  ASSERT_EQ(dir.Read("tavlik.cnf"), SettingsFileBytes(expected));

  ASSERT_TRUE(PickMenuItem(b, "MM")) << b.ScreenText();
  ASSERT_TRUE(b.WaitForRow(2, " Make and Edit Macro(s) ")) << b.ScreenText();
  b.Type("5");
  ASSERT_TRUE(b.WaitUntil([&] { return StartsAt(b, 14, 7, "5 "); })) << b.ScreenText();
  b.Type(keys::kF1);
  ASSERT_TRUE(ListShows(b, 1)) << b.ScreenText();
  expected.macros[0] = "5";
  EXPECT_EQ(dir.Read("tavlik.cnf"), SettingsFileBytes(expected));
  for (TerminalSession* s : {&a, &b}) {
    s->Settle();
    s->Type(keys::kEsc);
    EXPECT_EQ(ExitCode(s->WaitExit()), 0);
  }
}

}  // namespace
}  // namespace tavlik::testing
