// How much CPU the dialer uses while it waits: on the main list, while it
// awaits the modem's answer after the lift-phone prompt, while the call
// timer runs, and on the main list with --caller-id (the modem's port
// watched, idle and while a call's line shows after a ring). Waits block in poll(), so
// each figure should be a small fraction of one CPU; it also prints how many bytes per
// second the program writes to the terminal in each state (the status clock's redraws).
//
//   bench_idle_cpu [SECONDS]   (each state is measured that long; default 5)
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "terminal_session.h"

using namespace tavlik::testing;
using Clock = std::chrono::steady_clock;

namespace {

// User plus system CPU seconds the process has used so far.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)),
                   std::istreambuf_iterator<char>());
  auto close = stat.rfind(')');  // the command name may hold blanks
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  long utime = 0;
  long stime = 0;
  for (int i = 3; fields >> field; ++i) {  // field 3 is the state
    if (i == 14) utime = std::stol(field);
    if (i == 15) {
      stime = std::stol(field);
      break;
    }
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void Measure(TerminalSession& s, const char* state, std::chrono::seconds span) {
  double cpu0 = CpuSeconds(s.pid());
  size_t bytes0 = s.Output().size();
  auto t0 = Clock::now();
  s.WaitUntil([] { return false; }, span);  // keeps reading the program's output
  double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  double cpu = CpuSeconds(s.pid()) - cpu0;
  double bytes = static_cast<double>(s.Output().size() - bytes0);
  std::printf("%-22s %8.4f CPU s per wall s %10.0f terminal bytes per s\n", state,
              cpu / wall, bytes / wall);
}

bool Expect(bool ok, const char* what, const TerminalSession& s) {
  if (!ok)
    std::fprintf(stderr, "bench_idle_cpu: %s did not appear\n%s\n", what,
                 s.ScreenText().c_str());
  return ok;
}

// The main list with --caller-id: idle with the port watched, then while
// the line of a call that rang shows (its ten seconds run out by a timeout).
int CallerIdMainList(const ScratchDir& dir, ModemSim& modem, std::chrono::seconds span) {
  SessionOptions options;
  options.dir = dir.path();
  options.args = {"--com1", modem.link().string(), "--caller-id"};
  TerminalSession s(options);
  if (!Expect(s.WaitForText("Quiet Office"), "the main list with caller ID", s)) return 1;
  if (!modem.WaitForReceived("AT+VCID=1\r")) return 1;
  s.Settle();
  Measure(s, "main list, caller ID", span);
  if (!modem.Inject("NMBR=5550102\r\nRING\r\n")) return 1;
  if (!Expect(s.WaitForText("Incoming call"), "the incoming call", s)) return 1;
  Measure(s, "  while a call shows", std::min(span, std::chrono::seconds(9)));
  s.Type(keys::kEsc);
  return s.WaitExit() == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::chrono::seconds span(argc > 1 ? std::atoi(argv[1]) : 5);
  ScratchDir dir;
  dir.Write("tavlik.cnf", DefaultSettingsBytes());
  dir.Write("tavlik.lst",
            ListFileBytes({{"Quiet Office", "Never answers", "5550102", 0}}));
  ModemSim modem(dir.path(), {{"5550102", "", 0.5, false}});
  SessionOptions options;
  options.dir = dir.path();
  options.args = {"--com1", modem.link().string()};
  TerminalSession s(options);

  if (!Expect(s.WaitForText("Quiet Office"), "the main list", s)) return 1;
  s.Settle();
  Measure(s, "main list", span);

  s.Type(keys::kEnter);
  if (!Expect(s.WaitForText("Lift phone", std::chrono::seconds(30)),
              "the lift-phone prompt", s))
    return 1;
  Measure(s, "awaiting the answer", span);

  s.Type(keys::kEnter);
  if (!Expect(s.WaitForText("Call timer", std::chrono::seconds(10)), "the call timer", s))
    return 1;
  Measure(s, "call timer", span);

  s.Type(keys::kEsc);
  if (!Expect(s.WaitForText("Type any notes"), "the final notes form", s)) return 1;
  s.Type(keys::kF1);
  if (!Expect(s.WaitForText("Quiet Office"), "the main list again", s)) return 1;
  s.Settle();
  s.Type(keys::kEsc);
  if (s.WaitExit() != 0) return 1;
  return CallerIdMainList(dir, modem, span);
}
