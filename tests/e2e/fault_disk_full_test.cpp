// A disk that fills while the dialer writes, two ways: the program runs
// under a file-size limit, so each write of the list, the settings or the
// log fails part-way; or in a small file system filled to the last block
// (where the test may mount one). Each write ends in its own route (a
// problem box, or the main screen again for the log after a call), and
// every file is left exactly as it was, with nothing added beside it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>

#include "fault_helpers.h"

namespace tavlik::testing {
namespace {

const std::string kNotLogged =
    " The call could not be written to the log; it was not logged. ";

enum class End { FilesProblemBox, DiskFullBox, MainScreenAgain };
enum class Medium { FileSizeLimit, FullFileSystem };

struct DiskCase {
  const char* name;
  int limitBlocks;  // of 512 bytes; every file the case writes is larger
  std::vector<ListRow> rows;
  bool oldLog = false;     // an earlier log just under the limit
  bool oldBackup = false;  // a backup from an earlier sort
  bool modem = false;
  // Drives the program to the key that writes, and presses it.
  std::function<bool(TerminalSession&, const ModemSim*)> write;
  End end;
};

std::map<std::string, std::string> Snapshot(const ScratchDir& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : dir.Files()) files[name] = dir.Read(name);
  return files;
}

void PrintTo(const DiskCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(Medium m, std::ostream* os) {
  *os << (m == Medium::FileSizeLimit ? "file-size limit" : "full file system");
}

// An earlier log. Under the limit: four calls, 485 bytes, so the next record
// crosses the 512-byte limit part-way through. In the full file system:
// exactly one page of 4096 bytes, so the next record needs a page more.
std::string EarlierLog(Medium medium) {
  std::vector<std::string> lines = LogHeading();
  const int calls = medium == Medium::FileSizeLimit ? 4 : 48;
  for (int i = 0; i < calls; ++i) {
    lines.push_back(" Bob" + std::string(38, ' ') +
                    "Jan  5, 2OO1    9:O5:O7 am   OO:O1:12");
  }
  if (medium == Medium::FullFileSystem) lines.push_back("   " + std::string(42, 'n'));
  return Crlf(lines);
}

// A small file system mounted over a directory for the test's life; not
// mounted where the test may not mount.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const std::filesystem::path& at) : at_(at) {
    mounted_ = ::mount("tavlik-test", at_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                       "size=64k,mode=0700") == 0;
    if (!mounted_) error_ = std::strerror(errno);
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

  // Takes every free block with a file named name. True when the file
  // system then reports itself full.
  bool Fill(const std::string& name) const {
    const int fd = ::open((at_ / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    const std::string block(4096, 'f');
    ssize_t n = 0;
    while ((n = ::write(fd, block.data(), block.size())) > 0) {
    }
    const bool full = n < 0 && errno == ENOSPC;
    ::close(fd);
    return full;
  }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
  std::string error_;
};

bool AddAnEntry(TerminalSession& s, const ModemSim*) {
  if (!PickMenuItem(s, "") || !s.WaitForRow(11, " Add to The Tavlik's list "))
    return false;
  s.TypeText("Added");
  s.Type(keys::kTab);
  s.Type(keys::kTab);
  s.TypeText("4242");
  if (!s.WaitForText("4242")) return false;
  s.Type(keys::kF1);
  return true;
}

bool DeleteTheFirst(TerminalSession& s, const ModemSim*) {
  if (!PickMenuItem(s, "D") || !s.WaitForRow(10, "F10=delete         ESC=Quit"))
    return false;
  s.Type(keys::kF10);
  return true;
}

bool SortByName(TerminalSession& s, const ModemSim*) {
  if (!PickMenuItem(s, "S") || !s.WaitForText(" ENTER=pick  ESC=exit ")) return false;
  s.Type(keys::kDown);  // descending, so the sorted list differs
  s.Type(keys::kEnter);
  return true;
}

bool SaveASpeed(TerminalSession& s, const ModemSim*) {
  if (!PickMenuItem(s, "C") || !s.WaitForRow(3, "Configure The Tavlik")) return false;
  s.Type(keys::kTab);
  s.TypeText("2400");  // replaces 1200
  if (!s.WaitForRow(7, "2400")) return false;
  s.Type(keys::kF1);
  return true;
}

bool FinishACall(TerminalSession& s, const ModemSim* sim) {
  if (!QuickDial(s, *sim) || !LiftAndTime(s, *sim)) return false;
  s.Type(keys::kEsc);
  if (!s.WaitForRow(2, kFinalNotes)) return false;
  s.Type(keys::kF1);
  return true;
}

const char* EndText(End end) {
  switch (end) {
    case End::FilesProblemBox:
      return "the files problem box";
    case End::DiskFullBox:
      return "the disk full box, ended by a key";
    case End::MainScreenAgain:
      return "no box, the main screen again";
  }
  return "?";
}

class DiskFull : public ::testing::TestWithParam<std::tuple<DiskCase, Medium>> {};

TEST_P(DiskFull, EndsInItsRouteWithEveryFileAsItWas) {
  const auto& [c, medium] = GetParam();
  ScratchDir dir;
  std::unique_ptr<SmallFileSystem> disk;
  if (medium == Medium::FullFileSystem) {
    disk = std::make_unique<SmallFileSystem>(dir.path());
    if (!disk->mounted())
      GTEST_SKIP() << "cannot mount a file system here: " << disk->error();
  }
  ScratchDir simDir;
  std::unique_ptr<ModemSim> sim;
  std::vector<std::string> args;
  if (c.modem) {
    sim = std::make_unique<ModemSim>(simDir.path());
    args = {"--com1", sim->link().string()};
  }
  dir.Write("tavlik.cnf", DefaultSettingsBytes());
  dir.Write("tavlik.lst", ListFileBytes(c.rows));
  if (c.oldLog) dir.Write("tavlik.log", EarlierLog(medium));
  if (c.oldBackup) dir.Write("tavlik.old", ListFileBytes({{"Older", "", "1", 0}}));
  if (disk) {
    ASSERT_TRUE(disk->Fill("filler"));
  }
  const auto before = Snapshot(dir);

  const int limit = medium == Medium::FileSizeLimit ? c.limitBlocks : -1;
  TerminalSession s(DialerOptions(dir, args, limit));
  const int count = static_cast<int>(c.rows.size());
  ASSERT_TRUE(ListShows(s, count)) << s.ScreenText();
  ASSERT_TRUE(c.write(s, sim.get())) << s.ScreenText();

  switch (c.end) {
    case End::FilesProblemBox:
      ASSERT_TRUE(s.WaitForText("PROBLEM!  You are either in the wrong"))
          << s.ScreenText();
      EXPECT_EQ(ExitCode(s.WaitExit()), 0);
      EXPECT_EQ(s.CursorRow(), 22);
      break;
    case End::DiskFullBox:
      ASSERT_TRUE(s.WaitForText("PROBLEM!  Your disk is full.  This")) << s.ScreenText();
      s.Settle();
      EXPECT_TRUE(s.Running()) << "the box waits for a key";
      s.Type("x");
      EXPECT_EQ(ExitCode(s.WaitExit()), 0);
      EXPECT_NE(s.ScreenText().find("problem and try again.  Press a key."),
                std::string::npos);
      break;
    case End::MainScreenAgain:
      // A call record that could not be logged is said first.
      if (c.modem) {
        ASSERT_TRUE(s.WaitForRow(25, kNotLogged)) << s.ScreenText();
        EXPECT_EQ(s.BellsAfter(0, 2), 2);
        s.Type("x");
      }
      ASSERT_TRUE(s.WaitUntil([&] { return !RowHas(s, 2, kFinalNotes); }));
      ASSERT_TRUE(ListShows(s, count)) << s.ScreenText();
      s.Settle();
      EXPECT_EQ(s.ScreenText().find("PROBLEM!"), std::string::npos) << s.ScreenText();
      s.Type(keys::kEsc);
      EXPECT_EQ(ExitCode(s.WaitExit()), 0);
      break;
  }
  const auto after = Snapshot(dir);
  EXPECT_EQ(after.size(), before.size());
  for (const auto& [name, bytes] : before) {
    const auto now = after.find(name);
    ASSERT_NE(now, after.end()) << name << " is gone";
    EXPECT_EQ(now->second, bytes) << name << " changed";
  }
  for (const auto& [name, bytes] : after) {
    EXPECT_TRUE(before.contains(name)) << name << " was left behind";
  }
  std::printf("disk full (%s) on %s: %s; every file as it was\n",
              medium == Medium::FileSizeLimit ? "file-size limit" : "full file system",
              c.name, EndText(c.end));
}

INSTANTIATE_TEST_SUITE_P(
    Fault, DiskFull,
    ::testing::Combine(
        ::testing::Values(
            DiskCase{"AddEntry", 1, PaddedRows(10), false, false, false, AddAnEntry,
                     End::FilesProblemBox},
            DiskCase{"DeleteEntry", 1, PaddedRows(10), false, false, false,
                     DeleteTheFirst, End::FilesProblemBox},
            // The settings file is smaller than one block: nothing may be written.
            DiskCase{"Settings", 0, PaddedRows(10), false, false, false, SaveASpeed,
                     End::FilesProblemBox},
            DiskCase{"Sort", 1, PaddedRows(10), false, true, false, SortByName,
                     End::DiskFullBox},
            // The list is small enough to be written: the call must not be
            // counted once its record could not be logged.
            DiskCase{"LogAfterACall", 1, PaddedRows(1), true, false, true, FinishACall,
                     End::MainScreenAgain}),
        ::testing::Values(Medium::FileSizeLimit, Medium::FullFileSystem)),
    [](const ::testing::TestParamInfo<DiskFull::ParamType>& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == Medium::FileSizeLimit ? "UnderALimit"
                                                               : "OnAFullDisk");
    });

}  // namespace
}  // namespace tavlik::testing

