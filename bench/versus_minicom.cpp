// tavlik beside minicom 2.8, in one run on the same iaxmodem pseudo-terminal
// (modem A of a pair of the run's own, tests/iaxmodem/modem_pair.sh; as
// root). Each program has a list of 300 entries: tavlik its list file,
// minicom its dialing directory. The programs are started in turn, and
// pressed in turn while they run, so that whatever else loads the machine
// falls on all alike. minicom runs with -o (no modem set-up and no lock file
// at start: tavlik touches neither at start either) and a home of its own.
// Beside tavlik (build/tavlik, which links ncurses' terminfo library and
// the C++ runtime in) the packaged program (build/shared/tavlik, on the
// system's shared libraries) is started and measured too.
//
//   bench_versus_minicom [--starts N] [--presses N] [--tavlik PROGRAM]
//                        [--packaged PROGRAM|none]
//
// Each figure is printed for tavlik, for minicom and as their ratio (and
// for the packaged program, "_packaged"):
// - start to the whole first screen (tavlik: the main list; minicom: its
//   welcome text and status line) on a bare pseudo-terminal, read until the
//   bytes that make the first screen have come (the program's own time):
//   median, 10th and 90th percentile of the starts, and the CPU time the
//   program took until it waited after it (its scheduler run time). These
//   starts come first, before any session of the harness: a session forks
//   this process, and starts soon after those forks were slower for every
//   program. How busy the machine was meanwhile is printed too (the
//   processors' busy share and the load average);
// - the same start through the harness's emulator;
// - peak resident memory (VmHWM) at the first screen and after the presses;
// - where the resident memory lies at the first screen (/proc/PID/smaps);
// - system calls from exec to the first screen (strace, up to the write
//   that completes the screen), and of them the opens, the opens of locale
//   files and the rt_sigaction calls;
// - Down in the list (minicom: its dialing directory) to the first byte of
//   the answer, median and 99th percentile, and the CPU time per press;
// - system calls per Down press (strace -c attached, 100 presses);
// and tavlik's own resident code at the first screen, with how much of it
// lies in the section of the code that runs only when asked for (the SIP
// line, --import and --export, caller ID; from the link map PROGRAM.map).
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>

#include "bench_support.h"
#include "modem_pair.h"

using namespace tavlik::bench;

namespace {

int gStarts = 200;
int gEmulatedStarts = 10;
int gPresses = 3000;
std::string gTavlik = TAVLIK_BINARY;
// The packaged program, beside the one the README's figures are for.
std::string gPackaged =
    std::filesystem::path(TAVLIK_BINARY).parent_path() / "shared/tavlik";
constexpr int kCount = 300;
constexpr int kTracedPresses = 100;
constexpr std::string_view kCtrlA = "\x01";
// Both programs turn the terminal's cursor keys to application mode
// (terminfo's smkx), in which a terminal sends these.
constexpr std::string_view kAppDown = "\x1bOB";
constexpr std::string_view kAppUp = "\x1bOA";

// --- minicom ---------------------------------------------------------------

std::string MinicomProgram() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    std::string path = std::string(dir) + "/minicom";
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  Fail("minicom is not installed (Debian's package minicom)");
}

// minicom's dialing directory (~/.dialdir, format version 6): a 14-byte
// head, then one 215-byte record an entry: the name at 0 and the number at
// 32 (32 bytes each, ended by NUL), the line settings "Curr 8N1" and the
// dial string 1, as minicom 2.8 writes an entry added on its screen.
std::string MinicomDialDir(int count) {
  std::string bytes("\xaa\x55\x06\x00\x00\xd7", 6);
  bytes.append(8, '\0');
  for (int i = 1; i <= count; ++i) {
    std::string entry(215, '\0');
    const std::string name = EntryName(i);
    const std::string number = "555-" + std::to_string(i);
    entry.replace(0, name.size(), name);
    entry.replace(32, number.size(), number);
    entry[160] = '\x01';
    entry.replace(161, 4, "Curr");
    entry[169] = 'N';
    entry[172] = '\x02';
    entry[173] = '8';
    entry[213] = '1';
    bytes += entry;
  }
  return bytes;
}

