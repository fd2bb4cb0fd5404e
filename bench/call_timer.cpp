// The call timer of an incoming call, left running for 20 seconds: CPU time
// per wall second, bytes written to the terminal per second and the writes
// that carry them.
#include "bench_support.h"

using namespace tavlik::bench;

int main() {
  Dialer d(ListBytes(InOrder(300)), DefaultSettingsBytes());
  TerminalSession& s = *d.s;
  if (!s.WaitUntil([&] { return MainScreenWhole(s, 300); }, 10s)) Fail("main list", &s);
  s.Type(keys::kF1);
  if (!s.WaitForText(kMenuTitle)) Fail("options menu", &s);
  s.Type("B");
  s.Type(keys::kEnter);
  if (!s.WaitForRow(19, "Press F5 to take notes.")) Fail("call timer", &s);
  // The timer must be running, not only drawn.
  if (!s.WaitUntil([&] { return s.RowText(25).find("OO:OO:O1") != std::string::npos; },
                   3s))
    Fail("the timer does not run", &s);

  const IdleFigures f = MeasureIdle(s, 20s);
  // Writes to the terminal per second, counted by strace over 10 seconds.
  SyscallCount count(s.pid());
  const auto t0 = Clock::now();
  Pass(s, 10s);
  const auto calls = count.Stop();
  const double writesPerSecond =
      static_cast<double>(Calls(calls, "write") + Calls(calls, "writev")) /
      Seconds(Clock::now() - t0);
  Figure("call_timer_cpu", f.cpuPerWall, "s/s", "<= 0.002");
  Figure("call_timer_cpu_sched", f.schedPerWall, "s/s");
  Figure("call_timer_output", f.bytesPerSecond, "bytes/s", "<= 40");
  Figure("call_timer_writes", writesPerSecond, "writes/s", "<= 1");
  return 0;
}