namespace tavlik::testing {
namespace {

// The log has room for the call's record but the list has none for its
// rewrite: the call is logged and not counted, row 25 says so with two
// beeps, and after a key the whole screen is painted again (no piece of the
// dialing window stays beside the list).
TEST(DiskFull, AListThatCannotTakeTheCountAfterALoggedCall) {
  for (const Medium medium : {Medium::FileSizeLimit, Medium::FullFileSystem}) {
    SCOPED_TRACE(medium == Medium::FileSizeLimit ? "file-size limit"
                                                 : "full file system");
    ScratchDir dir;
    std::unique_ptr<SmallFileSystem> disk;
    if (medium == Medium::FullFileSystem) {
      disk = std::make_unique<SmallFileSystem>(dir.path());
      if (!disk->mounted()) {
        std::printf("full file system skipped: %s\n", disk->error().c_str());
        continue;
      }
    }
    ScratchDir simDir;
    ModemSim sim(simDir.path());
    const std::string list = ListFileBytes(PaddedRows(10));  // over 512 bytes
    // On the full file system the log's one page has room for the record.
    const std::string oldLog = Crlf(LogHeading());
    dir.Write("tavlik.cnf", DefaultSettingsBytes());
    dir.Write("tavlik.lst", list);
    if (disk) {
      dir.Write("tavlik.log", oldLog);
      ASSERT_TRUE(disk->Fill("filler"));
    }
    const int limit = disk ? -1 : 1;
    TerminalSession s(DialerOptions(dir, {"--com1", sim.link().string()}, limit));
    ASSERT_TRUE(ListShows(s, 10)) << s.ScreenText();
    const std::vector<ScreenCell> idle = {s.Cell(10, 42), s.Cell(14, 43), s.Cell(12, 79)};
    // Counted before the call: its end may beep before FinishACall returns.
    const int bells = s.BellCount();
    ASSERT_TRUE(FinishACall(s, &sim)) << s.ScreenText();
    ASSERT_TRUE(ShowsRow(s, 25, "The call was logged, but its count could not be saved."))
        << s.ScreenText();
    EXPECT_EQ(s.BellsAfter(bells, 2), 2);
    EXPECT_EQ(s.ScreenText().find("PROBLEM!"), std::string::npos) << s.ScreenText();
    s.Type("x");
    ASSERT_TRUE(ListShows(s, 10)) << s.ScreenText();
    s.Settle();
    const std::vector<ScreenCell> after = {s.Cell(10, 42), s.Cell(14, 43),
                                           s.Cell(12, 79)};
    for (std::size_t i = 0; i < idle.size(); ++i) {
      EXPECT_EQ(after[i].glyph, idle[i].glyph) << i << "\n" << s.ScreenText();
      EXPECT_EQ(after[i].bg, idle[i].bg) << i;
    }
    EXPECT_FALSE(RowHas(s, 25, "count could not be saved")) << s.ScreenText();
    s.Type(keys::kEsc);
    EXPECT_EQ(ExitCode(s.WaitExit()), 0);

    EXPECT_EQ(dir.Read("tavlik.lst"), list);
    const std::vector<std::string> log = CrlfLines(dir.Read("tavlik.log"));
    ASSERT_EQ(log.size(), 3u) << dir.Read("tavlik.log");
    EXPECT_EQ(log[0], LogHeading()[0]);
    EXPECT_TRUE(log[2].starts_with(" Name 001 ")) << log[2];
    std::vector<std::string> files = {"tavlik.cnf", "tavlik.log", "tavlik.lst"};
    if (disk) files.insert(files.begin(), "filler");
    EXPECT_EQ(dir.Files(), files);
  }
}

// The first call of a list starts its log. On a full disk that fails with
// the files problem box; the next call, with room again, must still start
// the log with its heading rather than add to a log left without one.
TEST(DiskFull, ALogThatCouldNotBeStartedStartsWithItsHeadingNextTime) {
  ScratchDir dir;
  SmallFileSystem disk(dir.path());
  if (!disk.mounted())
    GTEST_SKIP() << "cannot mount a file system here: " << disk.error();
  ScratchDir simDir;
  ModemSim sim(simDir.path());
  const std::vector<std::string> args = {"--com1", sim.link().string()};
  const std::string list = ListFileBytes({{"Ann", "", "5550101", 3}});
  dir.Write("tavlik.cnf", DefaultSettingsBytes());
  dir.Write("tavlik.lst", list);
  ASSERT_TRUE(disk.Fill("filler"));
  {
    TerminalSession s(DialerOptions(dir, args));
    ASSERT_TRUE(ListShows(s, 1)) << s.ScreenText();
    ASSERT_TRUE(FinishACall(s, &sim)) << s.ScreenText();
    ASSERT_TRUE(s.WaitForText("PROBLEM!  You are either in the wrong")) << s.ScreenText();
    EXPECT_EQ(ExitCode(s.WaitExit()), 0);
  }
  EXPECT_EQ(dir.Read("tavlik.lst"), list);
  EXPECT_EQ(dir.Files(),
            (std::vector<std::string>{"filler", "tavlik.cnf", "tavlik.lst"}));

  std::filesystem::remove(dir.path() / "filler");
  TerminalSession s(DialerOptions(dir, args));
  ASSERT_TRUE(ListShows(s, 1)) << s.ScreenText();
  ASSERT_TRUE(FinishACall(s, &sim)) << s.ScreenText();
  ASSERT_TRUE(ListShows(s, 1)) << s.ScreenText();
  const std::vector<std::string> log = CrlfLines(dir.Read("tavlik.log"));
  ASSERT_EQ(log.size(), 3u) << dir.Read("tavlik.log");
  EXPECT_EQ(log[0], LogHeading()[0]);
  EXPECT_EQ(log[1], LogHeading()[1]);
  EXPECT_TRUE(log[2].starts_with(" Ann ")) << log[2];
  EXPECT_EQ(dir.Read("tavlik.lst"), ListFileBytes({{"Ann", "", "5550101", 4}}));
  std::printf(
      "disk full when the log is started: the files problem box; "
      "the next call starts it with its heading\n");
}

}  // namespace
}  // namespace tavlik::testing
