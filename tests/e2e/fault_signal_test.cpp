// SIGTERM, SIGHUP, SIGINT and SIGQUIT at the moments the dialer holds the most: the
// modem being prepared, the dial wait, the call timer, an open form; the other
// signals that would end a program (SIGUSR1, SIGUSR2, SIGALRM, SIGPWR) during
// the dial wait and the call timer. Each
// ends the program by that signal with the modem's line let go, its lock
// removed and the terminal given back as it was found.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>

#include "fault_helpers.h"

namespace tavlik::testing {
namespace {

enum class Moment { Preparing, DialWait, CallTimer, AddForm };

const char* MomentName(Moment m) {
  switch (m) {
    case Moment::Preparing:
      return "Preparing";
    case Moment::DialWait:
      return "DialWait";
    case Moment::CallTimer:
      return "CallTimer";
    case Moment::AddForm:
      return "AddForm";
  }
  return "?";
}

// Drives the dialer to the moment; false when a screen or a command on the
// way did not come.
bool ReachMoment(TerminalSession& s, const ModemSim& sim, Moment moment) {
  switch (moment) {
    case Moment::Preparing:  // in the wait after the hang-up command
      return DialUntil(s, sim, "ATH0\r") != std::string::npos;
    case Moment::DialWait:
      return DialUntil(s, sim, "\r\r") != std::string::npos;
    case Moment::CallTimer:
      return QuickDial(s, sim) && LiftAndTime(s, sim) &&
             s.WaitUntil([&] { return Cells(s, 25, 14, 21) != "OO:OO:OO"; });
    case Moment::AddForm:
      if (!PickMenuItem(s, "") || !s.WaitForRow(11, " Add to The Tavlik's list "))
        return false;
      s.TypeText("Half typed");
      return s.WaitForText("Half typed");
  }
  return false;
}

void PrintTo(Moment m, std::ostream* os) { *os << MomentName(m); }

class SignalAt : public ::testing::TestWithParam<std::tuple<int, Moment>> {};

TEST_P(SignalAt, EndsByTheSignalWithLineLockAndTerminalGivenBack) {
  const auto [signo, moment] = GetParam();
  ScratchDir dir;
  ModemSim sim(dir.path());
  const std::string lock = LockPathOf(sim);
  const std::string list = ListFileBytes({{"Ann", "", "5550101", 3}});
  dir.Write("tavlik.cnf", DefaultSettingsBytes());
  dir.Write("tavlik.lst", list);
  TerminalSession s(DialerOptions(dir, {"--com1", sim.link().string()}));
  ASSERT_TRUE(ListShows(s, 1)) << s.ScreenText();
  ASSERT_TRUE(ReachMoment(s, sim, moment)) << s.ScreenText();
  const bool portUsed = moment != Moment::AddForm;
  if (moment == Moment::Preparing || moment == Moment::DialWait) {
    EXPECT_EQ(LockOwner(lock), s.pid()) << "the port is held while dialing";
  }

  // What the program changed, so that the checks after it can fail.
  termios running{};
  ASSERT_TRUE(s.PtyModes(running));
  EXPECT_EQ(running.c_lflag & (ECHO | ICANON), 0u);
  EXPECT_TRUE(s.AltScreen());

  s.Signal(signo);
  const int status = s.WaitExit();
  ASSERT_NE(status, -1) << "still running after the signal\n" << s.ScreenText();
  EXPECT_TRUE(KilledBy(status, signo)) << "wait status " << status;

  termios after{};
  ASSERT_TRUE(s.PtyModes(after));
  EXPECT_EQ(after.c_lflag & ECHO, static_cast<tcflag_t>(ECHO));
  EXPECT_EQ(after.c_lflag & ICANON, static_cast<tcflag_t>(ICANON));
  EXPECT_TRUE(s.CursorVisible());
  EXPECT_FALSE(s.AltScreen());
  EXPECT_NE(LockOwner(lock), s.pid());
  if (portUsed) {
    // The modem is still there, so no other program can have its line: the
    // lock (a stale one left by someone else included) is gone.
    EXPECT_FALSE(std::filesystem::exists(lock));
    EXPECT_TRUE(s.WaitUntil([&] { return sim.LineClosedByDialer(); }));
  }
  if (moment == Moment::DialWait) {
    // The dial that went out was hung up before the line was let go.
    EXPECT_TRUE(sim.Received().ends_with("\r\rATH0\r")) << sim.Received();
  }
  // Nothing was saved or logged half-way.
  EXPECT_EQ(dir.Read("tavlik.lst"), list);
  EXPECT_FALSE(dir.Exists("tavlik.log"));
  std::printf(
      "SIG%s during %s: ended by it, %s\n", sigabbrev_np(signo), MomentName(moment),
      portUsed ? "line closed, lock gone, terminal restored" : "terminal restored");
}

const auto kName = [](const ::testing::TestParamInfo<SignalAt::ParamType>& info) {
  return std::string("SIG") + sigabbrev_np(std::get<0>(info.param)) +
         MomentName(std::get<1>(info.param));
};

INSTANTIATE_TEST_SUITE_P(
    OtherSignals, SignalAt,
    ::testing::Combine(::testing::Values(SIGUSR1, SIGUSR2, SIGALRM, SIGPWR),
                       ::testing::Values(Moment::DialWait, Moment::CallTimer)),
    kName);

INSTANTIATE_TEST_SUITE_P(
    Fault, SignalAt,
    ::testing::Combine(::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT),
                       ::testing::Values(Moment::Preparing, Moment::DialWait,
                                         Moment::CallTimer, Moment::AddForm)),
    [](const ::testing::TestParamInfo<SignalAt::ParamType>& info) {
      return std::string("SIG") + sigabbrev_np(std::get<0>(info.param)) +
             MomentName(std::get<1>(info.param));
    });

}  // namespace
}  // namespace tavlik::testing

namespace tavlik::testing {
namespace {

// A signal that the caller set to be ignored (as nohup does for SIGHUP)
// stays ignored, beyond the four a user sends to end a program: the dialer
// goes on, and one that the caller did not ignore still ends it.
TEST(SignalIgnored, ACallersIgnoredSignalStaysIgnoredAndAnotherStillEnds) {
  ScratchDir dir;
  dir.Write("tavlik.cnf", DefaultSettingsBytes());
  dir.Write("tavlik.lst",
            ListFileBytes({{"Ann", "", "5550101", 0}, {"Bob", "", "5550102", 0}}));
  struct sigaction ignore {};
  struct sigaction before {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGUSR1, &ignore, &before);
  TerminalSession s(DialerOptions(dir));
  sigaction(SIGUSR1, &before, nullptr);
  ASSERT_TRUE(ListShows(s, 2)) << s.ScreenText();

  s.Signal(SIGUSR1);
  s.Type(keys::kDown);
  ASSERT_TRUE(s.WaitUntil([&] { return BarOnRow(s, 13); })) << s.ScreenText();
  EXPECT_TRUE(s.Running());

  s.Signal(SIGUSR2);
  const int status = s.WaitExit();
  ASSERT_NE(status, -1) << "still running after SIGUSR2";
  EXPECT_TRUE(KilledBy(status, SIGUSR2)) << "wait status " << status;
}

}  // namespace
}  // namespace tavlik::testing