bool MinicomFirstScreen(const TerminalSession& s) {
  return s.ScreenText().find("Press CTRL-A Z for help on special keys") !=
             std::string::npos &&
         s.RowText(25).find("Offline") != std::string::npos;
}

// The dialing directory's rows of entries, and its bar: the entry shown in
// reverse video.
constexpr int kDirFirstRow = 4;
constexpr int kDirLastRow = 19;
bool MinicomBarOn(const TerminalSession& s, int entry) {
  for (int row = kDirFirstRow; row <= kDirLastRow; ++row) {
    const ScreenCell cell = s.Cell(row, 8);
    if (cell.bg == 7 && cell.fg == 0)
      return s.RowText(row).find(EntryName(entry)) != std::string::npos;
  }
  return false;
}

// --- one program, as the run sees it ----------------------------------------

struct Program {
  std::string name;
  ScratchDir dir;
  std::string path;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;
  std::function<bool(const TerminalSession&)> firstScreen;

  SessionOptions Options() const {
    SessionOptions options;
    options.program = path;
    options.args = args;
    options.dir = dir.path();
    options.env = env;
    return options;
  }
};

void SetUpTavlik(Program& p, const std::string& modem, const std::string& program) {
  p.name = "tavlik";
  p.path = program;
  p.args = {"--com1", modem};
  p.dir.Write("tavlik.cnf", DefaultSettingsBytes());
  p.dir.Write("tavlik.lst", ListBytes(InOrder(kCount)));
  // Its options and state folders are the run's own.
  p.env = {{"HOME", p.dir.path().string()},
           {"XDG_CONFIG_HOME", (p.dir.path() / "config").string()},
           {"XDG_STATE_HOME", (p.dir.path() / "state").string()}};
  p.firstScreen = [](const TerminalSession& s) { return MainScreenWhole(s, kCount); };
}

void SetUpMinicom(Program& p, const std::string& modem) {
  p.name = "minicom";
  p.path = MinicomProgram();
  p.args = {"-o", "-D", modem};
  p.dir.Write(".dialdir", MinicomDialDir(kCount));
  p.env = {{"HOME", p.dir.path().string()}, {"MINICOM", ""}};
  p.firstScreen = MinicomFirstScreen;
}

// The strings as a null-ended array for exec.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// What one start on a bare pseudo-terminal gave.
struct BareStart {
  double ms = 0;     // from the spawn to the last byte of the first screen
  double cpuMs = 0;  // the program's run time until it waited after it
  std::size_t bytes = 0;
};

// Waits until the process sleeps (it waits for something), at most 100 ms.
void UntilWaiting(pid_t pid) {
  for (int i = 0; i < 1000; ++i) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)),
                           std::istreambuf_iterator<char>());
    const std::size_t close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S')
      return;
    usleep(100);
  }
}

// Starts the program on a pseudo-terminal of its own and reads what it
// writes, without an emulator, until it has written `bytes` (0: until it
// has written nothing for 300 ms, which tells how many bytes its first
// screen takes). posix_spawn, so that the size of this process does not
// weigh on the start as a fork's copy would.
BareStart RawStart(const Program& p, std::size_t bytes) {
  std::vector<std::string> store = {p.path};
  store.insert(store.end(), p.args.begin(), p.args.end());
  std::vector<char*> argv = Pointers(store);
  std::map<std::string, std::string> vars = {{"TERM", "xterm-256color"},
                                             {"LANG", "C.UTF-8"}};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string var = *e;
    const std::string name = var.substr(0, var.find('='));
    if (name != "LINES" && name != "COLUMNS" && name != "LC_ALL" && name != "LC_CTYPE")
      vars.emplace(name, var.substr(name.size() + 1));
  }
  for (const auto& [name, value] : p.env) vars[name] = value;
  std::vector<std::string> envStore;
  envStore.reserve(vars.size());
  for (const auto& [name, value] : vars) envStore.push_back(name + "=" + value);
  std::vector<char*> envp = Pointers(envStore);

  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) Fail("openpty");
  const std::string slaveName = ptsname(master);
  close(slave);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, p.dir.path().c_str());
  // Opened after the new session: it becomes the controlling terminal.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, slaveName.c_str(), O_RDWR, 0);
  posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = -1;
  const auto t0 = Clock::now();
  if (posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data()) != 0)
    Fail("posix_spawn " + p.path);
  BareStart start;
  auto last = t0;
  char buffer[65536];
  while (bytes == 0 || start.bytes < bytes) {
    pollfd in{master, POLLIN, 0};
    const int ready = poll(&in, 1, bytes == 0 ? 300 : 10000);
    if (ready == 0 && bytes == 0 && start.bytes > 0) break;
    if (ready <= 0) Fail(p.name + ": no first screen on a bare terminal");
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) Fail(p.name + ": ended before its first screen");
    start.bytes += static_cast<std::size_t>(n);
    last = Clock::now();
  }
  start.ms = Millis(last - t0);
  UntilWaiting(pid);
  start.cpuMs = SchedSeconds(pid) * 1000.0;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(master);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return start;
}

