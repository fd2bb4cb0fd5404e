#pragma once
// Shared pieces of the benchmarks: the dialer on a 300-entry list in a
// scratch directory, its CPU time and memory from /proc, and the figures,
// printed one a line as "name value unit (target)".
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "terminal_session.h"

namespace tavlik::bench {

using namespace tavlik::testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

inline constexpr std::string_view kMainTitle = "ENTER=dial  F1=options  ESC=done";
inline constexpr std::string_view kMenuTitle = "ENTER=pick     ESC=back";
inline constexpr std::string_view kLiftPhone = "Lift phone & press ENTER when ringing";
inline constexpr int kFirstNameRow = 12;
inline constexpr int kLastNameRow = 21;

[[noreturn]] inline void Fail(const std::string& what,
                              const TerminalSession* s = nullptr) {
  std::fprintf(stderr, "benchmark failed: %s\n", what.c_str());
  if (s != nullptr) std::fprintf(stderr, "%s\n", s->ScreenText().c_str());
  std::exit(1);
}

inline void Figure(const std::string& name, double value, const std::string& unit,
                   const std::string& target = "") {
  std::printf("%-42s %12.6f %-8s%s%s\n", name.c_str(), value, unit.c_str(),
              target.empty() ? "" : " target ", target.c_str());
  std::fflush(stdout);
}

inline double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}
inline double Millis(Clock::duration d) { return Seconds(d) * 1000.0; }

// The q-quantile (0..1) of the samples, nearest rank.
inline double Quantile(std::vector<double> samples, double q) {
  if (samples.empty()) return 0.0;
  std::sort(samples.begin(), samples.end());
  const auto rank =
      static_cast<std::size_t>(q * static_cast<double>(samples.size()) + 0.999999);
  return samples[std::clamp<std::size_t>(rank, 1, samples.size()) - 1];
}
inline double Median(std::vector<double> samples) {
  return Quantile(std::move(samples), 0.5);
}

// utime + stime of a process, in seconds (clock ticks, so 10 ms steps).
inline double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)),
                   std::istreambuf_iterator<char>());
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1.0;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Time on the CPU from the scheduler, in seconds (nanosecond resolution).
inline double SchedSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  double nanos = -1;
  in >> nanos;
  return nanos < 0 ? -1.0 : nanos / 1e9;
}

// A field of /proc/PID/status in kB (VmHWM, VmRSS), -1 when missing.
inline long StatusKb(pid_t pid, std::string_view key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(std::string(key) + ":", 0) == 0)
      return std::atol(line.c_str() + key.size() + 1);
  }
  return -1;
}

inline std::string EntryName(int i) {
  char name[24];
  std::snprintf(name, sizeof name, "Entry %03d", i);
  return name;
}

// count entries "Entry 001" ... with notes "note N" and numbers 555-N, in
// the order given (1-based numbers).
inline std::string ListBytes(const std::vector<int>& order) {
  std::vector<ListRow> rows;
  rows.reserve(order.size());
  for (int i : order) {
    rows.push_back(
        {EntryName(i), "note " + std::to_string(i), "555-" + std::to_string(i), i % 7});
  }
  return ListFileBytes(rows);
}

inline std::vector<int> InOrder(int count) {
  std::vector<int> order;
  for (int i = 1; i <= count; ++i) order.push_back(i);
  return order;
}

// The bar stands on the entry named name, wherever the list has scrolled.
inline bool BarOn(const TerminalSession& s, const std::string& name) {
  for (int row = kFirstNameRow; row <= kLastNameRow; ++row) {
    if (BarOnRow(s, row)) return NameOnRow(s, row) == name;
  }
  return false;
}

// The whole main list: its title, the total, the first ten names with the
// bar on the first, and the first entry's note on row 25.
inline bool MainScreenWhole(const TerminalSession& s, int count, int first = 1) {
  if (s.RowText(10).find(kMainTitle) == std::string::npos) return false;
  if (s.RowText(22).find(" Total entries: " + std::to_string(count) + " ") ==
      std::string::npos)
    return false;
  for (int i = 0; i < 10 && i < count; ++i) {
    if (NameOnRow(s, kFirstNameRow + i) != EntryName(first + i)) return false;
  }
  return BarOnRow(s, kFirstNameRow) &&
         s.RowText(18).find("Version ") != std::string::npos &&
         s.RowText(25).find(" note " + std::to_string(first) + " ") != std::string::npos;
}

