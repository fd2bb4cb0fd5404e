// The save lock beside other users and programs: another user's locks hold
// up no save, two users' saves beside a reader follow one another, a save
// that waits for another saver says so and gives up in words, no lock is
// held while a message waits for a key, and a program that keeps opening
// the list for writing ends no dialer and no import.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "fault_helpers.h"
#include "helper_process.h"

namespace tavlik::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr std::string_view kWaiting =
    " Waiting for another program to finish saving tavlik.lst... ";
constexpr std::string_view kHeldUp =
    " tavlik.lst was not saved: another program kept it locked for 30 seconds. ";

bool AddEntry(TerminalSession& s, const std::string& name, const std::string& number) {
  if (!FillAddForm(s, name, number)) return false;
  s.Type(keys::kF1);
  return true;
}

// Every lock a user who can read the folder and the list may take on them:
// flock on both, an open-file-description read lock over the whole folder
// (where the mark of a second dialer once was), and a POSIX and an
// open-file-description read lock on the whole list; taken by a child
// process of that user, afresh on the list as it then is each time it is
// asked.
class LocksOfAnotherUser {
 public:
  LocksOfAnotherUser(uid_t uid, const fs::path& dir)
      : child_([this, dir](char) { return Lock(dir) ? 'y' : 'n'; }, uid) {}

  // True once all the locks are held on the list now there.
  bool Relock() { return child_.Ask('l') == 'y'; }

 private:
  bool Lock(const fs::path& dir) {
    for (const int fd : {folder_, list_}) {
      if (fd >= 0) close(fd);
    }
    folder_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    list_ = open((dir / "tavlik.lst").c_str(), O_RDONLY);
    struct flock shared {};
    shared.l_type = F_RDLCK;
    shared.l_whence = SEEK_SET;
    struct flock ofd = shared;
    return folder_ >= 0 && list_ >= 0 && flock(folder_, LOCK_EX | LOCK_NB) == 0 &&
           fcntl(folder_, F_OFD_SETLK, &ofd) == 0 &&
           flock(list_, LOCK_EX | LOCK_NB) == 0 && fcntl(list_, F_SETLK, &shared) == 0 &&
           fcntl(list_, F_OFD_SETLK, &ofd) == 0;
  }

  int folder_ = -1;  // the child's
  int list_ = -1;
  HelperProcess child_;
};

// An import of card.vcf in dir saves at once, with no word of a wait, and
// the list then holds rows.
void ImportSavesAtOnce(const ScratchDir& dir, const std::vector<ListRow>& rows) {
  const Finished import = Wait(StartIn(dir, {"--import", "card.vcf"}, "import"));
  EXPECT_EQ(import.status, 0) << import.err;
  EXPECT_EQ(import.err, "");
  EXPECT_EQ(dir.Read("tavlik.lst"), ListFileBytes(rows));
}

// The write lock of another saver on the list as it now is, until closed.
int LockAsASaver(const fs::path& list) {
  const int fd = open(list.c_str(), O_WRONLY | O_CLOEXEC);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fd < 0 || fcntl(fd, F_OFD_SETLK, &lock) != 0)
    ADD_FAILURE() << "cannot lock " << list;
  return fd;
}

// nobody holds every lock it can take on root's folder (mode 755) and list:
// root's dialer starts with no word of another dialer, and root's saves, the
// dialer's and an import's, go through at once, with no word of a wait.
TEST(SaveLock, AnotherUsersLocksHoldUpNoSave) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ScratchDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  dir.Write("tavlik.cnf", DefaultSettingsBytes());
  dir.Write("tavlik.lst", ListFileBytes({{"Alice", "", "555-0101", 0}}));
  dir.Write("card.vcf", Card("Carol", "555-0103"));
  LocksOfAnotherUser nobody(kNobody, dir.path());

  ASSERT_TRUE(nobody.Relock());
  TerminalSession s(DialerOptions(dir));
  ASSERT_TRUE(ListShows(s, 1)) << s.ScreenText();
  EXPECT_EQ(s.Output().find("Another Tavlik"), std::string::npos);
  ASSERT_TRUE(AddEntry(s, "Bob", "555-0102")) << s.ScreenText();
  ASSERT_TRUE(ListShows(s, 2)) << s.ScreenText();
  EXPECT_EQ(s.Output().find("Waiting for another"), std::string::npos);

  ASSERT_TRUE(nobody.Relock());
  ImportSavesAtOnce(dir, {{"Alice", "", "555-0101", 0},
                          {"Bob", "", "555-0102", 0},
                          {"Carol", "", "555-0103", 0}});
  s.Type(keys::kEsc);
  EXPECT_EQ(ExitCode(s.WaitExit()), 0);
}