// How busy the processors were between Begin and End: the share of their
// time not idle, and the load average at the end.
class MachineLoad {
 public:
  void Begin() { begin_ = Sample(); }
  void End() { end_ = Sample(); }
  double BusyShare() const {
    const double total = end_.total - begin_.total;
    return total > 0 ? 1.0 - (end_.idle - begin_.idle) / total : 0;
  }
  static double LoadAverage() {
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
  }

 private:
  struct Times {
    double idle = 0;
    double total = 0;
  };
  static Times Sample() {
    std::ifstream in("/proc/stat");
    std::string cpu;
    in >> cpu;
    Times t;
    for (int field = 0; field < 10; ++field) {
      double ticks = 0;
      in >> ticks;
      t.total += ticks;
      if (field == 3 || field == 4) t.idle += ticks;  // idle, iowait
    }
    return t;
  }
  Times begin_;
  Times end_;
};

// --- memory -------------------------------------------------------------------

std::string ExePath(pid_t pid) {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error)
      .string();
}

// Resident kB at a moment, by what the memory holds.
using Breakdown = std::map<std::string, long>;

std::string Category(const std::string& path, const std::string& perms,
                     const std::string& exe) {
  const auto has = [&](const char* piece) {
    return path.find(piece) != std::string::npos;
  };
  if (path == exe) return perms.find('x') != std::string::npos ? "own_code" : "own_data";
  if (has("/libc.so")) return "libc";
  if (has("/libm.so")) return "libm";
  if (has("/ld-linux")) return "loader";
  if (has("/libtinfo") || has("/libncurses")) return "curses_libs";
  if (has("/libstdc++") || has("/libgcc_s")) return "cxx_runtime";
  if (path == "[heap]") return "heap";
  if (has("/locale/") || has("/gconv/")) return "locale";
  if (path.empty() || path == "[stack]") return "anonymous_stack";
  return "other";
}

Breakdown Smaps(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
  const std::string exe = ExePath(pid);
  Breakdown kb;
  std::string line;
  std::string category = "other";
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first.find('-') != std::string::npos && first.back() != ':') {
      std::string perms, offset, device, inode, path;
      words >> perms >> offset >> device >> inode;
      std::getline(words >> std::ws, path);
      category = Category(path, perms, exe);
    } else if (first == "Rss:") {
      long value = 0;
      words >> value;
      kb[category] += value;
      kb["total"] += value;
    }
  }
  return kb;
}

// The link-address range of the program's section of the code that runs
// only when asked for (the SIP line, the transfers, caller ID), from the
// link map beside it: {0, 0} when there is none.
std::pair<std::uint64_t, std::uint64_t> OptionalCode(const std::string& exe) {
  std::ifstream in(exe + ".map");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string vma, lma, size, align, name, more;
    if (!(words >> vma >> lma >> size >> align >> name) || (words >> more)) continue;
    if (name != ".text.optional") continue;
    const std::uint64_t start = std::stoull(vma, nullptr, 16);
    return {start, start + std::stoull(size, nullptr, 16)};
  }
  return {0, 0};
}