// System calls of a running process, counted by strace attached to it
// between Start and Stop (strace -c; the program runs on meanwhile).
class SyscallCount {
 public:
  // Attaches to pid; returns once the tracer holds the process.
  explicit SyscallCount(pid_t pid) : file_(dir_.path() / "strace.txt") {
    const std::string target = std::to_string(pid);
    tracer_ = fork();
    if (tracer_ < 0) Fail("fork for strace");
    if (tracer_ == 0) {
      execlp("strace", "strace", "-c", "-f", "-q", "-o", file_.c_str(), "-p",
             target.c_str(), "-e",
             "trace=read,write,writev,poll,ppoll,select,pselect6,epoll_wait,epoll_pwait",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto until = Clock::now() + 5s;
    while (StatusKb(pid, "TracerPid") <= 0) {
      if (Clock::now() > until) Fail("strace did not attach (is it installed?)");
      poll(nullptr, 0, 1);
    }
  }
  // Detaches and reads the counts: system call name -> calls.
  std::map<std::string, long> Stop() {
    kill(tracer_, SIGINT);
    waitpid(tracer_, nullptr, 0);
    std::map<std::string, long> calls;
    std::ifstream in(file_);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::vector<std::string> w;
      for (std::string word; words >> word;) w.push_back(word);
      if (w.size() < 5 || w[0].find('.') == std::string::npos || w.back() == "total")
        continue;
      calls[w.back()] = std::atol(w[3].c_str());
    }
    return calls;
  }

 private:
  ScratchDir dir_;
  std::filesystem::path file_;
  pid_t tracer_ = -1;
};

// The waits among counted system calls.
inline long Waits(const std::map<std::string, long>& calls) {
  long n = 0;
  for (const char* name :
       {"poll", "ppoll", "select", "pselect6", "epoll_wait", "epoll_pwait"}) {
    if (const auto it = calls.find(name); it != calls.end()) n += it->second;
  }
  return n;
}
inline long Calls(const std::map<std::string, long>& calls, const std::string& name) {
  const auto it = calls.find(name);
  return it == calls.end() ? 0 : it->second;
}

// Keeps the session's output flowing (and the emulator fed) for a while.
inline void Pass(TerminalSession& s, Clock::duration d) {
  const auto until = Clock::now() + d;
  s.WaitUntil([&] { return Clock::now() >= until; },
              std::chrono::ceil<std::chrono::milliseconds>(d) + 1s);
}

// Waits until the modem has each piece in turn (received() gives what it
// has had so far), from position `at` on, and cuts that command's wait short
// with ENTER; the position after the last piece. Fails the benchmark when a
// piece never comes.
template <typename Received>
std::size_t CutCommandWaits(TerminalSession& s, Received received,
                            const std::vector<std::string>& pieces, std::size_t at = 0) {
  for (const std::string& piece : pieces) {
    if (!s.WaitUntil([&] { return received().find(piece, at) != std::string::npos; },
                     20s))
      Fail("the modem never got " + std::string(piece), &s);
    at = received().find(piece, at) + piece.size();
    s.Type(keys::kEnter);
  }
  return at;
}

// The dialer on a list, in a scratch directory of its own.
struct Dialer {
  Dialer(const std::string& listBytes, const std::string& settings,
         std::vector<std::string> args = {}) {
    dir.Write("tavlik.cnf", settings);
    dir.Write("tavlik.lst", listBytes);
    SessionOptions options;
    options.dir = dir.path();
    options.args = std::move(args);
    s = std::make_unique<TerminalSession>(options);
  }
  ScratchDir dir;
  std::unique_ptr<TerminalSession> s;
};

// What the program used while it sat in one state for a while.
struct IdleFigures {
  double cpuPerWall = 0;    // utime + stime
  double schedPerWall = 0;  // the scheduler's run time
  double bytesPerSecond = 0;
};

inline IdleFigures MeasureIdle(TerminalSession& s, Clock::duration length) {
  s.Settle(300ms);
  const pid_t pid = s.pid();
  const std::size_t bytes0 = s.Output().size();
  const double cpu0 = CpuSeconds(pid);
  const double sched0 = SchedSeconds(pid);
  const auto t0 = Clock::now();
  Pass(s, length);
  const std::size_t bytes1 = s.Output().size();
  const double cpu1 = CpuSeconds(pid);
  const double sched1 = SchedSeconds(pid);
  const double wall = Seconds(Clock::now() - t0);
  return {(cpu1 - cpu0) / wall, (sched1 - sched0) / wall,
          static_cast<double>(bytes1 - bytes0) / wall};
}

// A program that answers each read of its terminal with one byte at once:
// the share of the pseudo-terminal and the scheduler in a figure. The
// benchmarks run themselves with --echo for it.
inline int EchoProgram() {
  termios raw{};
  tcgetattr(STDIN_FILENO, &raw);
  cfmakeraw(&raw);
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  if (write(STDOUT_FILENO, "ready\r\n", 7) != 7) return 1;
  for (;;) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    poll(&in, 1, -1);
    char bytes[64];
    if (read(STDIN_FILENO, bytes, sizeof bytes) <= 0) return 0;
    if (write(STDOUT_FILENO, "x", 1) != 1) return 1;
  }
}

}  // namespace tavlik::bench
