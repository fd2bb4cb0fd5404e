// The dialer killed (SIGKILL) at random moments just after the key that
// saves the list: the list file is always the old list or the new one,
// whole, and the next run starts on it and shows it. Each run is the next
// run of the one killed before it, so whatever a kill leaves behind is what
// the following run has to cope with.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <thread>

#include "fault_helpers.h"

namespace tavlik::testing {
namespace {

// The scratch copies a save may leave when killed between naming its
// complete copy and moving it over the file (".NAME.PID.tmp"); the next save
// of that file takes them away.
bool IsScratchOf(const std::string& file, const std::string& name) {
  const std::string head = "." + name + ".";
  if (!file.starts_with(head) || !file.ends_with(".tmp") ||
      file.size() <= head.size() + 4)
    return false;
  const std::string pid = file.substr(head.size(), file.size() - head.size() - 4);
  return pid.find_first_not_of("0123456789") == std::string::npos;
}

std::vector<std::string> ScratchCopies(const ScratchDir& dir, const std::string& name) {
  std::vector<std::string> found;
  for (const std::string& file : dir.Files()) {
    if (IsScratchOf(file, name)) found.push_back(file);
  }
  return found;
}

// The names in dir that are neither allowed nor scratch copies of the list
// or its backup.
std::vector<std::string> StrayBesideScratch(const ScratchDir& dir,
                                            const std::set<std::string>& allowed) {
  std::vector<std::string> stray;
  for (const std::string& file : StrayFiles(dir, allowed)) {
    if (!IsScratchOf(file, "tavlik.lst") && !IsScratchOf(file, "tavlik.old"))
      stray.push_back(file);
  }
  return stray;
}

struct Tally {
  int kills = 0;
  int old = 0;
  int fresh = 0;
  int scratchLeft = 0;
};

// One kind of save: the keys that lead up to the saving key, the key, and
// the list it writes.
struct SaveKind {
  const char* what;  // for the printed count: "adds", "sorts" ...
  // Drives the freshly started program up to the saving key; false when a
  // screen on the way did not show.
  std::function<bool(TerminalSession&, const std::vector<ListRow>&, int run)> approach;
  std::string_view saveKey;
  // Text the program writes to the screen just before it starts writing the
  // file, when the key starts other work first; the delay counts from it.
  std::string_view savingShows;
  // Keys from the screen after a save back to the main list.
  std::string_view backToList;
  std::function<std::vector<ListRow>(const std::vector<ListRow>&, int run)> saved;
  // Checks the other files after a kill; told whether the list was saved.
  std::function<void(const ScratchDir&, bool listSaved)> afterKill;
  std::set<std::string> mayLeave;  // besides the list and the settings
  std::vector<std::string> args;
};

// Runs `kills` chained runs in dir, each killed 0-20 ms after its saving
// key, starting from rows on disk; returns the tally and leaves in rows what
// the file holds at the end.
Tally KillSaves(const ScratchDir& dir, const SaveKind& kind, std::vector<ListRow>& rows,
                int kills, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delayMicros(0, 20000);
  Tally tally;
  std::set<std::string> allowed = kind.mayLeave;
  allowed.insert({"tavlik.cnf", "tavlik.lst"});
  std::set<std::string> scratchSeen;

  for (int run = 0; run < kills; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const std::string oldBytes = ListFileBytes(rows);
    const std::vector<ListRow> next = kind.saved(rows, run);
    const std::string newBytes = ListFileBytes(next);
    EXPECT_EQ(dir.Read("tavlik.lst"), oldBytes);

    TerminalSession s(DialerOptions(dir, kind.args));
    // The run after a kill starts and shows the list as the kill left it.
    if (!ListShows(s, static_cast<int>(rows.size()))) {
      ADD_FAILURE() << "the list does not show after a kill\n" << s.ScreenText();
      return tally;
    }
    if (!kind.approach(s, rows, run)) {
      ADD_FAILURE() << "the saving screen does not show\n" << s.ScreenText();
      return tally;
    }
    const int delay = delayMicros(random);
    const std::size_t mark = s.Output().size();
    s.Type(kind.saveKey);
    // Looked for in what the program writes: the screen may be redrawn
    // before the harness looks at it.
    if (!kind.savingShows.empty() && !s.WaitUntil([&] {
          return s.Output().find(kind.savingShows, mark) != std::string::npos;
        })) {
      ADD_FAILURE() << "the save does not begin\n" << s.ScreenText();
      return tally;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    s.Signal(SIGKILL);
    const int status = s.WaitExit();
    EXPECT_TRUE(KilledBy(status, SIGKILL)) << "status " << status;
    ++tally.kills;

    const std::string now = dir.Read("tavlik.lst");
    const bool saved = now == newBytes;
    if (saved) {
      ++tally.fresh;
      rows = next;
    } else if (now == oldBytes) {
      ++tally.old;
    } else {
      ADD_FAILURE() << "killed " << delay << " us after the key: the list holds "
                    << now.size() << " bytes, neither the old list (" << oldBytes.size()
                    << ") nor the new one (" << newBytes.size() << ")";
      return tally;
    }
    // A scratch copy is this save's complete list, or one an earlier kill
    // left that no save since got far enough to replace.
    std::set<std::string> scratchNow;
    for (const std::string& name : ScratchCopies(dir, "tavlik.lst")) {
      scratchNow.insert(name);
      if (scratchSeen.contains(name)) continue;
      ++tally.scratchLeft;
      const std::string scratch = dir.Read(name);
      EXPECT_TRUE(scratch == newBytes || scratch == oldBytes)
          << "a scratch copy of " << scratch.size() << " bytes";
    }
    EXPECT_LE(scratchNow.size(), 1u) << "a save takes away the scratch copies before it";
    scratchSeen = scratchNow;
    EXPECT_EQ(StrayBesideScratch(dir, allowed), std::vector<std::string>{});
    if (kind.afterKill) kind.afterKill(dir, saved);
    if (::testing::Test::HasFatalFailure()) return tally;
  }
  return tally;
}

// A last run that is not killed: it saves once, ends with ESC, and leaves
// no scratch file however the kills left the directory.
void CleanSave(const ScratchDir& dir, const SaveKind& kind, std::vector<ListRow>& rows,
               int run) {
  TerminalSession s(DialerOptions(dir, kind.args));
  ASSERT_TRUE(ListShows(s, static_cast<int>(rows.size()))) << s.ScreenText();
  ASSERT_TRUE(kind.approach(s, rows, run)) << s.ScreenText();
  s.Type(kind.saveKey);
  rows = kind.saved(rows, run);
  ASSERT_TRUE(s.WaitUntil([&] { return dir.Read("tavlik.lst") == ListFileBytes(rows); }))
      << "the list was not saved";
  // Each key is typed once the screen that takes it is drawn and the program
  // waits: screens empty the keyboard buffer as they open.
  const int count = static_cast<int>(rows.size());
  ASSERT_TRUE(s.WaitForRow(22, TotalText(count))) << s.ScreenText();
  s.Settle();
  if (!kind.backToList.empty()) {
    s.Type(kind.backToList);
    ASSERT_TRUE(ListShows(s, count)) << s.ScreenText();
    s.Settle();
  }
  ASSERT_TRUE(ListShows(s, count)) << s.ScreenText();
  s.Type(keys::kEsc);
  EXPECT_EQ(ExitCode(s.WaitExit()), 0);
  EXPECT_EQ(ScratchCopies(dir, "tavlik.lst"), std::vector<std::string>{});
}

void Report(const SaveKind& kind, const Tally& t) {
  std::printf(
      "killed %d %s: %d whole (%d old, %d new, %d left a complete scratch copy)\n",
      t.kills, kind.what, t.old + t.fresh, t.old, t.fresh, t.scratchLeft);
}

// Runs are short, so each kind is killed far more often than the 200 in all
// asked of the set; the call's runs take longest and get fewer.
constexpr int kKills = 100;
constexpr int kCallKills = 40;

void RunKills(const SaveKind& kind, std::vector<ListRow> rows, int kills, unsigned seed,
              ScratchDir* given = nullptr) {
  ScratchDir own;
  const ScratchDir& dir = given != nullptr ? *given : own;
  if (!dir.Exists("tavlik.cnf")) dir.Write("tavlik.cnf", DefaultSettingsBytes());
  dir.Write("tavlik.lst", ListFileBytes(rows));
  const Tally tally = KillSaves(dir, kind, rows, kills, seed);
  Report(kind, tally);
  EXPECT_EQ(tally.kills, kills);
  EXPECT_EQ(tally.old + tally.fresh, tally.kills);
  if (!::testing::Test::HasFailure()) CleanSave(dir, kind, rows, kills);
}

bool FormShows(TerminalSession& s, std::string_view title) {
  return s.WaitUntil([&] { return RowHas(s, 11, title) && RowHas(s, 23, "F1=Save"); });
}

TEST(KilledWhileSaving, AnAddedEntry) {
  SaveKind kind;
  kind.what = "adds";
  const auto number = [](int run) { return "77" + std::to_string(1000 + run); };
  kind.approach = [&](TerminalSession& s, const std::vector<ListRow>&, int run) {
    if (!PickMenuItem(s, "") || !FormShows(s, " Add to The Tavlik's list ")) return false;
    s.TypeText("Added " + std::to_string(run));
    s.Type(keys::kTab);
    s.Type(keys::kTab);
    s.TypeText(number(run));
    return s.WaitForText(number(run));
  };
  kind.saveKey = keys::kF1;
  kind.saved = [&](const std::vector<ListRow>& rows, int run) {
    std::vector<ListRow> next = rows;
    next.push_back({"Added " + std::to_string(run), "", number(run), 0});
    return next;
  };
  // Room for every add and the clean one after them.
  RunKills(kind, PaddedRows(300 - kKills - 1), kKills, 1001);
}

TEST(KilledWhileSaving, AnEditedEntry) {
  SaveKind kind;
  kind.what = "edits";
  kind.approach = [](TerminalSession& s, const std::vector<ListRow>& rows, int run) {
    const std::size_t at = static_cast<std::size_t>(run) % rows.size();
    for (std::size_t i = 0; i < at; ++i) s.Type(keys::kDown);
    if (!PickMenuItem(s, "E") || !FormShows(s, " Edit an entry ")) return false;
    if (!s.WaitForRow(15, rows[at].name)) return false;
    s.TypeText("X");  // goes in front of the name
    return s.WaitForRow(15, "X" + rows[at].name);
  };
  kind.saveKey = keys::kF1;
  kind.saved = [](const std::vector<ListRow>& rows, int run) {
    std::vector<ListRow> next = rows;
    ListRow& row = next[static_cast<std::size_t>(run) % rows.size()];
    row.name = "X" + row.name;
    return next;
  };
  RunKills(kind, PaddedRows(300), kKills, 1002);
}

TEST(KilledWhileSaving, ADeletedEntry) {
  SaveKind kind;
  kind.what = "deletes";
  kind.approach = [](TerminalSession& s, const std::vector<ListRow>& rows, int) {
    if (!PickMenuItem(s, "D")) return false;
    const int count = static_cast<int>(rows.size());
    return s.WaitUntil([&] {
      return RowHas(s, 10, "F10=delete         ESC=Quit") &&
             RowHas(s, 22, TotalText(count));
    });
  };
  kind.saveKey = keys::kF10;  // deletes the first entry, under the bar
  kind.backToList = keys::kEsc;
  kind.saved = [](const std::vector<ListRow>& rows, int) {
    return std::vector<ListRow>(rows.begin() + 1, rows.end());
  };
  RunKills(kind, PaddedRows(300), kKills, 1003);
}

std::vector<ListRow> ByName(std::vector<ListRow> rows, bool ascending) {
  std::stable_sort(rows.begin(), rows.end(), [&](const ListRow& a, const ListRow& b) {
    return ascending ? a.name < b.name : b.name < a.name;
  });
  return rows;
}

TEST(KilledWhileSaving, ASortedList) {
  ScratchDir dir;
  std::vector<ListRow> rows = PaddedRows(300);
  std::shuffle(rows.begin(), rows.end(), std::mt19937(7));
  // Each sort goes the other way from the order the file is in, so that the
  // new list always differs from the old one.
  const auto ascendingNext = [](const std::vector<ListRow>& now) {
    return ListFileBytes(now) != ListFileBytes(ByName(now, true));
  };
  // The backup: what the list file held before the last sort that got as
  // far as copying it.
  std::optional<std::string> backup;
  std::string listBefore;

  SaveKind kind;
  kind.what = "sorts";
  kind.approach = [&](TerminalSession& s, const std::vector<ListRow>& now, int) {
    listBefore = ListFileBytes(now);
    if (!PickMenuItem(s, "S") || !s.WaitForText(" ENTER=pick  ESC=exit ")) return false;
    if (!ascendingNext(now)) s.Type(keys::kDown);  // "Name - Descending Order"
    return true;
  };
  kind.saveKey = keys::kEnter;
  kind.savingShows = "Saving";  // "Saving your list", after the passes
  kind.saved = [&](const std::vector<ListRow>& now, int) {
    return ByName(now, ascendingNext(now));
  };
  kind.afterKill = [&](const ScratchDir& d, bool listSaved) {
    const std::optional<std::string> held =
        d.Exists("tavlik.old") ? std::optional(d.Read("tavlik.old")) : std::nullopt;
    if (listSaved) {
      EXPECT_EQ(held, listBefore) << "a saved sort keeps the list as it was";
    } else {
      EXPECT_TRUE(held == backup || held == listBefore)
          << "the backup holds " << (held ? held->size() : 0) << " bytes";
    }
    backup = held;
  };
  kind.mayLeave = {"tavlik.old"};
  RunKills(kind, rows, kKills, 1004, &dir);
}

TEST(KilledWhileSaving, TheListAfterACall) {
  ScratchDir dir;
  ModemSim sim(dir.path());
  const std::string lock = LockPathOf(sim);
  int records = 0;  // in the log so far

  SaveKind kind;
  kind.what = "saves after a call";
  kind.args = {"--com1", sim.link().string()};
  kind.approach = [&](TerminalSession& s, const std::vector<ListRow>&, int) {
    if (!QuickDial(s, sim) || !LiftAndTime(s, sim)) return false;
    s.Type(keys::kEsc);
    return s.WaitForRow(2, kFinalNotes);
  };
  kind.saveKey = keys::kF1;  // the log record, then the list with the count raised
  kind.saved = [](const std::vector<ListRow>& rows, int) {
    std::vector<ListRow> next = rows;
    ++next[0].calls;
    return next;
  };
  // The log is its heading and whole records; a saved list means its
  // record was logged first.
  kind.afterKill = [&](const ScratchDir& d, bool listSaved) {
    const std::string log = d.Read("tavlik.log");
    const std::vector<std::string> lines = CrlfLines(log);
    ASSERT_TRUE(log.empty() || log.ends_with("\r\n")) << "a log cut inside a line";
    if (!lines.empty()) {
      ASSERT_GE(lines.size(), 2u);
      EXPECT_EQ(lines[0], LogHeading()[0]);
      EXPECT_EQ(lines[1], LogHeading()[1]);
    }
    const int now = lines.empty() ? 0 : static_cast<int>(lines.size()) - 2;
    for (std::size_t i = 2; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].size(), 79u) << lines[i];
      EXPECT_TRUE(lines[i].starts_with(" Name 001 ")) << lines[i];
    }
    EXPECT_TRUE(now == records || now == records + 1) << now << " records";
    if (listSaved) {
      EXPECT_EQ(now, records + 1) << "the list counts a call never logged";
    }
    records = now;
  };
  kind.mayLeave = {"tavlik.log", "modem", "modem.tx"};
  RunKills(kind, PaddedRows(300), kCallKills, 1005, &dir);
  // The kills left the lock of a process that is gone; the clean run that
  // followed replaced it and gave it back.
  EXPECT_FALSE(std::filesystem::exists(lock));
}

}  // namespace
}  // namespace tavlik::testing