// The link-address ranges of code from the program's own objects (its
// layers' archives and main.cpp), not from the system's archives linked in
// (the C library, the C++ runtime, tinfo, libcsv), from the link map.
std::vector<std::pair<std::uint64_t, std::uint64_t>> ProgramCode(const std::string& exe) {
  std::ifstream in(exe + ".map");
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string vma, lma, size, align, name;
    if (!(words >> vma >> lma >> size >> align >> name)) continue;
    // An input section: FILE:(SECTION); the system's archives are named by
    // their absolute paths, the program's own by paths in the build.
    const std::size_t section = name.find(":(.text");
    if (section == std::string::npos || name.front() == '/') continue;
    const std::uint64_t start = std::stoull(vma, nullptr, 16);
    ranges.emplace_back(start, start + std::stoull(size, nullptr, 16));
  }
  return ranges;
}

// kB of the pages that the given link-address ranges touch (each counted
// once) that are mapped in the process now (/proc/PID/pagemap; the program
// is position-independent, so its base is where its file's first page is
// mapped). -1 when there are none or the map is missing.
long ResidentKb(pid_t pid,
                const std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges) {
  if (ranges.empty()) return -1;
  const std::string exe = ExePath(pid);
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::uint64_t base = 0;
  std::string line;
  while (std::getline(maps, line)) {
    if (line.size() < exe.size() ||
        line.compare(line.size() - exe.size(), exe.size(), exe) != 0)
      continue;
    std::istringstream words(line);
    std::string span, perms, offset;
    words >> span >> perms >> offset;
    if (std::stoull(offset, nullptr, 16) == 0) {
      base = std::stoull(span.substr(0, span.find('-')), nullptr, 16);
      break;
    }
  }
  const int pagemap =
      open(("/proc/" + std::to_string(pid) + "/pagemap").c_str(), O_RDONLY);
  if (pagemap < 0 || base == 0) return -1;
  const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  std::set<std::uint64_t> pages;
  for (const auto& [first, end] : ranges)
    for (std::uint64_t p = first / page; first < end && p * page < end; ++p)
      pages.insert(p);
  long present = 0;
  for (const std::uint64_t p : pages) {
    std::uint64_t entry = 0;
    const off_t at = static_cast<off_t>((base / page + p) * sizeof entry);
    if (pread(pagemap, &entry, sizeof entry, at) == sizeof entry && (entry >> 63) != 0)
      ++present;
  }
  close(pagemap);
  return present * static_cast<long>(page / 1024);
}

// The same for one range.
long ResidentKb(pid_t pid, std::pair<std::uint64_t, std::uint64_t> range) {
  if (range.second == 0) return -1;
  return ResidentKb(pid, std::vector{range});
}

// --- system calls to the first screen ------------------------------------------

struct StartCalls {
  long calls = 0;
  long opens = 0;
  long localeOpens = 0;
  long sigactions = 0;
};

// The child of pid (the program strace runs).
pid_t ChildOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                   "/children");
  pid_t child = -1;
  in >> child;
  return child;
}

// The system calls strace saw, one a line, and how many bytes the first
// screen took: the program runs under strace to its first screen.
std::pair<std::vector<std::string>, std::size_t> TraceStart(const Program& p) {
  ScratchDir traceDir;
  const std::string trace = (traceDir.path() / "start.strace").string();
  SessionOptions options = p.Options();
  options.program = "/usr/bin/strace";
  options.args = {"-o", trace, "--", p.path};
  for (const auto& a : p.args) options.args.push_back(a);
  std::size_t screenBytes = 0;
  {
    TerminalSession s(options);
    if (!s.WaitUntil([&] { return p.firstScreen(s); }, 30s))
      Fail(p.name + " under strace: no first screen", &s);
    screenBytes = s.Output().size();
    s.Settle(100ms);
    if (const pid_t traced = ChildOf(s.pid()); traced > 0) kill(traced, SIGTERM);
    if (s.WaitExit(10s) == -1) Fail(p.name + " under strace did not end", &s);
  }
  std::ifstream in(trace);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("---", 0) != 0 && line.rfind("+++", 0) != 0) lines.push_back(line);
  return {lines, screenBytes};
}