// nobody read-locks root's list afresh each time a save puts a new file in
// its place (an open-file-description read lock on each new inode), while
// 20 imports of root's run at once: each says it added its entry and ends
// with status 0, and the list holds them all.
TEST(SaveLock, AnotherUsersReadLocksLoseNoSave) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ScratchDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  dir.Write("tavlik.lst", ListFileBytes({{"Before", "", "1", 0}}));
  ASSERT_EQ(chmod((dir.path() / "tavlik.lst").c_str(), 0644), 0);
  constexpr int kImports = 20;
  for (int i = 0; i < kImports; ++i)
    dir.Write("c" + std::to_string(i) + ".vcf",
              Card("Person " + std::to_string(100 + i), "555" + std::to_string(100 + i)));
  const std::string list = (dir.path() / "tavlik.lst").string();
  HelperProcess nobody(
      [list](char) {
        std::thread([list] {
          for (;;) {
            const int fd = open(list.c_str(), O_RDONLY | O_CLOEXEC);
            struct flock shared {};
            shared.l_type = F_RDLCK;
            shared.l_whence = SEEK_SET;
            struct stat held {};
            struct stat now {};
            if (fd >= 0 && fcntl(fd, F_OFD_SETLK, &shared) == 0 &&
                fstat(fd, &held) == 0) {
              while (stat(list.c_str(), &now) == 0 && now.st_ino == held.st_ino)
                usleep(100);
            }
            if (fd >= 0) close(fd);
          }
        }).detach();
        return 'y';
      },
      kNobody);
  ASSERT_EQ(nobody.Ask('l'), 'y');

  std::vector<Started> runs;
  for (int i = 0; i < kImports; ++i) {
    const std::string tag = "lost" + std::to_string(i);
    runs.push_back(StartIn(dir, {"--import", "c" + std::to_string(i) + ".vcf"}, tag));
  }
  for (const Started& run : runs) {
    const Finished done = Wait(run);
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(done.out, "tavlik: added 1 entry to tavlik.lst\n") << done.err;
  }
  const std::string bytes = dir.Read("tavlik.lst");
  EXPECT_EQ(CrlfLines(bytes).size(), 3u * (1 + kImports));
  for (int i = 0; i < kImports; ++i)
    EXPECT_NE(bytes.find("Person " + std::to_string(100 + i)), std::string::npos) << i;
}

// True while a save's new file waits in dir under its temporary name: the
// save has come to its rename.
bool AtItsRename(const ScratchDir& dir) {
  std::error_code error;
  for (const auto& item : fs::directory_iterator(dir.path(), error)) {
    const std::string name = item.path().filename();
    if (name.starts_with(".tavlik.lst.") && name.ends_with(".tmp")) return true;
  }
  return false;
}

// dir, of mode folder, with settings and a list of two entries that
// anyone may write (mode 666); the list's rows.
std::vector<ListRow> TwoEntries(const ScratchDir& dir, mode_t folder) {
  std::vector<ListRow> two = {{"Alice", "", "555-0101", 0}, {"Bob", "", "555-0102", 0}};
  dir.Write("tavlik.cnf", DefaultSettingsBytes());
  dir.Write("tavlik.lst", ListFileBytes(two));
  for (const fs::path& path :
       {dir.path(), dir.path() / "tavlik.cnf", dir.path() / "tavlik.lst"})
    EXPECT_EQ(chmod(path.c_str(), path == dir.path() ? folder : 0666), 0) << path;
  return two;
}

