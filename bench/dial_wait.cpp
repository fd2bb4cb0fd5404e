// The timed wait after the dial command (a ModemWait), for 20 seconds of a
// dial of three 9-second pauses: CPU time per wall second.
#include "bench_support.h"

using namespace tavlik::bench;

int main() {
  ScratchDir simDir;
  ModemSim sim(simDir.path());
  const std::string list = ListFileBytes({{"Pauses", "three long pauses", "~~~5", 0}});
  tavlik::Settings settings = DefaultSettings();
  settings.pauseSeconds = "9";
  Dialer d(list, SettingsFileBytes(settings), {"--com1", sim.link().string()});
  TerminalSession& s = *d.s;
  if (!s.WaitForRow(10, kMainTitle, 10s)) Fail("main list", &s);
  s.Settle();
  s.Type(keys::kEnter);
  const std::size_t at = CutCommandWaits(
      s, [&] { return sim.Received(); }, PreparationLines(settings));
  // The dial command's end; the wait of 3 x 9 + 3 seconds follows.
  if (!s.WaitUntil([&] { return sim.Received().find("\r\r", at) != std::string::npos; },
                   15s))
    Fail("the dial command never ended", &s);

  const IdleFigures f = MeasureIdle(s, 20s);
  if (s.RowText(25).find(kLiftPhone) != std::string::npos)
    Fail("the wait ended early", &s);
  Figure("dial_wait_cpu", f.cpuPerWall, "s/s", "<= 0.002");
  Figure("dial_wait_cpu_sched", f.schedPerWall, "s/s");
  Figure("dial_wait_output", f.bytesPerSecond, "bytes/s");
  return 0;
}