// Counts the calls from exec to the write whose bytes complete what the
// terminal showed as the first screen (else to the last write).
StartCalls CountStartCalls(const Program& p) {
  const auto [lines, screenBytes] = TraceStart(p);
  std::size_t lastWrite = 0;
  std::size_t cut = 0;
  std::size_t written = 0;
  for (std::size_t i = 0; i < lines.size() && cut == 0; ++i) {
    const std::string& line = lines[i];
    if (line.rfind("write(1,", 0) != 0 && line.rfind("writev(1,", 0) != 0) continue;
    lastWrite = i + 1;
    if (const std::size_t equals = line.rfind("= "); equals != std::string::npos)
      written += std::strtoul(line.c_str() + equals + 2, nullptr, 10);
    if (written >= screenBytes) cut = lastWrite;
  }
  if (cut == 0) cut = lastWrite;
  StartCalls calls;
  calls.calls = static_cast<long>(cut);
  for (std::size_t i = 0; i < cut; ++i) {
    const std::string& l = lines[i];
    const bool open = l.rfind("open", 0) == 0;
    calls.opens += open ? 1 : 0;
    calls.localeOpens += open && (l.find("/locale") != std::string::npos ||
                                  l.find("/gconv/") != std::string::npos);
    calls.sigactions += l.rfind("rt_sigaction", 0) == 0 ? 1 : 0;
  }
  return calls;
}

// --- the run ----------------------------------------------------------------

struct Side {
  std::vector<double> startMs;          // on a bare terminal
  std::vector<double> startCpuMs;       // the same starts' run time
  std::vector<double> emulatedStartMs;  // through the emulator
  std::size_t screenBytes = 0;
  std::vector<double> startPeakKb;
  Breakdown smaps;
  long optionalCodeKb = -1;
  long programCodeKb = -1;  // of the own code, the program's objects' pages
  long optionalCodeSizeKb = -1;
  StartCalls startCalls;
  std::vector<double> keyFirstByteMs;
  std::vector<double> keyCpuMs;
  double peakAfterKeysKb = 0;
  std::map<std::string, long> keyCalls;
};

// One start through the emulator, which also tells how many bytes make
// the first screen.
void EmulatedStart(const Program& p, Side& side, bool last) {
  const auto t0 = Clock::now();
  TerminalSession s(p.Options());
  if (!s.WaitUntil([&] { return p.firstScreen(s); }, 30s))
    Fail(p.name + ": first screen", &s);
  side.emulatedStartMs.push_back(Millis(Clock::now() - t0));
  side.screenBytes = s.Output().size();
  side.startPeakKb.push_back(static_cast<double>(StatusKb(s.pid(), "VmHWM")));
  if (last) {
    side.smaps = Smaps(s.pid());
    if (p.name == "tavlik") {
      const auto range = OptionalCode(ExePath(s.pid()));
      side.optionalCodeKb = ResidentKb(s.pid(), range);
      side.optionalCodeSizeKb = static_cast<long>((range.second - range.first) / 1024);
      side.programCodeKb = ResidentKb(s.pid(), ProgramCode(ExePath(s.pid())));
    }
  }
}

// A list in a session, moved by Down and Up.
struct ListUnderKeys {
  TerminalSession* s;
  std::function<bool(int)> barOn;  // the bar on entry n
  int at = 1;
  bool down = true;