// Root's dialer and nobody's, each with a state folder of its own, on a
// list both may write (folder mode 777, list 666) that nobody holds
// read-locked. Root's save is held up at its rename: nobody's, coming
// meanwhile, says on row 25 that it waits and goes through after root's,
// so the list keeps both new entries.
TEST(SaveLock, TwoUsersSavesBesideAReaderLoseNoEdit) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ScratchDir dir;
  const std::vector<ListRow> two = TwoEntries(dir, 0777);
  ScratchDir state;
  GiveTo(state.path(), kNobody, 0700);
  LocksOfAnotherUser reader(kNobody, dir.path());
  ASSERT_TRUE(reader.Relock());

  TerminalSession root(Wrapped(dir, RenamesDelayed(4, {})));
  TerminalSession other(Wrapped(dir, AsUserWithState(kNobody, state.path())));
  ASSERT_TRUE(ListShows(root, 2)) << root.ScreenText();
  ASSERT_TRUE(ListShows(other, 2)) << other.ScreenText();
  ASSERT_TRUE(FillAddForm(root, "byr", "555-0103")) << root.ScreenText();
  ASSERT_TRUE(FillAddForm(other, "byn", "555-0104")) << other.ScreenText();
  root.Type(keys::kF1);
  ASSERT_TRUE(root.WaitUntil([&] { return AtItsRename(dir); })) << root.ScreenText();
  other.Type(keys::kF1);
  EXPECT_TRUE(other.WaitForRow(25, kWaiting)) << other.ScreenText();
  ASSERT_TRUE(ListShows(other, 4)) << other.ScreenText();
  std::vector<ListRow> four = two;
  four.push_back({"byr", "", "555-0103", 0});
  four.push_back({"byn", "", "555-0104", 0});
  EXPECT_EQ(dir.Read("tavlik.lst"), ListFileBytes(four));
  for (TerminalSession* s : {&root, &other}) {
    s->Type(keys::kEsc);
    EXPECT_EQ(ExitCode(s->WaitExit()), 0);
  }
}

// Root's dialer with nobody's state folder (as sudo -E leaves it), so with
// no lock of root's own, in a folder of root's (mode 755) whose list (mode
// 666) nobody holds read-locked: its save goes through with no word of a
// wait. An import of root's with the same state folder, started while the
// dialer's save is held up at its rename, waits for it and says so, and the
// list keeps both.
TEST(SaveLock, AReaderHoldsUpNoSaveWithoutAStateFolderOfOnesOwn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ScratchDir dir;
  const std::vector<ListRow> two = TwoEntries(dir, 0755);
  dir.Write("card.vcf", Card("Carol", "555-0104"));
  ScratchDir state;
  fs::create_directory(state.path() / "tavlik");
  GiveTo(state.path() / "tavlik", kNobody, 0700);
  GiveTo(state.path(), kNobody, 0700);
  LocksOfAnotherUser reader(kNobody, dir.path());
  ASSERT_TRUE(reader.Relock());

  const std::vector<std::string> theirState = {"/usr/bin/env",
                                               "XDG_STATE_HOME=" + state.path().string()};
  TerminalSession s(Wrapped(dir, RenamesDelayed(4, theirState)));
  ASSERT_TRUE(ListShows(s, 2)) << s.ScreenText();
  ASSERT_TRUE(AddEntry(s, "Carl", "555-0103")) << s.ScreenText();
  ASSERT_TRUE(s.WaitUntil([&] { return AtItsRename(dir); })) << s.ScreenText();
  const Finished imported =
      Wait(StartIn(dir, {"--import", "card.vcf"}, "import", theirState));
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.err,
            "tavlik: waiting for another program to finish saving tavlik.lst\n");
  std::vector<ListRow> four = two;
  four.push_back({"Carl", "", "555-0103", 0});
  four.push_back({"Carol", "", "555-0104", 0});
  EXPECT_EQ(dir.Read("tavlik.lst"), ListFileBytes(four));
  s.Settle();
  EXPECT_EQ(s.Output().find("Waiting for another"), std::string::npos);
  EXPECT_EQ(s.Output().find("not saved"), std::string::npos);
  s.Type(keys::kEsc);
  EXPECT_EQ(ExitCode(s.WaitExit()), 0);
}

