// The wait for the ring after a dial that the modem never answers, for 20
// seconds: CPU time per wall second.
#include "bench_support.h"

using namespace tavlik::bench;

int main() {
  ScratchDir simDir;
  ModemSim sim(simDir.path());  // no rules: a dial is never answered
  Dialer d(ListBytes(InOrder(300)), DefaultSettingsBytes(),
           {"--com1", sim.link().string()});
  TerminalSession& s = *d.s;
  if (!s.WaitUntil([&] { return MainScreenWhole(s, 300); }, 10s)) Fail("main list", &s);
  s.Type(keys::kEnter);
  // Each command's wait is cut short with ENTER once the modem has it.
  std::vector<std::string> pieces = PreparationLines();
  pieces.emplace_back("\r\r");
  CutCommandWaits(
      s, [&] { return sim.Received(); }, pieces);
  if (!s.WaitForRow(25, kLiftPhone, 10s)) Fail("lift-phone prompt", &s);

  const IdleFigures f = MeasureIdle(s, 20s);
  if (s.RowText(25).find(kLiftPhone) == std::string::npos)
    Fail("left the wait for the ring", &s);
  Figure("ring_wait_cpu", f.cpuPerWall, "s/s", "<= 0.002");
  Figure("ring_wait_cpu_sched", f.schedPerWall, "s/s");
  Figure("ring_wait_output", f.bytesPerSecond, "bytes/s");
  return 0;
}