  // One press (Down, or Up on the way back, unmeasured); the milliseconds
  // to the first byte of the answer of a Down, else -1.
  double Press(Side& side) {
    if (at == kCount) down = false;
    if (at == 1) down = true;
    const int next = down ? at + 1 : at - 1;
    const std::size_t before = s->Output().size();
    const double cpu0 = SchedSeconds(s->pid());
    const auto t0 = Clock::now();
    s->Type(down ? kAppDown : kAppUp);
    if (!s->WaitUntil([&] { return s->Output().size() > before; }, 10s))
      Fail("no answer", s);
    const double ms = Millis(Clock::now() - t0);
    if (!s->WaitUntil([&] { return barOn(next); }, 10s))
      Fail("bar not on " + EntryName(next), s);
    s->Settle(5ms);
    at = next;
    if (!down) return -1;
    side.keyFirstByteMs.push_back(ms);
    side.keyCpuMs.push_back((SchedSeconds(s->pid()) - cpu0) * 1000.0);
    return ms;
  }
};

void PressBoth(Program& tavlik, Side& t, Program& minicom, Side& m) {
  TerminalSession ts(tavlik.Options());
  TerminalSession ms(minicom.Options());
  if (!ts.WaitUntil([&] { return tavlik.firstScreen(ts); }, 30s)) Fail("tavlik", &ts);
  if (!ms.WaitUntil([&] { return minicom.firstScreen(ms); }, 30s)) Fail("minicom", &ms);
  ms.Type(kCtrlA);
  ms.Type("d");
  if (!ms.WaitUntil([&] { return MinicomBarOn(ms, 1); }, 30s))
    Fail("minicom's dialing directory", &ms);
  ts.Settle();
  ms.Settle();
  ListUnderKeys tl{&ts, [&](int n) {
                     return BarOn(ts, EntryName(n)) &&
                            ts.RowText(25).find(" note " + std::to_string(n) + " ") !=
                                std::string::npos;
                   }};
  ListUnderKeys ml{&ms, [&](int n) { return MinicomBarOn(ms, n); }};
  while (static_cast<int>(m.keyFirstByteMs.size()) < gPresses) {
    tl.Press(t);
    ml.Press(m);
  }
  // The calls of 100 presses each (Down, or Up on the way back), traced
  // apart from the timed ones.
  for (auto [list, side] : {std::pair{&tl, &t}, std::pair{&ml, &m}}) {
    SyscallCount count(list->s->pid());
    Side scratch;
    for (int i = 0; i < kTracedPresses; ++i) list->Press(scratch);
    side->keyCalls = count.Stop();
  }
  t.peakAfterKeysKb = static_cast<double>(StatusKb(ts.pid(), "VmHWM"));
  m.peakAfterKeysKb = static_cast<double>(StatusKb(ms.pid(), "VmHWM"));
}

void Pair(const std::string& name, double tavlik, double minicom, const std::string& unit,
          const std::string& target = "") {
  Figure(name + "_tavlik", tavlik, unit);
  Figure(name + "_minicom", minicom, unit);
  Figure(name + "_ratio", minicom > 0 ? tavlik / minicom : 0, "", target);
}

// The packaged program's figure beside minicom's.
void Packaged(const std::string& name, double packaged, double minicom,
              const std::string& unit) {
  Figure(name + "_packaged", packaged, unit);
  Figure(name + "_packaged_ratio", minicom > 0 ? packaged / minicom : 0, "");
}

void ParseArgs(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    if (option == "--starts") {
      gStarts = std::atoi(argv[i + 1]);
    } else if (option == "--presses") {
      gPresses = std::atoi(argv[i + 1]);
    } else if (option == "--tavlik") {
      gTavlik = std::filesystem::absolute(argv[i + 1]).string();
    } else if (option == "--packaged") {
      const std::string_view value = argv[i + 1];
      gPackaged = value == "none" ? "" : std::filesystem::absolute(value).string();
    } else {
      Fail(
          "usage: bench_versus_minicom [--starts N] [--presses N] [--tavlik PROGRAM] "
          "[--packaged PROGRAM|none]");
    }
  }
  if (!gPackaged.empty() && access(gPackaged.c_str(), X_OK) != 0) gPackaged.clear();
}

