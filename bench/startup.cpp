// Start-up on a 300-entry list: from starting the program to the whole main
// screen, median of 20 starts; with the CPU time the program used until
// then, and for scale the same pseudo-terminal start of /bin/echo and of
// "tavlik --version" (loading and linking the program, no screen).
#include "bench_support.h"

using namespace tavlik::bench;

namespace {

// Milliseconds from starting program until the terminal shows text.
double StartUntil(const std::string& program, std::vector<std::string> args,
                  std::string_view text) {
  SessionOptions options;
  options.program = program;
  options.args = std::move(args);
  const auto t0 = Clock::now();
  TerminalSession s(options);
  if (!s.WaitForText(text)) Fail(program + " did not show " + std::string(text), &s);
  return Millis(Clock::now() - t0);
}

}  // namespace

int main() {
  constexpr int kStarts = 20;
  ScratchDir dir;
  dir.Write("tavlik.cnf", DefaultSettingsBytes());
  dir.Write("tavlik.lst", ListBytes(InOrder(300)));
  std::vector<double> startup;
  std::vector<double> cpu;
  std::vector<double> echo;
  std::vector<double> version;
  for (int i = 0; i < kStarts; ++i) {
    SessionOptions options;
    options.dir = dir.path();
    const auto t0 = Clock::now();
    TerminalSession s(options);
    if (!s.WaitUntil([&] { return MainScreenWhole(s, 300); }, 10s)) Fail("main list", &s);
    startup.push_back(Millis(Clock::now() - t0));
    cpu.push_back(SchedSeconds(s.pid()) * 1000.0);
    s.Settle(50ms);
    s.Type(keys::kEsc);
    if (s.WaitExit(5s) == -1) Fail("ESC did not end the program", &s);

    echo.push_back(StartUntil("/bin/echo", {"ready"}, "ready"));
    version.push_back(StartUntil(TAVLIK_BINARY, {"--version"}, "tavlik"));
  }
  Figure("startup_median", Median(startup), "ms", "<= 10");
  Figure("startup_max", Quantile(startup, 1.0), "ms");
  Figure("startup_cpu_median", Median(cpu), "ms");
  Figure("start_bin_echo_median", Median(echo), "ms");
  Figure("start_tavlik_version_median", Median(version), "ms");
  return 0;
}