// Another saver holds the list's lock: the dialer's save says on row 25 that
// it waits and goes through once the lock is let go. Held for good, the save
// gives up after half a minute, says which file was not saved and why, and
// the main list comes back; an import waiting beside it says so on standard
// error and ends with status 1, nothing imported.
TEST(SaveLock, ASaveWaitsForAnotherSaverSaysSoAndGivesUpInWords) {
  ScratchDir dir;
  dir.Write("tavlik.cnf", DefaultSettingsBytes());
  const std::vector<ListRow> two = {{"Alice", "", "555-0101", 0},
                                    {"Bob", "", "555-0102", 0}};
  dir.Write("tavlik.lst", ListFileBytes(two));
  dir.Write("card.vcf", Card("Eve", "555-0105"));
  const fs::path list = dir.path() / "tavlik.lst";
  TerminalSession s(DialerOptions(dir));
  ASSERT_TRUE(ListShows(s, 2)) << s.ScreenText();

  int saver = LockAsASaver(list);
  ASSERT_TRUE(AddEntry(s, "Carol", "555-0103")) << s.ScreenText();
  ASSERT_TRUE(s.WaitForRow(25, kWaiting)) << s.ScreenText();
  EXPECT_EQ(dir.Read("tavlik.lst"), ListFileBytes(two));
  close(saver);
  ASSERT_TRUE(ListShows(s, 3)) << s.ScreenText();
  std::vector<ListRow> three = two;
  three.push_back({"Carol", "", "555-0103", 0});
  EXPECT_EQ(dir.Read("tavlik.lst"), ListFileBytes(three));

  saver = LockAsASaver(list);
  s.Settle();
  ASSERT_TRUE(AddEntry(s, "Dan", "555-0104")) << s.ScreenText();
  ASSERT_TRUE(s.WaitForRow(25, kWaiting)) << s.ScreenText();
  const Started import = StartIn(dir, {"--import", "card.vcf"}, "import");
  const int bells = s.BellCount();
  ASSERT_TRUE(s.WaitForRow(25, kHeldUp, 60s)) << s.ScreenText();
  EXPECT_EQ(s.BellsAfter(bells, 2), 2);
  const Finished imported = Wait(import);
  EXPECT_EQ(imported.status, 1);
  EXPECT_EQ(imported.err,
            "tavlik: waiting for another program to finish saving tavlik.lst\n"
            "tavlik: tavlik.lst was not saved: another program kept it locked for 30 "
            "seconds; nothing was imported\n");
  s.Type("x");
  ASSERT_TRUE(ListShows(s, 3)) << s.ScreenText();
  EXPECT_EQ(dir.Read("tavlik.lst"), ListFileBytes(three));
  close(saver);
  s.Settle();
  s.Type(keys::kEsc);
  EXPECT_EQ(ExitCode(s.WaitExit()), 0);
}

