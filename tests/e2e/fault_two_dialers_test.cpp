// Two dialers on one modem: the second, dialing while the first holds the
// line, gets the modem message and never touches the line; the first goes
// on undisturbed and completes its call; the line is free for the second
// afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fault_helpers.h"

namespace tavlik::testing {
namespace {

const std::string kModemMessage =
    " Modem doesn't respond to any commands. Fix and press ENTER to restart program.";

// How often the dialers opened the simulated line.
int LineOpens(const ScratchDir& simDir) {
  std::ifstream in(simDir.path() / "modem.tx");
  int opens = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("#open")) ++opens;
  }
  return opens;
}

TEST(TwoDialers, TheSecondGetsTheModemMessageAndTheFirstCallCompletes) {
  ScratchDir simDir;
  ModemSim sim(simDir.path());
  // The second names the line by its device, not by the link the first
  // uses: the lock goes by the device itself.
  const std::vector<std::string> argsA = {"--com1", sim.link().string()};
  const std::vector<std::string> argsB = {
      "--com1", std::filesystem::read_symlink(sim.link()).string()};
  ScratchDir dirA;
  ScratchDir dirB;
  for (const ScratchDir* dir : {&dirA, &dirB}) {
    dir->Write("tavlik.cnf", DefaultSettingsBytes());
  }
  dirA.Write("tavlik.lst", ListFileBytes({{"Ann", "", "5550101", 3}}));
  dirB.Write("tavlik.lst", ListFileBytes({{"Bob", "", "5550202", 0}}));
  TerminalSession a(DialerOptions(dirA, argsA));
  TerminalSession b(DialerOptions(dirB, argsB));
  ASSERT_TRUE(ListShows(a, 1)) << a.ScreenText();
  ASSERT_TRUE(ListShows(b, 1)) << b.ScreenText();

  // The first is preparing the modem when the second dials.
  a.Type(keys::kEnter);
  ASSERT_NE(ReceivedAfter(a, sim, "ATH0\r", 0), std::string::npos) << a.ScreenText();
  const int bells = b.BellCount();
  b.Type(keys::kEnter);
  ASSERT_TRUE(b.WaitUntil([&] { return StartsAt(b, 25, 1, kModemMessage); }))
      << b.ScreenText();
  EXPECT_EQ(b.BellsAfter(bells, 2), 2);

  // The first's waits run their full length, the second's message waits.
  ASSERT_TRUE(a.WaitForRow(25, kLiftPhone)) << a.ScreenText();
  EXPECT_TRUE(StartsAt(b, 25, 1, kModemMessage)) << b.ScreenText();
  ASSERT_TRUE(LiftAndTime(a, sim)) << a.ScreenText();
  a.Type(keys::kEsc);
  ASSERT_TRUE(a.WaitForRow(2, kFinalNotes)) << a.ScreenText();
  a.Type(keys::kF1);
  ASSERT_TRUE(ListShows(a, 1)) << a.ScreenText();
  EXPECT_EQ(dirA.Read("tavlik.lst"), ListFileBytes({{"Ann", "", "5550101", 4}}));
  const std::vector<std::string> log = CrlfLines(dirA.Read("tavlik.log"));
  ASSERT_EQ(log.size(), 3u);
  EXPECT_TRUE(log[2].starts_with(" Ann ")) << log[2];

  std::vector<std::string> first;
  for (const std::string& line : PreparationLines())
    first.push_back(line.substr(0, line.size() - 1));
  first.insert(first.end(), {"ATDT5550101", "", "ATH0"});
  std::vector<std::string> lines;
  for (const auto& [at, line] : sim.Lines()) lines.push_back(line);
  EXPECT_EQ(lines, first) << "the second dialer wrote to the line";
  EXPECT_EQ(LineOpens(simDir), 1) << "the second dialer opened the line";

  // ENTER restarts the second, and the line is free for it now.
  b.Type(keys::kEnter);
  ASSERT_TRUE(b.WaitUntil([&] { return !RowHas(b, 25, "Modem doesn't respond"); }));
  ASSERT_TRUE(ListShows(b, 1)) << b.ScreenText();
  ASSERT_TRUE(QuickDial(b, sim)) << b.ScreenText();
  EXPECT_TRUE(sim.Received().ends_with("ATDT5550202\r\r"));
  b.Type(keys::kEsc);
  ASSERT_TRUE(ListShows(b, 1)) << b.ScreenText();
  EXPECT_EQ(LineOpens(simDir), 2);

  for (TerminalSession* s : {&a, &b}) {
    s->Type(keys::kEsc);
    EXPECT_EQ(ExitCode(s->WaitExit()), 0);
  }
  std::printf(
      "two dialers on one modem: the second got the modem message, "
      "the first's call completed (%zu lines to the modem, 1 open)\n",
      first.size());
}

}  // namespace
}  // namespace tavlik::testing
