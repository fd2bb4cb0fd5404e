// Down on a 300-entry list, 500 presses: from writing the key to the first
// byte of the program's answer, and to the bar standing on the next name.
// Each press waits until the previous answer is complete (the next entry's
// note on row 25 and the output quiet), so no answer is counted twice.
//
// For scale, the same presses go to a program that answers each read with
// one byte at once (this program, run with --echo): the pseudo-terminal's
// and the scheduler's share of the figures on this machine.
#include "bench_support.h"

using namespace tavlik::bench;

namespace {

constexpr int kPresses = 500;
constexpr int kCount = 300;

std::vector<double> EchoRoundTrips(const char* self) {
  SessionOptions options;
  options.program = self;
  options.args = {"--echo"};
  TerminalSession s(options);
  if (!s.WaitForText("ready")) Fail("echo program", &s);
  std::vector<double> trips;
  for (int i = 0; i < kPresses; ++i) {
    const std::size_t before = s.Output().size();
    const auto t0 = Clock::now();
    s.Type(keys::kDown);
    if (!s.WaitUntil([&] { return s.Output().size() > before; })) Fail("no echo", &s);
    trips.push_back(Millis(Clock::now() - t0));
    s.Settle(5ms);
  }
  return trips;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--echo") return EchoProgram();

  Dialer d(ListBytes(InOrder(kCount)), DefaultSettingsBytes());
  TerminalSession& s = *d.s;
  if (!s.WaitUntil([&] { return MainScreenWhole(s, kCount); }, 10s))
    Fail("main list", &s);
  s.Settle();

  std::vector<double> firstByte;
  std::vector<double> barMoved;
  std::size_t answerBytes = 0;
  double cpu = 0;
  std::vector<double> cpuPerPress;
  int at = 1;  // the entry under the bar
  while (static_cast<int>(firstByte.size()) < kPresses) {
    if (at == kCount) {
      s.Type(keys::kHome);
      if (!s.WaitUntil([&] { return BarOn(s, EntryName(1)); })) Fail("Home", &s);
      s.Settle(50ms);
      at = 1;
    }
    const std::string next = EntryName(at + 1);
    const std::string note = " note " + std::to_string(at + 1) + " ";
    const std::size_t before = s.Output().size();
    const double cpu0 = SchedSeconds(s.pid());
    const auto t0 = Clock::now();
    s.Type(keys::kDown);
    if (!s.WaitUntil([&] { return s.Output().size() > before; })) Fail("no answer", &s);
    const auto t1 = Clock::now();
    if (!s.WaitUntil([&] { return BarOn(s, next); })) Fail("bar not on " + next, &s);
    const auto t2 = Clock::now();
    firstByte.push_back(Millis(t1 - t0));
    barMoved.push_back(Millis(t2 - t0));
    if (!s.WaitForRow(25, note)) Fail("info line of " + next, &s);
    s.Settle(30ms);
    answerBytes += s.Output().size() - before;
    cpuPerPress.push_back((SchedSeconds(s.pid()) - cpu0) * 1000.0);
    cpu += SchedSeconds(s.pid()) - cpu0;
    ++at;
  }
  const std::vector<double> echo = EchoRoundTrips(argv[0]);

  Figure("key_first_byte_median", Median(firstByte), "ms", "<= 0.5");
  Figure("key_first_byte_p99", Quantile(firstByte, 0.99), "ms", "<= 2");
  Figure("key_bar_moved_median", Median(barMoved), "ms", "<= 2");
  Figure("key_bar_moved_p99", Quantile(barMoved, 0.99), "ms");
  Figure("key_cpu_per_press", cpu / kPresses * 1000.0, "ms");
  Figure("key_cpu_per_press_median", Median(cpuPerPress), "ms", "<= 0.1");
  Figure("key_bytes_per_press", static_cast<double>(answerBytes) / kPresses, "bytes");
  Figure("pty_echo_median", Median(echo), "ms");
  Figure("pty_echo_p99", Quantile(echo, 0.99), "ms");
  return 0;
}
