// A modem port that fails while dialing: the message on row 25 with two
// beeps, every key but ENTER ignored, then ENTER restarts to the main list.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "call_helpers.h"
#include "fault_helpers.h"
#include "terminal_session.h"

namespace tavlik::testing {
namespace {

namespace fs = std::filesystem;

const std::string kMessage =
    " Modem doesn't respond to any commands. Fix and press ENTER to restart program.";

// Dials the list's entry with COM1 at device, runs whileDialing once the
// dial has begun and whileShown once the message is up, and checks the
// message through to the restart.
void ExpectModemFailure(const std::string& device,
                        const std::function<void(TerminalSession&)>& whileDialing = {},
                        const std::function<void(TerminalSession&)>& whileShown = {}) {
  ScratchDir dir;
  dir.Write("tavlik.cnf", DefaultSettingsBytes());
  dir.Write("tavlik.lst", ListFileBytes({{"Ann Example", "", "555-0101", 0}}));
  SessionOptions options;
  options.dir = dir.path();
  options.args = {"--com1", device};
  TerminalSession s(options);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  s.Settle();

  const int bells = s.BellCount();
  s.Type(keys::kEnter);
  if (whileDialing) whileDialing(s);
  ASSERT_TRUE(s.WaitUntil([&] { return StartsAt(s, 25, 1, kMessage); }))
      << s.ScreenText();
  EXPECT_EQ(s.BellsAfter(bells, 2), 2);
  if (whileShown) whileShown(s);

  EXPECT_EQ(Cells(s, 25, 80, 80), " ");
  for (int col = 1; col <= 80; ++col) {
    EXPECT_EQ(s.Cell(25, col).fg, 15) << col;
    EXPECT_EQ(s.Cell(25, col).bg, 1) << col;
    EXPECT_EQ(s.Cell(24, col).glyph, kLightShade) << col;
    EXPECT_EQ(s.Cell(24, col).fg, 15) << col;
    EXPECT_EQ(s.Cell(24, col).bg, 7) << col;
  }

  // Nothing but ENTER leaves the message.
  for (std::string_view key : {std::string_view("x"), keys::kEsc, keys::kF1, keys::kDown,
                               std::string_view(" ")}) {
    s.Type(key);
  }
  s.Settle(300ms);
  EXPECT_TRUE(StartsAt(s, 25, 1, kMessage)) << s.ScreenText();
  EXPECT_EQ(s.BellCount(), bells + 2);

  // The main list's window stays on screen under the message, so the restart
  // shows as the message going.
  s.Type(keys::kEnter);
  ASSERT_TRUE(s.WaitUntil([&] { return !RowHas(s, 25, "Modem doesn't respond"); }))
      << s.ScreenText();
  s.Settle();
  EXPECT_TRUE(MainListShows(s)) << s.ScreenText();
  EXPECT_FALSE(RowHas(s, 25, "Modem doesn't respond"));
  EXPECT_TRUE(s.Running());
}

TEST(ModemFailure, APortThatDoesNotExist) {
  ScratchDir elsewhere;
  ExpectModemFailure((elsewhere.path() / "no-modem").string());
}

TEST(ModemFailure, APortHeldByAnotherProgram) {
  int master = -1, slave = -1;
  char name[256] = {};
  ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
  ASSERT_EQ(::flock(slave, LOCK_EX | LOCK_NB), 0);
  ExpectModemFailure(name);
  ::close(slave);
  ::close(master);
}

// A pseudo-terminal that nobody answers on: the line is there and takes
// every command, but nothing comes back. Nothing is dialled.
TEST(ModemFailure, APortWithNothingOnIt) {
  int master = -1, slave = -1;
  char name[256] = {};
  ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
  ::close(slave);
  ExpectModemFailure(name);
  const std::string expected = PreparationBytes();
  std::string sent;
  char buffer[512];
  for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;) {
    sent.append(buffer, static_cast<std::size_t>(got));
    if (sent.size() >= expected.size()) break;
  }
  EXPECT_EQ(sent, expected);
  ::close(master);
}

TEST(ModemFailure, AModemThatVanishesWhileBeingPrepared) {
  ScratchDir simDir;
  ModemSim sim(simDir.path());
  const std::string lock =
      TestLockDir() + "/LCK.." + fs::read_symlink(sim.link()).filename().string();
  ExpectModemFailure(
      sim.link().string(),
      [&](TerminalSession& s) {
        ASSERT_TRUE(s.WaitUntil(
            [&] { return sim.Received().find("ATH0\r") != std::string::npos; }));
        sim.Disappear();
      },
      // The port is let go while the message waits, lock and all. Once the
      // simulator is gone another program's line may take its name, so the
      // lock asked about is the dialer's own.
      [&](TerminalSession& s) { EXPECT_NE(LockOwner(lock), s.pid()); });
}

}  // namespace
}  // namespace tavlik::testing
