// The terminal's set-up and hand-back against curses itself: for each
// terminal type, curses' newterm, keypad, mousemask and refresh, then endwin
// and refresh around a program run meanwhile, a Ctrl-Z and the end, run in
// one child process on a pseudo-terminal, and TerminalModes' Begin, Suspend,
// Resume, the stop and End in another: each step sends the same bytes and
// leaves the same terminal modes, and the capabilities the console reads
// are those curses leaves.
#define NCURSES_WIDECHAR 1
#include "terminal/terminal_modes.h"

#include <curses.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "test_files.h"

namespace tavlik::terminal {
namespace {

using testing::ScratchDir;

// The capabilities the console takes from the description.
constexpr const char* kCapabilities[] = {
    "clear", "sgr0",  "bold", "blink", "rev",   "smacs", "rmacs", "enacs", "acsc",
    "civis", "cnorm", "cup",  "setaf", "setab", "bel",   "kcuu1", "kf1",   "kbs"};

// The terminal's modes as one line.
std::string Modes() {
  termios t{};
  if (tcgetattr(STDOUT_FILENO, &t) != 0) return "no modes";
  return "i=" + std::to_string(t.c_iflag) + " o=" + std::to_string(t.c_oflag) +
         " c=" + std::to_string(t.c_cflag) + " l=" + std::to_string(t.c_lflag) +
         " min=" + std::to_string(t.c_cc[VMIN]) +
         " time=" + std::to_string(t.c_cc[VTIME]);
}

void WriteOut(const std::string& text) {
  [[maybe_unused]] const auto n = write(STDOUT_FILENO, text.data(), text.size());
}

int TtyRows() {
  winsize size{};
  return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_row : 0;
}

struct Setting {
  Setting(std::string type, int height = 25, int width = 80, std::string lines = "")
      : term(std::move(type)),
        rows(height),
        cols(width),
        linesVariable(std::move(lines)) {}
  std::string term;
  int rows;
  int cols;
  std::string linesVariable;  // LINES, when set
};

// A mark after each step in what the terminal is sent (a window title,
// which nothing here sends otherwise), so that the bytes go with their step.
std::string StepMark(int step) { return "\x1b]2;step " + std::to_string(step) + "\x07"; }

using StepFunction = std::function<void(const std::string&)>;

// The child's side of Steps: the pseudo-terminal as its terminal, the
// setting's environment, then body, each step marked on the terminal and
// named on report.
[[noreturn]] void RunSteps(const Setting& setting, const std::string& terminfo,
                           const std::function<void(const StepFunction&)>& body,
                           int slave, int report) {
  setsid();
  ioctl(slave, TIOCSCTTY, 0);
  dup2(slave, 0);
  dup2(slave, 1);
  dup2(slave, 2);
  setenv("TERM", setting.term.c_str(), 1);
  setenv("TERMINFO", terminfo.c_str(), 1);
  unsetenv("COLUMNS");
  if (setting.linesVariable.empty()) {
    unsetenv("LINES");
  } else {
    setenv("LINES", setting.linesVariable.c_str(), 1);
  }
  std::setlocale(LC_ALL, "C.UTF-8");
  int count = 0;
  body([&](const std::string& name) {
    WriteOut(StepMark(count++));
    const std::string line = name + "\n";
    [[maybe_unused]] auto n = write(report, line.data(), line.size());
  });
  _exit(0);
}

// What the terminal was sent and the steps' names, until both end.
void ReadBoth(int master, int report, std::string& output, std::string& names) {
  for (bool reports = true, terminal = true; reports || terminal;) {
    pollfd fds[2] = {{terminal ? master : -1, POLLIN, 0},
                     {reports ? report : -1, POLLIN, 0}};
    if (poll(fds, 2, 10000) <= 0) break;
    char buffer[4096];
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
      terminal = n > 0;
    }
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      const ssize_t n = read(report, buffer, sizeof buffer);
      if (n > 0) names.append(buffer, static_cast<std::size_t>(n));
      reports = n > 0;
    }
  }
}

// Runs body in a child on a pseudo-terminal of its own; each step(name)
// records what the terminal was sent since the step before, and name (which
// tells the modes after it). Returns "name: bytes" a step.
std::vector<std::string> Steps(const Setting& setting, const std::string& terminfo,
                               const std::function<void(const StepFunction&)>& body) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(setting.rows);
  size.ws_col = static_cast<unsigned short>(setting.cols);
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return {"openpty"};
  int report[2];
  if (pipe(report) != 0) return {"pipe"};
  const pid_t pid = fork();
  if (pid == 0) {
    close(master);
    close(report[0]);
    RunSteps(setting, terminfo, body, slave, report[1]);
  }
  close(slave);
  close(report[1]);
  std::string output;
  std::string names;
  ReadBoth(master, report[0], output, names);
  close(report[0]);
  close(master);
  waitpid(pid, nullptr, 0);
  std::vector<std::string> steps;
  std::size_t from = 0;
  for (std::size_t end; (end = names.find('\n')) != std::string::npos;) {
    const std::string mark = StepMark(static_cast<int>(steps.size()));
    const std::size_t at = output.find(mark, from);
    const std::string bytes =
        at == std::string::npos ? "<no mark>" : output.substr(from, at - from);
    steps.push_back(names.substr(0, end) + ": " + ::testing::PrintToString(bytes));
    if (at != std::string::npos) from = at + mark.size();
    names.erase(0, end + 1);
  }
  return steps;
}

