// Start-up on a 300-entry list: from starting the program to the whole main
// screen, median of 20 starts.
#include "bench_support.h"

using namespace tavlik::bench;

int main() {
  constexpr int kStarts = 20;
  ScratchDir dir;
  dir.Write("tavlik.cnf", DefaultSettings());
  dir.Write("tavlik.lst", ListBytes(InOrder(300)));
  std::vector<double> startup;
  for (int i = 0; i < kStarts; ++i) {
    SessionOptions options;
    options.dir = dir.path();
    const auto t0 = Clock::now();
    TerminalSession s(options);
    if (!s.WaitUntil([&] { return MainScreenWhole(s, 300); }, 10s)) Fail("main list", &s);
    startup.push_back(Millis(Clock::now() - t0));
    s.Settle(50ms);
    s.Type(keys::kEsc);
    if (s.WaitExit(5s) == -1) Fail("ESC did not end the program", &s);
  }
  Figure("startup_median", Median(startup), "ms", "<= 10");
  Figure("startup_max", Quantile(startup, 1.0), "ms");
  return 0;
}