// The starts on bare terminals, in turn: first one each to tell how many
// bytes its first screen takes, then the timed ones.
void BareStarts(const std::vector<std::pair<Program*, Side*>>& programs,
                MachineLoad& load) {
  for (auto [p, side] : programs) side->screenBytes = RawStart(*p, 0).bytes;
  load.Begin();
  for (int i = 0; i < gStarts; ++i) {
    for (auto [p, side] : programs) {
      const BareStart start = RawStart(*p, side->screenBytes);
      side->startMs.push_back(start.ms);
      side->startCpuMs.push_back(start.cpuMs);
    }
  }
  load.End();
}

// The emulated starts, in turn; the first screen they recognise must take
// the bytes the bare starts were timed to.
void EmulatedStarts(const std::vector<std::pair<Program*, Side*>>& programs) {
  for (int i = 0; i < gEmulatedStarts; ++i) {
    for (auto [p, side] : programs) {
      const std::size_t bare = side->screenBytes;
      EmulatedStart(*p, *side, i == gEmulatedStarts - 1);
      if (side->screenBytes != bare)
        Fail(p->name + "'s first screen took " + std::to_string(side->screenBytes) +
             " bytes through the emulator, " + std::to_string(bare) + " bare");
    }
  }
}

void PrintStarts(const Side& t, const Side& m, const Side* packaged) {
  Pair("start_first_screen_median", Median(t.startMs), Median(m.startMs), "ms", "<= 0.7");
  Pair("start_first_screen_p10", Quantile(t.startMs, 0.1), Quantile(m.startMs, 0.1),
       "ms");
  Pair("start_first_screen_p90", Quantile(t.startMs, 0.9), Quantile(m.startMs, 0.9),
       "ms");
  Pair("start_cpu_median", Median(t.startCpuMs), Median(m.startCpuMs), "ms");
  Pair("start_first_screen_emulated_median", Median(t.emulatedStartMs),
       Median(m.emulatedStartMs), "ms");
  Pair("start_first_screen_bytes", static_cast<double>(t.screenBytes),
       static_cast<double>(m.screenBytes), "bytes");
  if (packaged == nullptr) return;
  Packaged("start_first_screen_median", Median(packaged->startMs), Median(m.startMs),
           "ms");
  Packaged("start_first_screen_p10", Quantile(packaged->startMs, 0.1),
           Quantile(m.startMs, 0.1), "ms");
  Packaged("start_first_screen_p90", Quantile(packaged->startMs, 0.9),
           Quantile(m.startMs, 0.9), "ms");
  Packaged("start_cpu_median", Median(packaged->startCpuMs), Median(m.startCpuMs), "ms");
}

void PrintMemory(const Side& t, const Side& m, const Side* packaged) {
  Pair("peak_rss_first_screen", Median(t.startPeakKb), Median(m.startPeakKb), "kB");
  Pair("peak_rss_after_keys", t.peakAfterKeysKb, m.peakAfterKeysKb, "kB", "<= 0.8");
  if (packaged != nullptr)
    Packaged("peak_rss_first_screen", Median(packaged->startPeakKb),
             Median(m.startPeakKb), "kB");
  std::set<std::string> categories;
  for (const auto& [name, kb] : t.smaps) categories.insert(name);
  for (const auto& [name, kb] : m.smaps) categories.insert(name);
  if (packaged != nullptr)
    for (const auto& [name, kb] : packaged->smaps) categories.insert(name);
  for (const std::string& name : categories) {
    const auto kb = [&](const Side& side) {
      const auto it = side.smaps.find(name);
      return static_cast<double>(it == side.smaps.end() ? 0 : it->second);
    };
    Figure("rss_" + name + "_tavlik", kb(t), "kB");
    Figure("rss_" + name + "_minicom", kb(m), "kB");
    if (packaged != nullptr) Figure("rss_" + name + "_packaged", kb(*packaged), "kB");
  }
  const auto own = t.smaps.find("own_code");
  Figure("own_code_resident_tavlik",
         static_cast<double>(own == t.smaps.end() ? 0 : own->second), "kB");
  Figure("own_code_of_the_program_objects_resident", static_cast<double>(t.programCodeKb),
         "kB", "(the rest: the libraries linked in; -1: no link map)");
  Figure("own_code_optional_parts_size", static_cast<double>(t.optionalCodeSizeKb), "kB");
  Figure("own_code_optional_parts_resident", static_cast<double>(t.optionalCodeKb), "kB",
         "0 (-1: not apart)");
}