// The sort gives up on a list that another program holds open for writing
// and says so, waiting for a key. Meanwhile the lock is free: an import saves
// at once, and the key brings the list with its entry.
TEST(SaveLock, NoLockIsHeldWhileTheSortsMessageWaitsForAKey) {
  ScratchDir dir;
  dir.Write("tavlik.cnf", DefaultSettingsBytes());
  dir.Write("tavlik.lst", ListFileBytes({{"Zed", "", "9", 0}, {"Amy", "", "1", 0}}));
  dir.Write("card.vcf", Card("Carol", "555-0103"));
  TerminalSession s(DialerOptions(dir));
  ASSERT_TRUE(ListShows(s, 2)) << s.ScreenText();

  const int writer = open((dir.path() / "tavlik.lst").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(writer, 0);
  ASSERT_TRUE(PickMenuItem(s, "S") && s.WaitForText(" ENTER=pick  ESC=exit "));
  s.Type(keys::kEnter);
  ASSERT_TRUE(s.WaitForRow(25, kListHeldOpen)) << s.ScreenText();
  close(writer);

  ImportSavesAtOnce(
      dir, {{"Zed", "", "9", 0}, {"Amy", "", "1", 0}, {"Carol", "", "555-0103", 0}});
  s.Type("x");
  ASSERT_TRUE(ListShows(s, 3)) << s.ScreenText();
  s.Type(keys::kEsc);
  EXPECT_EQ(ExitCode(s.WaitExit()), 0);
}

// A program holds the list open for writing and changes nothing, as
// "(exec 3>>tavlik.lst; sleep 20)" does: an add's save waits for it to
// finish, then says what is true, with two beeps, and writes nothing. Once
// the writer is gone the same add goes through.
TEST(SaveLock, AWriterThatOnlyHoldsTheListOpenIsSaidAsSuch) {
  ScratchDir dir;
  dir.Write("tavlik.cnf", DefaultSettingsBytes());
  const std::string one = ListFileBytes({{"Alice", "", "555-0101", 0}});
  dir.Write("tavlik.lst", one);
  TerminalSession s(DialerOptions(dir));
  ASSERT_TRUE(ListShows(s, 1)) << s.ScreenText();

  const int writer = open((dir.path() / "tavlik.lst").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(writer, 0);
  ASSERT_TRUE(FillAddForm(s, "Bob", "555-0102")) << s.ScreenText();
  const int bells = s.BellCount();
  s.Type(keys::kF1);
  ASSERT_TRUE(s.WaitForRow(25, kListHeldOpen)) << s.ScreenText();
  EXPECT_EQ(s.BellsAfter(bells, 2), 2);
  EXPECT_EQ(dir.Read("tavlik.lst"), one);
  close(writer);
  s.Type("x");
  ASSERT_TRUE(ListShows(s, 1)) << s.ScreenText();
  ASSERT_TRUE(AddEntry(s, "Bob", "555-0102")) << s.ScreenText();
  ASSERT_TRUE(ListShows(s, 2)) << s.ScreenText();
  EXPECT_EQ(dir.Read("tavlik.lst"),
            ListFileBytes({{"Alice", "", "555-0101", 0}, {"Bob", "", "555-0102", 0}}));
  s.Type(keys::kEsc);
  EXPECT_EQ(ExitCode(s.WaitExit()), 0);
}

// A program opens the list for appending again and again while 290 imports
// (29 at a time) and a dialer's five saves go on: every import ends by itself
// with its entry, the dialer lives on through its saves, and the list holds
// every entry.
TEST(SaveLock, AProgramOpeningTheListForWritingEndsNoImportAndNoDialer) {
  ScratchDir dir;
  dir.Write("tavlik.cnf", DefaultSettingsBytes());
  dir.Write("tavlik.lst", ListFileBytes({{"Before", "", "1", 0}}));
  constexpr int kWaves = 10;
  constexpr int kPerWave = 29;
  for (int i = 0; i < kWaves * kPerWave; ++i)
    dir.Write(
        "card" + std::to_string(i) + ".vcf",
        Card("Person " + std::to_string(1000 + i), "555" + std::to_string(1000 + i)));
  const std::string list = (dir.path() / "tavlik.lst").string();
  std::atomic<bool> stop = false;
  std::thread opener([&] {
    while (!stop) {
      const int fd = open(list.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      if (fd >= 0) close(fd);
    }
  });

  TerminalSession s(DialerOptions(dir));
  ASSERT_TRUE(ListShows(s, 1)) << s.ScreenText();
  int dialerAdds = 0;
  for (int wave = 0; wave < kWaves; ++wave) {
    std::vector<Started> runs;
    for (int i = wave * kPerWave; i < (wave + 1) * kPerWave; ++i) {
      const std::string tag = std::to_string(i);
      runs.push_back(StartIn(dir, {"--import", "card" + tag + ".vcf"}, tag));
    }
    if (wave % 2 == 0) {
      s.Settle();
      const std::string name = "Dialer " + std::to_string(++dialerAdds);
      ASSERT_TRUE(AddEntry(s, name, "777")) << s.ScreenText();
      ASSERT_TRUE(s.WaitUntil([&] {
        return dir.Read("tavlik.lst").find(name) != std::string::npos;
      })) << "the dialer's save did not come";
    }
    for (const Started& run : runs) {
      const Finished done = Wait(run);
      EXPECT_EQ(done.signal, 0) << "an import ended by a signal";
      EXPECT_EQ(done.status, 0) << done.err;
    }
    ASSERT_TRUE(s.Running()) << "the dialer ended";
  }
  stop = true;
  opener.join();
  const std::string bytes = dir.Read("tavlik.lst");
  EXPECT_EQ(CrlfLines(bytes).size(), 3u * (1 + kWaves * kPerWave + dialerAdds));
  for (int i = 0; i < kWaves * kPerWave; ++i)
    EXPECT_NE(bytes.find("Person " + std::to_string(1000 + i)), std::string::npos) << i;
  s.Settle();
  s.Type(keys::kEsc);
  EXPECT_EQ(ExitCode(s.WaitExit()), 0);
}

}  // namespace
}  // namespace tavlik::testing
