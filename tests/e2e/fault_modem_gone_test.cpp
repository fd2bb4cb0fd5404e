// A modem that disappears (its line closed from the far end) at each step of
// a dial and a call. Each step ends in its own route: the modem message and
// a restart while commands are still to be sent (a redial's included), the wait for the
// ring going on once they are all out, the call timer going on once the port is closed.
// The program never hangs or spins, and neither the list nor the log is
// damaged: the list changes only by the counted call, the log only by whole
// records.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>

#include "fault_helpers.h"

namespace tavlik::testing {
namespace {

const std::string kModemMessage =
    " Modem doesn't respond to any commands. Fix and press ENTER to restart program.";

enum class Gone {
  BeforeHangUp,
  DuringInit,
  DuringDialWait,
  AwaitingAnswer,
  BeforeARedial,
  DuringTimer
};
enum class Route { ModemMessage, WaitGoesOn, TimerGoesOn };

struct Case {
  Gone when;
  Route route;
  const char* name;
};

// Dials and makes the modem disappear at the step; false when a command or
// screen on the way did not come.
bool DisappearAt(TerminalSession& s, ModemSim& sim, Gone when) {
  switch (when) {
    case Gone::BeforeHangUp:  // gone by the time the port is opened
      sim.Disappear();
      s.Type(keys::kEnter);
      return true;
    case Gone::DuringInit:
    case Gone::DuringDialWait:
      if (DialUntil(s, sim, when == Gone::DuringInit ? LastInitLine() : "\r\r") ==
          std::string::npos)
        return false;
      sim.Disappear();
      return true;
    case Gone::AwaitingAnswer:
      if (!QuickDial(s, sim)) return false;
      sim.Disappear();
      return true;
    case Gone::BeforeARedial:  // in the two seconds after "Busy!"
      if (!QuickDial(s, sim) || !s.WaitForRow(25, "Busy!")) return false;
      sim.Disappear();
      return true;
    case Gone::DuringTimer:
      if (!QuickDial(s, sim) || !LiftAndTime(s, sim)) return false;
      sim.Disappear();
      return true;
  }
  return false;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ModemGone : public ::testing::TestWithParam<Case> {};

TEST_P(ModemGone, EndsInItsRouteWithoutSpinningOrDamage) {
  const Case c = GetParam();
  ScratchDir dir;
  std::vector<ModemRule> rules;
  if (c.when == Gone::BeforeARedial) rules.push_back({"", "BUSY", 1.0});
  ModemSim sim(dir.path(), rules);
  const std::string lock = LockPathOf(sim);
  const std::vector<ListRow> rows = {{"Ann", "", "5550101", 3},
                                     {"Bob", "", "5550102", 8}};
  const std::string list = ListFileBytes(rows);
  // A log with one earlier call in it.
  const std::string log =
      Crlf({LogHeading()[0], LogHeading()[1],
            " Bob" + std::string(38, ' ') + "Jan  5, 2OO1    9:O5:O7 am   OO:O1:12"});
  dir.Write("tavlik.cnf", DefaultSettingsBytes());
  dir.Write("tavlik.lst", list);
  dir.Write("tavlik.log", log);
  TerminalSession s(DialerOptions(dir, {"--com1", sim.link().string()}));
  ASSERT_TRUE(ListShows(s, 2)) << s.ScreenText();
  ASSERT_TRUE(DisappearAt(s, sim, c.when)) << s.ScreenText();

  std::string expectedList = list;
  std::string outcome;
  switch (c.route) {
    case Route::ModemMessage: {
      ASSERT_TRUE(s.WaitUntil([&] { return StartsAt(s, 25, 1, kModemMessage); }))
          << s.ScreenText();
      EXPECT_NE(LockOwner(lock), s.pid()) << "the port is let go";
      EXPECT_TRUE(StaysIdle(s));
      EXPECT_TRUE(StartsAt(s, 25, 1, kModemMessage));
      s.Type(keys::kEnter);
      ASSERT_TRUE(s.WaitUntil([&] { return !RowHas(s, 25, "Modem doesn't respond"); }));
      ASSERT_TRUE(ListShows(s, 2)) << s.ScreenText();
      outcome = "modem message, ENTER restarts";
      break;
    }
    case Route::WaitGoesOn: {
      ASSERT_TRUE(s.WaitForRow(25, kLiftPhone)) << s.ScreenText();
      const std::string clock = Cells(s, 25, 69, 79);
      EXPECT_TRUE(StaysIdle(s));
      EXPECT_NE(Cells(s, 25, 69, 79), clock) << "the clock stopped";
      EXPECT_TRUE(StartsAt(s, 25, 1, kLiftPhone)) << s.ScreenText();
      // The hang-up cannot reach a modem that is gone: the call is not timed.
      s.Type(keys::kEnter);
      ASSERT_TRUE(ListShows(s, 2)) << s.ScreenText();
      EXPECT_FALSE(RowHas(s, 25, "Call timer"));
      outcome = "the wait goes on, ENTER restarts untimed";
      break;
    }
    case Route::TimerGoesOn: {
      const std::string timer = Cells(s, 25, 14, 21);
      EXPECT_TRUE(StaysIdle(s));
      EXPECT_NE(Cells(s, 25, 14, 21), timer) << "the timer stopped";
      s.Type(keys::kEsc);
      ASSERT_TRUE(s.WaitForRow(2, kFinalNotes)) << s.ScreenText();
      s.Type(keys::kF1);
      ASSERT_TRUE(ListShows(s, 2)) << s.ScreenText();
      std::vector<ListRow> counted = rows;
      ++counted[0].calls;
      expectedList = ListFileBytes(counted);
      outcome = "the timer goes on, the call is logged and counted";
      break;
    }
  }
  EXPECT_EQ(dir.Read("tavlik.lst"), expectedList);
  const std::string logNow = dir.Read("tavlik.log");
  ASSERT_TRUE(logNow.starts_with(log)) << logNow;
  const std::vector<std::string> added = CrlfLines(logNow.substr(log.size()));
  if (c.route == Route::TimerGoesOn) {
    ASSERT_EQ(added.size(), 1u) << logNow;
    EXPECT_TRUE(added[0].starts_with(" Ann ")) << added[0];
    EXPECT_EQ(added[0].size(), 79u);
    EXPECT_TRUE(logNow.ends_with("\r\n"));
  } else {
    EXPECT_TRUE(added.empty()) << logNow;
  }

  s.Type(keys::kEsc);
  EXPECT_EQ(ExitCode(s.WaitExit()), 0);
  EXPECT_NE(LockOwner(lock), s.pid());
  std::printf("modem gone %s: %s; idle; list and log whole\n", c.name, outcome.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Fault, ModemGone,
    ::testing::Values(Case{Gone::BeforeHangUp, Route::ModemMessage, "BeforeHangUp"},
                      Case{Gone::DuringInit, Route::ModemMessage, "DuringInit"},
                      Case{Gone::DuringDialWait, Route::WaitGoesOn, "DuringDialWait"},
                      Case{Gone::AwaitingAnswer, Route::WaitGoesOn, "AwaitingAnswer"},
                      // The redial prepares the modem anew on the port still
                      // open: its first command fails.
                      Case{Gone::BeforeARedial, Route::ModemMessage, "BeforeARedial"},
                      Case{Gone::DuringTimer, Route::TimerGoesOn, "DuringTimer"}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace tavlik::testing