std::string CapabilitiesAsCursesLeavesThem() {
  std::string text;
  for (const char* name : kCapabilities) {
    const char* value = tigetstr(name);
    const bool absent = value == nullptr || value == reinterpret_cast<char*>(-1);
    text += std::string(" ") + name + "=" + (absent ? "" : value);
  }
  return text;
}

// The old console's calls to curses.
void CursesSteps(const StepFunction& step) {
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) {
    step("none " + Modes());
    return;
  }
  set_term(screen);
  const char* cup = tigetstr("cup");
  if (cup == nullptr || cup == reinterpret_cast<char*>(-1)) {
    endwin();
    delscreen(screen);
    step("abandoned " + Modes());
    return;
  }
  step("capabilities" + CapabilitiesAsCursesLeavesThem());
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  mousemask(BUTTON1_DOUBLE_CLICKED, nullptr);
  refresh();
  step("begun " + Modes());
  def_prog_mode();
  endwin();
  step("suspended " + Modes());
  reset_prog_mode();
  refresh();
  step("resumed " + Modes());
  // Alone in its session, the stop itself is discarded: the handler goes on.
  raise(SIGTSTP);
  step("stopped and back " + Modes());
  endwin();
  step("ended " + Modes());
  delscreen(screen);
}

void ModesSteps(const StepFunction& step) {
  TerminalModes modes;
  if (!modes.ReadModes() || !modes.Load()) {
    step("none " + Modes());
    return;
  }
  if (modes.Capability("cup").empty()) {
    WriteOut(modes.Abandon(TtyRows()));
    step("abandoned " + Modes());
    return;
  }
  std::string capabilities;
  for (const char* name : kCapabilities)
    capabilities += std::string(" ") + name + "=" + modes.Capability(name);
  step("capabilities" + capabilities);
  WriteOut(modes.Begin(TtyRows()));
  step("begun " + Modes());
  WriteOut(modes.Suspend());
  step("suspended " + Modes());
  WriteOut(modes.Resume(TtyRows()));
  step("resumed " + Modes());
  raise(SIGTSTP);
  if (TerminalModes::StoppedSince()) WriteOut(modes.ResumeAfterStop(TtyRows()));
  step("stopped and back " + Modes());
  WriteOut(modes.End());
  step("ended " + Modes());
}

// Descriptions made for the cases the installed ones lack.
constexpr const char* kMadeTerminals = R"(
cookies|attributes that take a cell,
	am, xenl, cols#80, lines#24, xmc#1, colors#8, pairs#64,
	bold=\E[1m, blink=\E[5m, rev=\E[7m, sgr0=\E[m, smacs=\E(0, rmacs=\E(B,
	enacs=\E)0, acsc=qqxx, cup=\E[%i%p1%d;%p2%dH, clear=\E[H\E[J,
	setaf=\E[3%p1%dm, setab=\E[4%p1%dm, smso=\E[7m, rmso=\E[m,
	smcup=\E[?47h, rmcup=\E[?47l, kmous=\E[M,
cookies-free|magic cookies that take no cell,
	xmc#0, use=cookies,
no-sgr0|attributes off one by one; margins off; padding, with XON/XOFF,
	xon, cols#80, lines#24, cup=\E[%i%p1%d;%p2%dH$<5>, clear=\E[2J$<50>,
	rmso=\E[27m, rmul=\E[24m, rmacs=^O, smacs=^N, smam=\E[?7h, rmam=\E[?7l,
	csr=\E[%i%p1%d;%p2%dr$<2>, smkx=\E[?1h, rmkx=\E[?1l, kf1=\EOP,
sgr-mouse|a mouse by its XM number,
	XM#1006, use=no-sgr0, use=xterm-r6,
)";

std::string MadeTerminfo(const ScratchDir& dir) {
  dir.Write("made.src", kMadeTerminals);
  const std::string out = (dir.path() / "terminfo").string();
  const std::string command =
      "tic -x -o '" + out + "' '" + (dir.path() / "made.src").string() + "' 2>/dev/null";
  return std::system(command.c_str()) == 0 ? out : "";
}

TEST(TerminalModes, EveryStepSendsWhatCursesSendsAndSetsItsModes) {
  ScratchDir dir;
  const std::string terminfo = MadeTerminfo(dir);
  ASSERT_FALSE(terminfo.empty()) << "tic (ncurses-bin) made no descriptions";
  const Setting settings[] = {
      {"xterm-256color"},
      {"xterm-256color", 40, 100},
      {"xterm-256color", 25, 80, "30"},
      {"xterm"},
      {"xterm-mono"},
      {"screen"},
      {"screen-256color", 30, 90},
      {"tmux-256color"},
      {"linux"},
      {"vt100"},
      {"vt220"},
      {"vt52"},
      {"rxvt-unicode-256color"},
      {"ansi"},
      {"sun"},
      {"cons25"},
      {"Eterm"},
      {"dumb"},
      {"no-such-terminal"},
      {"cookies"},
      {"cookies-free"},
      {"no-sgr0"},
      {"sgr-mouse"},
  };
  for (const Setting& setting : settings) {
    SCOPED_TRACE(setting.term + " " + std::to_string(setting.rows) + "x" +
                 std::to_string(setting.cols) + " LINES=" + setting.linesVariable);
    const std::vector<std::string> curses = Steps(setting, terminfo, CursesSteps);
    const std::vector<std::string> ours = Steps(setting, terminfo, ModesSteps);
    ASSERT_FALSE(curses.empty());
    ASSERT_EQ(ours.size(), curses.size()) << ::testing::PrintToString(ours);
    for (std::size_t i = 0; i < curses.size(); ++i) EXPECT_EQ(ours[i], curses[i]);
  }
}

}  // namespace
}  // namespace tavlik::terminal
