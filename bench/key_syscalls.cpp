// System calls per Down press on a 300-entry list (strace -c attached after
// the main screen is up, 100 presses, each waited for until the bar stands
// on the next name and the output is quiet): reads, writes and waits.
#include "bench_support.h"

using namespace tavlik::bench;

int main() {
  constexpr int kPresses = 100;
  constexpr int kCount = 300;
  Dialer d(ListBytes(InOrder(kCount)), DefaultSettingsBytes());
  TerminalSession& s = *d.s;
  if (!s.WaitUntil([&] { return MainScreenWhole(s, kCount); }, 10s))
    Fail("main list", &s);
  s.Settle();

  SyscallCount count(s.pid());
  for (int at = 1; at <= kPresses; ++at) {
    s.Type(keys::kDown);
    if (!s.WaitUntil([&] { return BarOn(s, EntryName(at + 1)); })) Fail("Down", &s);
    if (!s.WaitForRow(25, " note " + std::to_string(at + 1) + " ")) Fail("row 25", &s);
    s.Settle(30ms);
  }
  const auto calls = count.Stop();
  const auto per = [](long n) { return static_cast<double>(n) / kPresses; };
  Figure("key_reads_per_press", per(Calls(calls, "read")), "calls", "<= 1");
  Figure("key_writes_per_press", per(Calls(calls, "write") + Calls(calls, "writev")),
         "calls", "<= 1");
  Figure("key_waits_per_press", per(Waits(calls)), "calls", "<= 2");
  return 0;
}