void PrintCalls(const Side& t, const Side& m, const Side* packaged) {
  Pair("start_syscalls", static_cast<double>(t.startCalls.calls),
       static_cast<double>(m.startCalls.calls), "calls");
  Figure("start_syscalls_tavlik_target", static_cast<double>(t.startCalls.calls), "calls",
         "<= 100");
  Pair("start_opens", static_cast<double>(t.startCalls.opens),
       static_cast<double>(m.startCalls.opens), "calls");
  Pair("start_locale_opens", static_cast<double>(t.startCalls.localeOpens),
       static_cast<double>(m.startCalls.localeOpens), "calls");
  Pair("start_rt_sigaction", static_cast<double>(t.startCalls.sigactions),
       static_cast<double>(m.startCalls.sigactions), "calls");
  if (packaged != nullptr)
    Packaged("start_syscalls", static_cast<double>(packaged->startCalls.calls),
             static_cast<double>(m.startCalls.calls), "calls");
}

void PrintKeys(const Side& t, const Side& m) {
  Pair("key_first_byte_median", Median(t.keyFirstByteMs), Median(m.keyFirstByteMs), "ms");
  Pair("key_first_byte_p99", Quantile(t.keyFirstByteMs, 0.99),
       Quantile(m.keyFirstByteMs, 0.99), "ms");
  Pair("key_cpu_median", Median(t.keyCpuMs), Median(m.keyCpuMs), "ms");
  const auto per = [](long n) { return static_cast<double>(n) / kTracedPresses; };
  const auto writes = [](const std::map<std::string, long>& calls) {
    return Calls(calls, "write") + Calls(calls, "writev");
  };
  Pair("key_reads_per_press", per(Calls(t.keyCalls, "read")),
       per(Calls(m.keyCalls, "read")), "calls");
  Pair("key_writes_per_press", per(writes(t.keyCalls)), per(writes(m.keyCalls)), "calls");
  Pair("key_waits_per_press", per(Waits(t.keyCalls)), per(Waits(m.keyCalls)), "calls");
}

}  // namespace

int main(int argc, char** argv) {
  ParseArgs(argc, argv);
  ModemPair pair;
  if (!pair.skip_reason().empty()) {
    std::printf("# skipped: %s\n", pair.skip_reason().c_str());
    return 0;
  }
  if (!pair.up()) Fail(pair.failure());
  Program tavlik;
  Program minicom;
  Program packaged;
  SetUpTavlik(tavlik, pair.a(), gTavlik);
  SetUpMinicom(minicom, pair.a());
  Side t;
  Side m;
  Side pk;
  std::vector<std::pair<Program*, Side*>> programs = {{&tavlik, &t}, {&minicom, &m}};
  if (!gPackaged.empty()) {
    SetUpTavlik(packaged, pair.a(), gPackaged);
    packaged.name = "packaged";
    programs.emplace_back(&packaged, &pk);
  }
  const Side* packagedSide = gPackaged.empty() ? nullptr : &pk;
  MachineLoad load;
  BareStarts(programs, load);
  EmulatedStarts(programs);
  for (auto [p, side] : programs) side->startCalls = CountStartCalls(*p);
  PressBoth(tavlik, t, minicom, m);

  std::printf(
      "# %s beside %s%s%s, %d starts, %d emulated starts and %d Down presses "
      "each, on %s\n",
      gTavlik.c_str(), minicom.path.c_str(), gPackaged.empty() ? "" : " and ",
      gPackaged.c_str(), gStarts, gEmulatedStarts, gPresses, pair.a().c_str());
  Figure("machine_busy_share_during_starts", load.BusyShare(), "");
  Figure("machine_load_average", MachineLoad::LoadAverage(), "");
  PrintStarts(t, m, packagedSide);
  PrintMemory(t, m, packagedSide);
  PrintCalls(t, m, packagedSide);
  PrintKeys(t, m);
  return 0;
}
