#include "base/file_ops.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "base/failure.h"
#include "base/links.h"
#include "base/save_lock.h"
#include "helper_process.h"

namespace tavlik {
namespace {

namespace fs = std::filesystem;
using testing::HelperProcess;

// Each test runs in a scratch directory of its own, which is the current
// directory while it runs.
class FileOps : public ::testing::Test {
 protected:
  // The starting directory is saved before the change so that TearDown can return to it. mkdtemp
  // writes the final name into its argument, which is why the pattern is a local array and not a
  // string literal.
  void SetUp() override {
    home_ = fs::current_path();
    char pattern[] = "/tmp/tavlik-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::current_path(dir_);
  }
  void TearDown() override {
    // Leaves the scratch directory before deleting it, otherwise the process would be left in a
    // directory that no longer exists.
    fs::current_path(home_);
    fs::remove_all(dir_);
  }

  static void Put(const std::string& name, const std::string& bytes) {
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // when Put returns.
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static std::string Get(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Every name in the directory, hidden ones too, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(dir_)) {
      names.push_back(item.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs body in a child process whose files may grow to at most limit
  // bytes; true when body threw Failure there.
  static bool FailsInChildWithSizeLimit(rlim_t limit, const std::function<void()>& body) {
    // A child is used because both the ignored signal and the lowered limit hold for a whole
    // process, and a lowered hard limit cannot be raised again without privilege.
    const pid_t child = fork();
    if (child == 0) {
      signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
      const rlimit small{limit, limit};
      setrlimit(RLIMIT_FSIZE, &small);
      // Status 1 remains when body returns normally, so a write that unexpectedly succeeds counts
      // as false, just as an exception of another type does with 2.
      int status = 1;
      try {
        body();
      } catch (const Failure&) {
        status = 0;
      } catch (...) {
        status = 2;
      }
      // _exit ends the child without running exit handlers or flushing stream buffers copied from
      // the test process.
      _exit(status);
    }
    int status = -1;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  // Runs body in a child process as the user and group uid; true when it
  // returned there without a failure.
  static bool SucceedsAs(uid_t uid, const std::function<void()>& body) {
    const pid_t child = fork();
    if (child == 0) {
      // The order matters: groups can be changed only while the process is still root, so the user
      // goes last. Clearing the supplementary groups keeps root's memberships from granting
      // access, and setting the real, effective and saved IDs leaves no way back to root.
      if (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 ||
          setresuid(uid, uid, uid) != 0) {
        _exit(3);
      }
      try {
        body();
      } catch (...) {
        _exit(1);
      }
      _exit(0);
    }
    int status = -1;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  // stat follows links, so for a link this describes the file it leads to.
  static struct stat StatOf(const std::string& name) {
    struct stat info {};
    EXPECT_EQ(stat(name.c_str(), &info), 0) << name;
    return info;
  }

  fs::path home_;
  fs::path dir_;
};

// chown and the ID calls take plain numbers, so no accounts with these IDs need to exist.
constexpr uid_t kOtherUser = 1234;
constexpr uid_t kThirdUser = 1235;

// An existing file is reported in its spelling on disk, whatever case was asked for. A name with
// no match gets lower case from DiskName, so NEW.LST would be created as new.lst.
TEST_F(FileOps, NamesAreMatchedWithoutRegardToCase) {
  Put("MyList.LST", "x");
  fs::create_directory("folder.lst");
  EXPECT_EQ(FindFile("MYLIST.lst"), "MyList.LST");
  EXPECT_EQ(FindFile("mylist.lst"), "MyList.LST");
  EXPECT_EQ(DiskName("MYLIST.lst"), "MyList.LST");
  EXPECT_EQ(DiskName("NEW.LST"), "new.lst");
  EXPECT_TRUE(FileExists("MYLIST.LST"));
  EXPECT_FALSE(FindFile("FOLDER.LST"));  // directories are not files
  EXPECT_FALSE(FileExists("other.lst"));
}

// FindFile answers with nothing where the other functions throw. The first name leads to an
// existing file, so it is refused for its form and not because it is missing.
TEST_F(FileOps, NamesOutsideTheCurrentDirectoryAreRefused) {
  fs::create_directory("sub");
  Put("sub/x.lst", "secret");
  for (const char* name : {"sub/x.lst", "../x", "/etc/passwd", "", ".", ".."}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(FindFile(name));
    EXPECT_THROW(DiskName(name), Failure);
    EXPECT_THROW(ReadFile(name), Failure);
    EXPECT_THROW(WriteFileAtomic(name, "x"), Failure);
    EXPECT_THROW(AppendFile(name, "x"), Failure);
  }
  EXPECT_EQ(Get("sub/x.lst"), "secret");
}

TEST_F(FileOps, ReadsWhatWasWritten) {
  std::string bytes;
  // The bytes run through all 256 values many times, so a stop at a zero byte or a translated line
  // end would show in the comparison.
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>(i % 256);
  WriteFileAtomic("DATA.LST", bytes);
  EXPECT_EQ(Names(), std::vector<std::string>{"data.lst"});
  EXPECT_EQ(ReadFile("Data.Lst"), bytes);
  EXPECT_THROW(ReadFile("missing.lst"), Failure);
}

TEST_F(FileOps, RewriteReplacesTheExistingSpellingAndKeepsItsMode) {
  Put("MyList.LST", "old");
  // A replacement made as a new file would not have this mode by itself, so the rewrite has to
  // carry it over.
  chmod("MyList.LST", 0640);
  WriteFileAtomic("MYLIST.lst", "new");
  EXPECT_EQ(Names(), std::vector<std::string>{"MyList.LST"});
  EXPECT_EQ(Get("MyList.LST"), "new");
  struct stat info {};
  ASSERT_EQ(stat("MyList.LST", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// Replacing a file by rename needs write permission on the folder, not on the file, so the file's
// own protection has to be respected separately. The test also runs as root, whom the permission
// bits do not stop.
TEST_F(FileOps, WriteProtectedFileIsNotReplaced) {
  Put("locked.lst", "kept");
  chmod("locked.lst", 0444);
  EXPECT_THROW(WriteFileAtomic("LOCKED.LST", "new"), Failure);
  EXPECT_THROW(CopyFile("locked.lst", "locked.lst"), Failure);
  EXPECT_EQ(Get("locked.lst"), "kept");
  EXPECT_EQ(Names(), std::vector<std::string>{"locked.lst"});
}

TEST_F(FileOps, FailedRewriteLeavesTheOldFileWholeAndNothingElse) {
  const std::string old(5000, 'o');
  Put("list.lst", old);
  // The new contents run past the size limit: a short write, then EFBIG.
  EXPECT_TRUE(FailsInChildWithSizeLimit(
      3000, [] { WriteFileAtomic("LIST.LST", std::string(10000, 'n')); }));
  EXPECT_EQ(Get("list.lst"), old);
  EXPECT_EQ(Names(), std::vector<std::string>{"list.lst"});
}

// The temporary name is a dot, the file's name and .tmp. Opening that name through the planted
// link would write into victim, so whatever stands there must be replaced and not followed.
TEST_F(FileOps, StaleTemporaryAndPlantedLinkAreReplaced) {
  Put("victim", "untouched");
  Put("tavlik.cnf", "old");
  fs::create_symlink("victim", ".tavlik.cnf.tmp");  // as left by someone else
  WriteFileAtomic("tavlik.cnf", "new");
  EXPECT_EQ(Get("tavlik.cnf"), "new");
  EXPECT_EQ(Get("victim"), "untouched");
  EXPECT_EQ(Names(), (std::vector<std::string>{"tavlik.cnf", "victim"}));

  Put(".tavlik.cnf.tmp", "left by a crash");
  WriteFileAtomic("tavlik.cnf", "newer");
  EXPECT_EQ(Get("tavlik.cnf"), "newer");
  EXPECT_EQ(Names(), (std::vector<std::string>{"tavlik.cnf", "victim"}));
}

// Renaming over the link would put a file in its place and leave the real one old, so the target
// has to be found first. One link is relative, the other absolute and leading to a file that does
// not exist yet.
TEST_F(FileOps, ALinkStaysAndTheFileItLeadsToGetsTheRewrite) {
  fs::create_directory("elsewhere");
  Put("elsewhere/real.lst", "old");
  fs::create_symlink("elsewhere/real.lst", "Linked.LST");
  fs::create_symlink((dir_ / "elsewhere" / "new.lst").string(), "dangling.lst");

  WriteFileAtomic("LINKED.lst", "new");
  EXPECT_TRUE(fs::is_symlink("Linked.LST"));
  EXPECT_EQ(Get("elsewhere/real.lst"), "new");
  CopyFile("linked.lst", "dangling.lst");  // creates the file it leads to
  EXPECT_TRUE(fs::is_symlink("dangling.lst"));
  EXPECT_EQ(Get("elsewhere/new.lst"), "new");
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"Linked.LST", "dangling.lst", "elsewhere"}));
  // The target's folder is listed as well, since a temporary file could have been left there.
  std::vector<std::string> there;
  for (const auto& item : fs::directory_iterator("elsewhere")) {
    there.push_back(item.path().filename().string());
  }
  std::sort(there.begin(), there.end());
  EXPECT_EQ(there, (std::vector<std::string>{"new.lst", "real.lst"}));
}

TEST_F(FileOps, RewritesKeepTheOwnerGroupAndModeOfAnotherUsersFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to other users";
  Put("theirs.lst", "old");
  ASSERT_EQ(chown("theirs.lst", kOtherUser, kOtherUser), 0);
  ASSERT_EQ(chmod("theirs.lst", 0640), 0);
  WriteFileAtomic("theirs.lst", "new by root");
  struct stat info = StatOf("theirs.lst");
  EXPECT_EQ(info.st_uid, kOtherUser);
  EXPECT_EQ(info.st_gid, kOtherUser);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(Get("theirs.lst"), "new by root");

  // A user who may write another's file but cannot hand a new one to its
  // owner rewrites it in place: the owner stays.
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  ASSERT_EQ(chown("theirs.lst", kThirdUser, kThirdUser), 0);
  ASSERT_EQ(chmod("theirs.lst", 0666), 0);
  // A rename would bring in another inode, so an equal number afterwards proves that the file
  // itself was rewritten.
  const ino_t inode = StatOf("theirs.lst").st_ino;
  EXPECT_TRUE(SucceedsAs(kOtherUser, [] { WriteFileAtomic("theirs.lst", "shared"); }));
  info = StatOf("theirs.lst");
  EXPECT_EQ(info.st_uid, kThirdUser);
  EXPECT_EQ(info.st_mode & 07777, 0666u);
  EXPECT_EQ(info.st_ino, inode);
  EXPECT_EQ(Get("theirs.lst"), "shared");
  EXPECT_EQ(Names(), std::vector<std::string>{"theirs.lst"});
}

TEST_F(FileOps, AFolderThatTakesNoNewFileGetsItsWritableFileRewrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  // The old contents are longer than the new ones, so a rewrite in place that did not cut the file
  // would leave old bytes after "shorter".
  Put("mine.lst", std::string(5000, 'o'));
  ASSERT_EQ(chown("mine.lst", kOtherUser, kOtherUser), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);  // root's folder: no new file for them
  EXPECT_TRUE(SucceedsAs(kOtherUser, [] { WriteFileAtomic("MINE.LST", "shorter"); }));
  EXPECT_EQ(Get("mine.lst"), "shorter");
  // Source and target are the same file here, so it must be read completely before it is emptied
  // for writing.
  EXPECT_TRUE(SucceedsAs(kOtherUser, [] { CopyFile("mine.lst", "mine.lst"); }));
  EXPECT_EQ(Get("mine.lst"), "shorter");
  // A file that is not there yet cannot be made there.
  EXPECT_FALSE(SucceedsAs(kOtherUser, [] { WriteFileAtomic("new.lst", "x"); }));
  EXPECT_EQ(Names(), std::vector<std::string>{"mine.lst"});
}

// The two records are 8 and 5 bytes, 13 in all. With the limit at 20, seven bytes of the third can
// reach the file before the write fails, and the file has to be cut back to 13.
TEST_F(FileOps, AppendCreatesAddsAndUndoesAFailedAppend) {
  AppendFile("CALLS.LOG", "header\r\n");
  AppendFile("calls.log", "one\r\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"calls.log"});
  EXPECT_EQ(Get("calls.log"), "header\r\none\r\n");

  EXPECT_TRUE(FailsInChildWithSizeLimit(
      20, [] { AppendFile("calls.log", std::string(100, 'x')); }));
  EXPECT_EQ(Get("calls.log"), "header\r\none\r\n");  // no half record
}

TEST_F(FileOps, CopyAndDelete) {
  Put("Work.LST", "entries");
  Put("work.old", "older");
  CopyFile("WORK.LST", "WORK.OLD");
  EXPECT_EQ(Get("work.old"), "entries");
  CopyFile("work.lst", "fresh.old");
  EXPECT_EQ(Get("fresh.old"), "entries");
  // The source has to be read before the target is touched, otherwise a missing source would cost
  // the existing backup.
  EXPECT_THROW(CopyFile("missing.lst", "work.old"), Failure);
  EXPECT_EQ(Get("work.old"), "entries");

  DeleteFile("WORK.OLD");
  // Deleting a name that does not exist is no failure.
  DeleteFile("nothing.here");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Work.LST", "fresh.old"}));
}

// The old backup starts out readable by all while the list is private, so keeping the backup's own
// mode would expose the list's entries. The mode is checked for any user, the owner and group only
// as root, who can give files away.
TEST_F(FileOps, TheBackupTakesTheListsOwnerGroupAndMode) {
  Put("list.lst", "entries");
  Put("list.old", "an older backup");
  ASSERT_EQ(chmod("list.lst", 0600), 0);
  ASSERT_EQ(chmod("list.old", 0644), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown("list.lst", kOtherUser, kOtherUser), 0);
  }
  CopyFile("list.lst", "list.old");
  CopyFile("list.lst", "fresh.old");
  for (const char* backup : {"list.old", "fresh.old"}) {
    SCOPED_TRACE(backup);
    const struct stat info = StatOf(backup);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    if (root) {
      EXPECT_EQ(info.st_uid, kOtherUser);
      EXPECT_EQ(info.st_gid, kOtherUser);
    }
    EXPECT_EQ(Get(backup), "entries");
  }
}

// The optional last argument names the list whose owner and group a new file takes, matched
// without regard to case. When it is left out or names no existing file, the folder's owner and
// group are used. Three different users, root among them, make it clear which source was taken.
TEST_F(FileOps, ANewFileTakesThePeopleOfTheListElseOfItsFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to other users";
  ASSERT_EQ(chown(dir_.c_str(), kOtherUser, kOtherUser), 0);
  Put("list.lst", "entries");
  ASSERT_EQ(chown("list.lst", kThirdUser, kThirdUser), 0);
  WriteFileAtomic("list.cnf", "settings", "list.lst");
  AppendFile("list.log", "a record", "LIST.LST");
  WriteFileAtomic("alone.lst", "no list named");
  AppendFile("alone.log", "no list named", "missing.lst");
  const struct {
    const char* file;
    uid_t owner;
  } cases[] = {{"list.cnf", kThirdUser},
               {"list.log", kThirdUser},
               {"alone.lst", kOtherUser},
               {"alone.log", kOtherUser}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const struct stat info = StatOf(c.file);
    EXPECT_EQ(info.st_uid, c.owner);
    EXPECT_EQ(info.st_gid, c.owner);
  }
}

// A FIFO, a folder or a device is never written, nor replaced by a file:
// each writer fails at once (a FIFO would otherwise block the writer).
TEST_F(FileOps, OnlyRegularFilesAreWritten) {
  fs::create_directory("elsewhere");
  ASSERT_EQ(mkfifo("elsewhere/fifo", 0644), 0);
  ASSERT_EQ(mkfifo("pipe.lst", 0644), 0);
  fs::create_directory("folder.lst");
  fs::create_symlink("elsewhere/fifo", "linked.lst");
  std::vector<std::pair<std::string, fs::file_type>> targets = {
      {"pipe.lst", fs::file_type::fifo},
      {"folder.lst", fs::file_type::directory},
      {"linked.lst", fs::file_type::fifo}};
  // Making a device node needs root, so this target joins the others only then.
  if (geteuid() == 0) {
    ASSERT_EQ(mknod("elsewhere/null", S_IFCHR | 0666, makedev(1, 3)), 0);
    fs::create_symlink("elsewhere/null", "device.lst");
    targets.emplace_back("device.lst", fs::file_type::character);
  }
  Put("source.lst", "entries");
  const std::vector<std::function<void(const std::string&)>> writers = {
      [](const std::string& t) { WriteFileAtomic(t, "new"); },
      [](const std::string& t) { AppendFile(t, "more"); },
      [](const std::string& t) { CopyFile("source.lst", t); },
  };
  for (const auto& [target, type] : targets) {
    // The index goes into the trace, as a stored function has no name to print.
    for (std::size_t w = 0; w < writers.size(); ++w) {
      SCOPED_TRACE(target + ", writer " + std::to_string(w));
      EXPECT_THROW(writers[w](target), Failure);
      // status follows links, so for linked.lst this shows that the FIFO behind the link is still
      // one.
      EXPECT_EQ(fs::status(target).type(), type);
      EXPECT_FALSE(NotRegularFile(target).empty());
    }
  }
  // An empty answer means that nothing stands in the way of writing, which holds for a regular
  // file and also for a name that does not exist yet.
  EXPECT_EQ(NotRegularFile("source.lst"), "");
  EXPECT_EQ(NotRegularFile("none.lst"), "");
  EXPECT_EQ(NotRegularFile("PIPE.LST"), "a FIFO");  // written as pipe.lst
  EXPECT_EQ(NotRegularFile("linked.lst"), "a FIFO");
  EXPECT_EQ(NotRegularFile("folder.lst"), "a folder");
}

bool LockWholeFile(int fd, short type, int command = F_OFD_SETLK) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, command, &lock) == 0;
}

// Another user who may read the folder and the file takes every lock it can
// on them: flocks, and POSIX and open-file-description read locks. None of
// them holds up a save of root's, nor makes it wait, and the save still
// holds a lock on the file (beside read locks, its mark).
TEST_F(FileOps, OnlyAWriterCanHoldUpASave) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  Put("list.lst", "old");
  ASSERT_EQ(chmod("list.lst", 0644), 0);
  const std::string target = (dir_ / "list.lst").string();
  int folder = -1;
  int file = -1;
  HelperProcess reader(
      [&](char what) {
        for (const int fd : {folder, file}) {
          if (fd >= 0) close(fd);
        }
        folder = open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
        file = open(target.c_str(), O_RDONLY);
        bool held =
            flock(folder, LOCK_EX | LOCK_NB) == 0 && flock(file, LOCK_EX | LOCK_NB) == 0;
        if (what == 'r')
          held = held && LockWholeFile(file, F_RDLCK, F_SETLK) &&
                 LockWholeFile(file, F_RDLCK);
        return held ? 'y' : 'n';
      },
      kOtherUser);
  bool told = false;
  const SaveWaitNotice notice([&](const std::string&) { told = true; });
  for (const char what : {'f', 'r'}) {
    SCOPED_TRACE(what == 'f' ? "flocks" : "flocks and read locks");
    ASSERT_EQ(reader.Ask(what), 'y');
    {
      const SaveLock lock("list.lst");
      EXPECT_TRUE(HoldsSaveLock("list.lst"));
      WriteFileAtomic("list.lst", std::string(1, what));
    }
    EXPECT_FALSE(told);
    EXPECT_EQ(Get("list.lst"), std::string(1, what));
  }
}

// A process of another user's that read-locks the list as it now is, each
// time it is asked; whether it took the locks.
HelperProcess ReadLocker(const std::string& list, uid_t uid) {
  return HelperProcess(
      [list, fd = -1](char) mutable {
        if (fd >= 0) close(fd);
        fd = open(list.c_str(), O_RDONLY);
        return fd >= 0 && LockWholeFile(fd, F_RDLCK, F_SETLK) &&
                       LockWholeFile(fd, F_RDLCK)
                   ? 'y'
                   : 'n';
      },
      uid);
}

// Another user's read locks keep a save from the write lock on the list,
// but this user's saves still follow one another: a save waits for a save
// of this user's that another process holds, tells so once, and goes on
// when it is let go. Without a state folder of this user's alone the read
// locks hold up nothing either: the save goes on at once, holding its mark.
TEST_F(FileOps, ThisUsersSavesFollowOneAnotherWhateverOthersReadLocks) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  Put("list.lst", "old");
  ASSERT_EQ(chmod("list.lst", 0644), 0);
  const std::string target = (dir_ / "list.lst").string();
  HelperProcess reader = ReadLocker(target, kOtherUser);
  std::unique_ptr<SaveLock> held;
  HelperProcess saver([&](char what) {
    if (what == 'l') held = std::make_unique<SaveLock>("list.lst");
    if (what == 'u') held.reset();
    return 'y';
  });
  ASSERT_EQ(reader.Ask('r'), 'y');
  ASSERT_EQ(saver.Ask('l'), 'y');
  int told = 0;
  {
    const SaveWaitNotice notice([&](const std::string&) {
      ++told;
      EXPECT_EQ(saver.Ask('u'), 'y');  // the other save ends
    });
    const SaveLock lock("list.lst");
    EXPECT_EQ(told, 1) << "two saves of this user's at once";
    WriteFileAtomic("list.lst", "mine");
  }
  EXPECT_EQ(Get("list.lst"), "mine");

  // No state folder of this user's alone: the readers hold up nothing.
  const fs::path state = dir_ / "theirs";
  fs::create_directories(state / "tavlik");
  ASSERT_EQ(chown((state / "tavlik").c_str(), kOtherUser, kOtherUser), 0);
  const char* ownState = std::getenv("XDG_STATE_HOME");
  ASSERT_NE(ownState, nullptr);
  const std::string kept = ownState;
  setenv("XDG_STATE_HOME", state.c_str(), 1);
  ASSERT_EQ(reader.Ask('r'), 'y');
  {
    const SaveWaitNotice notice([&](const std::string&) { ++told; },
                                std::chrono::milliseconds(0));
    const SaveLock lock("list.lst");
    EXPECT_EQ(told, 1) << "a reader's locks waited for";
    EXPECT_TRUE(HoldsSaveLock("list.lst"));
    WriteFileAtomic("list.lst", "no own lock");
  }
  setenv("XDG_STATE_HOME", kept.c_str(), 1);
  EXPECT_EQ(Get("list.lst"), "no own lock");
}

// True once done() is, within seconds.
bool Within(const std::function<bool()>& done, std::chrono::seconds seconds) {
  const auto until = std::chrono::steady_clock::now() + seconds;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A list that two users may write (folder mode 777, list 666), read-locked
// by a third process: a save of root's waits for one of the other user's
// that is under way, tells so once, and goes on when it ends; the other
// user's next save waits for root's in turn. Neither goes on beside the
// other, though each has a state folder of its own.
TEST_F(FileOps, SavesOfTwoUsersFollowOneAnotherBesideAReader) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  Put("list.lst", "old");
  ASSERT_EQ(chmod("list.lst", 0666), 0);
  const std::string target = (dir_ / "list.lst").string();
  const fs::path theirs = dir_ / "their-state";
  fs::create_directories(theirs);
  ASSERT_EQ(chown(theirs.c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(chmod(theirs.c_str(), 0700), 0);
  HelperProcess reader = ReadLocker(target, kOtherUser);
  std::unique_ptr<SaveLock> held;
  std::unique_ptr<SaveWaitNotice> noticeThere;
  std::atomic<bool> toldThere{false};
  std::atomic<bool> tookIt{false};
  HelperProcess other(
      [&](char what) {
        setenv("XDG_STATE_HOME", theirs.c_str(), 1);
        if (!noticeThere)
          noticeThere = std::make_unique<SaveWaitNotice>(
              [&](const std::string&) { toldThere = true; },
              std::chrono::milliseconds(0));
        switch (what) {
          case 'l':
            held = std::make_unique<SaveLock>("list.lst");
            break;
          case 'u':
            held.reset();
            break;
          case 'w':  // a save that waits, in a thread of its own
            std::thread([&] {
              const SaveLock lock("list.lst");
              tookIt = true;
            }).detach();
            break;
          case 't':
            return toldThere ? 'y' : 'n';
          case 'g':
            return tookIt ? 'y' : 'n';
          default:
            break;
        }
        return 'y';
      },
      kOtherUser);
  ASSERT_EQ(reader.Ask('r'), 'y');
  ASSERT_EQ(other.Ask('l'), 'y');
  EXPECT_EQ(other.Ask('t'), 'n') << "the reader's locks waited for";
  int told = 0;
  {
    const SaveWaitNotice notice([&](const std::string&) {
      ++told;
      EXPECT_EQ(other.Ask('u'), 'y');  // the other user's save ends
    });
    const SaveLock lock("list.lst");
    EXPECT_EQ(told, 1) << "two users' saves at once";
    ASSERT_EQ(other.Ask('w'), 'y');
    EXPECT_TRUE(Within([&] { return other.Ask('t') == 'y'; }, std::chrono::seconds(10)));
    EXPECT_EQ(other.Ask('g'), 'n') << "the other user's save went on beside root's";
    WriteFileAtomic("list.lst", "root's");
  }
  EXPECT_TRUE(Within([&] { return other.Ask('g') == 'y'; }, std::chrono::seconds(10)));
  EXPECT_EQ(Get("list.lst"), "root's");
}

// A temporary file of a save still under way in another process (one whose
// save went on without the lock on the file) is left to it; those of
// processes that are gone, this process's own and those of earlier versions
// are removed.
TEST_F(FileOps, OnlyTemporariesOfSavesThatAreGoneAreRemoved) {
  Put("list.lst", "old");
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const std::string living = ".list.lst." + std::to_string(getppid()) + ".tmp";
  for (const pid_t pid : {getppid(), gone, getpid()})
    Put(".list.lst." + std::to_string(pid) + ".tmp", "left");
  Put(".list.lst.tmp", "left");
  WriteFileAtomic("list.lst", "new");
  EXPECT_EQ(Names(), (std::vector<std::string>{living, "list.lst"}));
  EXPECT_EQ(Get("list.lst"), "new");
}

// Another saver holds the lock: a save waits, tells so once, and takes the
// lock when it is let go. Holding it, the save's rewrite locks the new file
// before the rename, so a third saver that comes after the rename waits too.
TEST_F(FileOps, ASaveWaitsForAnotherSaverTellsItAndTheLockGoesOnWithTheName) {
  Put("list.lst", "old");
  int held = -1;
  HelperProcess saver([&](char what) {
    if (what == 'l') {
      held = open("list.lst", O_WRONLY);
      return LockWholeFile(held, F_WRLCK) ? 'y' : 'n';
    }
    if (what == 'u') {
      close(held);
      return 'y';
    }
    // 's': a save of its own, which tells when it has to wait.
    bool waited = false;
    const SaveWaitNotice notice([&](const std::string&) { waited = true; },
                                std::chrono::milliseconds(0));
    const SaveLock lock("list.lst");
    return waited ? 'w' : 'n';
  });
  ASSERT_EQ(saver.Ask('l'), 'y');
  int told = 0;
  {
    const SaveWaitNotice notice([&](const std::string& file) {
      EXPECT_EQ(file, "list.lst");
      ++told;
      EXPECT_EQ(saver.Ask('u'), 'y');  // the other save ends
    });
    const SaveLock lock("list.lst");
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(HoldsSaveLock("list.lst"));
    const ino_t before = StatOf("list.lst").st_ino;
    WriteFileAtomic("list.lst", "mine");
    ASSERT_NE(StatOf("list.lst").st_ino, before) << "renamed into place";
    int probe = open("list.lst", O_RDONLY);
    struct flock question {};
    question.l_type = F_RDLCK;
    question.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(probe, F_OFD_GETLK, &question), 0);
    EXPECT_EQ(question.l_type, F_WRLCK) << "the new file is not locked";
    close(probe);
  }
  EXPECT_EQ(saver.Ask('s'), 'n') << "the lock was not let go";
  EXPECT_EQ(Get("list.lst"), "mine");
}

// Only another process's descriptors count as writers: this process's own
// (its save lock holds the file open for writing) and readers do not.
TEST_F(FileOps, FileOpenForWritingCountsOtherProcessesWriters) {
  Put("list.lst", "entries");
  int theirs = -1;
  HelperProcess other([&](char what) {
    if (theirs >= 0) close(theirs);
    theirs =
        what == 'c' ? -1 : open("list.lst", what == 'w' ? O_WRONLY | O_APPEND : O_RDONLY);
    return 'y';
  });
  const int own = open("list.lst", O_WRONLY | O_CLOEXEC);
  EXPECT_FALSE(FileOpenForWriting("LIST.LST"));
  ASSERT_EQ(other.Ask('r'), 'y');
  EXPECT_FALSE(FileOpenForWriting("list.lst"));
  ASSERT_EQ(other.Ask('w'), 'y');
  EXPECT_TRUE(FileOpenForWriting("list.lst"));
  ASSERT_EQ(other.Ask('c'), 'y');
  EXPECT_FALSE(FileOpenForWriting("list.lst"));
  EXPECT_FALSE(FileOpenForWriting("none.lst"));
  close(own);
}

// A link is followed when it belongs to the user, to root, or to the owner
// of the file it leads to; every link on the way counts. Others are refused
// by name, by every file operation, and what they lead to stays untouched.
TEST_F(FileOps, ALinkIsFollowedOnlyWhenTheUserRootOrItsFilesOwnerOwnsIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give links to other users";
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  Put("roots.txt", "root's");
  Put("thirds.txt", "third's");
  ASSERT_EQ(chown("thirds.txt", kThirdUser, kThirdUser), 0);
  ASSERT_EQ(chmod("thirds.txt", 0666), 0);
  ASSERT_EQ(chmod("roots.txt", 0666), 0);
  const auto link = [](const std::string& name, const std::string& to, uid_t owner) {
    fs::create_symlink(to, name);
    ASSERT_EQ(lchown(name.c_str(), owner, owner), 0);
  };
  link("users.lst", "thirds.txt", kOtherUser);
  link("roots.lst", "thirds.txt", 0);
  link("owners.lst", "thirds.txt", kThirdUser);
  link("stranger.lst", "roots.txt", kThirdUser);
  link("dangling.lst", "nothing.txt", kThirdUser);
  link("second.lst", "stranger.lst", kOtherUser);
  const struct {
    const char* name;
    bool followed;
  } cases[] = {{"users.lst", true},     {"roots.lst", true},     {"owners.lst", true},
               {"stranger.lst", false}, {"dangling.lst", false}, {"second.lst", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // As the other user: their own links are theirs.
    EXPECT_TRUE(SucceedsAs(kOtherUser, [&] {
      if (LinkNotToFollow(c.name).empty() != c.followed) throw Failure("wrong");
    }));
  }
  EXPECT_EQ(LinkNotToFollow("stranger.lst"),
            "stranger.lst is a symbolic link of user 1235 to a file of root; it is not "
            "followed");
  EXPECT_EQ(LinkNotToFollow("dangling.lst"),
            "dangling.lst is a symbolic link of user 1235 to a file not there yet; it is "
            "not followed");
  EXPECT_EQ(LinkNotToFollow("roots.txt"), "");
  EXPECT_EQ(LinkNotToFollow("none.lst"), "");
  const std::vector<std::function<void()>> uses = {
      [] { ReadFile("stranger.lst"); },
      [] { WriteFileAtomic("stranger.lst", "new"); },
      [] { AppendFile("stranger.lst", "more"); },
      [] { CopyFile("stranger.lst", "copy.lst"); },
      [] { CopyFile("users.lst", "stranger.lst"); },
      [] { WriteFileAtomic("dangling.lst", "made"); },
      [] { NotRegularFile("stranger.lst"); },
      [] { FileOpenForWriting("stranger.lst"); },
      [] { const SaveLock lock("stranger.lst"); },
  };
  for (std::size_t i = 0; i < uses.size(); ++i) {
    SCOPED_TRACE("use " + std::to_string(i));
    try {
      uses[i]();
      ADD_FAILURE() << "followed";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.kind, FailureKind::LinkRefused) << failure.what();
    }
  }
  EXPECT_EQ(Get("roots.txt"), "root's");
  EXPECT_FALSE(fs::exists("nothing.txt"));
  EXPECT_FALSE(fs::exists("copy.lst"));
}

// Another user, in a folder of theirs, swaps their list with their link to
// a file of root's again and again (renameat2 RENAME_EXCHANGE), as fast as
// they can, and plants the link anew where a rewrite replaced it. Root
// reads the list, appends to it, copies it and rewrites it meanwhile: each
// time the file is theirs or the link is refused, and root's file is never
// read, written or replaced.
TEST_F(FileOps, ALinkSwappedInAtAnyMomentIsNeverFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  fs::create_directory("root");
  ASSERT_EQ(chmod("root", 0700), 0);
  const std::string secret = "root's own\r\n";
  Put("root/secret", secret);
  ASSERT_EQ(chmod("root/secret", 0600), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  fs::create_directory("theirs");
  ASSERT_EQ(chown("theirs", kOtherUser, kOtherUser), 0);
  fs::current_path("theirs");
  Put("list.lst", "theirs\r\n");
  ASSERT_EQ(chown("list.lst", kOtherUser, kOtherUser), 0);
  const std::string target = (dir_ / "root/secret").string();
  HelperProcess swapper = testing::LinkSwapper((dir_ / "theirs").string(), "list.lst",
                                               "lnk.lst", target, kOtherUser);
  ASSERT_EQ(swapper.Ask('s'), 'y');
  const std::vector<std::function<void()>> uses = {
      [&] { EXPECT_EQ(ReadFile("list.lst").find("root's"), std::string::npos); },
      [] { AppendFile("list.lst", "x"); },
      [&] {
        CopyFile("list.lst", "backup.old");
        EXPECT_EQ(Get("backup.old").find("root's"), std::string::npos);
      },
      [] { WriteFileAtomic("list.lst", "theirs\r\n"); },
  };
  int refused = 0;
  int done = 0;
  for (int i = 0; i < 2000; ++i) {
    const std::optional<Recoverable> failed = Attempt(uses[i % uses.size()]);
    if (!failed) {
      ++done;
    } else if (failed->kind == FailureKind::LinkRefused) {
      ++refused;
    } else {
      ADD_FAILURE() << failed->what;
    }
  }
  EXPECT_EQ(Get(target), secret);
  EXPECT_GT(refused, 0) << "the link was never met";
  EXPECT_GT(done, 0) << "the list was never met";
}

}  // namespace
}  // namespace tavlik
