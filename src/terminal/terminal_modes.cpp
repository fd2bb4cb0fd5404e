// The terminal's set-up and hand-back as curses does it. The strings go
// through the library's own tputs (which takes out padding marks), in the
// order curses sends them: newterm the line-drawing set's enable, the
// alternate screen and the whole scrolling region, then the attributes off,
// insert mode off and the automatic margins; keypad the keys' application
// mode; mousemask the mouse; refresh the clear. endwin turns the mouse off,
// moves to the last row, leaves the alternate screen, sends a carriage
// return and turns the keys' application mode off.
#include "terminal/terminal_modes.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "terminal/terminal_signals.h"

namespace tavlik::terminal {
namespace {

bool Valid(const char* text) {
  return text != nullptr && text != reinterpret_cast<const char*>(-1);
}

// What tputs sends for text, collected.
std::string* collected = nullptr;
int Collect(int ch) {
  collected->push_back(static_cast<char>(ch));
  return ch;
}
std::string Put(const char* text) {
  std::string out;
  if (!Valid(text)) return out;
  collected = &out;
  tputs(text, 1, Collect);
  collected = nullptr;
  return out;
}

std::string Raw(const char* name) {
  const char* text = tigetstr(name);
  return Valid(text) ? text : "";
}

// A number of the environment as curses reads one: a whole number, else -1.
int EnvironmentNumber(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr) return -1;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 0);
  if (end == text || *end != '\0' || value < 0 || value > 1000000) return -1;
  return static_cast<int>(value);
}

// The mouse as curses sets it up: a terminal that sends mouse reports (or
// whose name says xterm) gets its XM string, else the usual one.
std::string MouseString() {
  const char* names = cur_term != nullptr ? cur_term->type.term_names : nullptr;
  if (Raw("kmous").empty() &&
      (names == nullptr || std::strstr(names, "xterm") == nullptr))
    return "";
  if (std::string xm = Raw("XM"); !xm.empty()) return xm;
  if (tigetnum("XM") == 1006) return "\033[?1006;1000%?%p1%{1}%=%th%el%;";
  return "\033[?1000%?%p1%{1}%=%th%el%;";
}

// The curses modes for a program: no line editing, no echo, CR and NL kept
// apart both ways, signal keys on, a read returns each byte, and no flush
// of what is typed when a signal key is pressed; no tab expansion.
termios ProgramModes(termios modes) {
  modes.c_oflag &= ~static_cast<tcflag_t>(TAB3);
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
  modes.c_lflag |= ISIG | NOFLSH;
  modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
  modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

void SetModes(const termios& modes) {
  while (tcsetattr(STDOUT_FILENO, TCSADRAIN, &modes) != 0 && errno == EINTR) {
  }
}

// What the stop handler uses; changed only while it is not running, and
// read by the handler only while it is.
struct Stop {
  std::atomic<bool> running{false};  // the program's screen is up
  std::atomic<bool> resumeDue{false};
  const std::string* text = nullptr;
  termios* shell = nullptr;
  termios* program = nullptr;
  struct sigaction previous {};
  bool handled = false;  // the handler is installed
};
Stop stop;

void WriteAllNow(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Stops the program as SIGTSTP's default does, and returns when it goes on.
void StopNow() {
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  plain.sa_flags = SA_RESTART;
  struct sigaction mine {};
  sigaction(SIGTSTP, &plain, &mine);
  kill(getpid(), SIGTSTP);
  sigaction(SIGTSTP, &mine, nullptr);
}

// Ctrl-Z: the terminal given back, the stop, then the program's modes again;
// the screen is set up again and redrawn by the next wait.
void OnStop(int) {
  const int saved = errno;
  if (!stop.running.exchange(false)) {
    StopNow();
    errno = saved;
    return;
  }
  if (tcgetpgrp(STDIN_FILENO) == getpgrp() && tcgetattr(STDOUT_FILENO, stop.program) == 0)
    stop.program->c_oflag &= ~static_cast<tcflag_t>(TAB3);
  // The terminal's modes may be set from the background meanwhile.
  sigset_t block;
  sigset_t before;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  sigprocmask(SIG_BLOCK, &block, &before);
  WriteAllNow(*stop.text);
  SetModes(*stop.shell);
  // SIGTTOU as before the stop: continued in the background, the program
  // stops again when it sets its modes, until it is in the foreground.
  sigprocmask(SIG_SETMASK, &before, nullptr);
  StopNow();
  tcflush(STDOUT_FILENO, TCIFLUSH);
  tcgetattr(STDOUT_FILENO, stop.shell);
  SetModes(*stop.program);
  stop.resumeDue = true;
  signals::WakeResized();
  errno = saved;
}

void HandleStop() {
  if (stop.handled) return;
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  // Only where stopping is the default: a caller that ignores it keeps it so.
  if (sigaction(SIGTSTP, &action, &stop.previous) != 0) return;
  if (stop.previous.sa_handler != SIG_DFL) {
    sigaction(SIGTSTP, &stop.previous, nullptr);
    return;
  }
  stop.handled = true;
}

}  // namespace

bool TerminalModes::ReadModes() {
  if (tcgetattr(STDOUT_FILENO, &shell_) != 0) return false;
  program_ = ProgramModes(shell_);
  return true;
}

bool TerminalModes::Load() {
  int error = 0;
  // No descriptor: the modes are ReadModes', the size the console's (Lines
  // reads LINES itself), so terminfo asks no terminal for its size.
  use_env(false);
  if (setupterm(nullptr, -1, &error) != 0) return false;
  loaded_ = true;
  mouse_ = MouseString();
  return true;
}

TerminalModes::~TerminalModes() {
  if (stop.text == &stopText_) {
    stop.running = false;
    stop.text = nullptr;
    if (stop.handled) sigaction(SIGTSTP, &stop.previous, nullptr);
    stop.handled = false;
  }
  if (loaded_) del_curterm(cur_term);
}

std::string TerminalModes::Capability(const char* name) const {
  // Curses built without magic-cookie support takes these away.
  const int cookies = tigetnum("xmc");
  static constexpr std::string_view kVideo[] = {"sgr", "blink", "bold", "dim",
                                                "rev", "smso",  "smul"};
  static constexpr std::string_view kLineDrawing[] = {"acsc", "enacs", "smacs", "rmacs"};
  for (std::string_view video : kVideo)
    if (cookies >= 0 && video == name) return "";
  for (std::string_view drawing : kLineDrawing)
    if (cookies > 0 && drawing == name) return "";
  return Raw(name);
}

int TerminalModes::Number(const char* name) { return tigetnum(name); }

bool TerminalModes::Flag(const char* name) { return tigetflag(name) > 0; }

std::string TerminalModes::Param(const std::string& capability, int a, int b) {
  if (capability.empty()) return "";
  const char* text = tiparm(capability.c_str(), a, b);
  return text != nullptr ? text : "";
}

void TerminalModes::Lines(int ttyRows) {
  const int described = tigetnum("lines");
  lines_ = ttyRows > 0 ? ttyRows : described;
  if (const int given = EnvironmentNumber("LINES"); given > 0) lines_ = given;
  if (lines_ <= 0) lines_ = described;
  if (lines_ <= 0) lines_ = 24;
}

// newterm's: the line-drawing set, then what sets the screen up.
std::string TerminalModes::InitText() const {
  return Put(Capability("enacs").c_str()) + ScreenText();
}

// The alternate screen, the whole scrolling region, then the attributes,
// insert mode and automatic margins in a known state.
std::string TerminalModes::ScreenText() const {
  std::string out = Put(tigetstr("smcup"));
  if (const std::string csr = Raw("csr"); !csr.empty())
    out += Put(tiparm(csr.c_str(), 0, lines_ - 1));
  if (const std::string sgr0 = Capability("sgr0"); !sgr0.empty()) {
    out += Put(sgr0.c_str());
  } else {
    for (const char* name : {"rmacs", "rmso", "rmul"})
      out += Put(Capability(name).c_str());
  }
  out += Put(tigetstr("rmir"));
  const std::string smam = Raw("smam");
  const std::string rmam = Raw("rmam");
  if (!smam.empty() && !rmam.empty())
    out += Put(tigetflag("am") > 0 ? smam.c_str() : rmam.c_str());
  return out;
}

std::string TerminalModes::MouseOn() {
  if (mouse_.empty()) return "";
  mouseOn_ = true;
  return Put(tiparm(mouse_.c_str(), 1));
}

std::string TerminalModes::EndText(bool mouse) const {
  std::string out;
  if (mouse) out += Put(tiparm(mouse_.c_str(), 0));
  std::string address = Raw("cup");
  if (address.empty()) address = Raw("mrcup");
  if (!address.empty()) out += Put(tiparm(address.c_str(), lines_ - 1, 0));
  out += Put(tigetstr("rmcup"));
  out += '\r';
  out += Put(tigetstr("rmkx"));
  return out;
}

// What a stop sends, kept ready for the handler.
void TerminalModes::StopText() {
  stop.running = false;
  stopText_ = EndText(mouseOn_);
  stop.text = &stopText_;
  stop.shell = &shell_;
  stop.program = &program_;
  HandleStop();
  stop.running = true;
}

std::string TerminalModes::Begin(int ttyRows) {
  Lines(ttyRows);
  SetModes(program_);
  std::string out =
      InitText() + Put(tigetstr("smkx")) + MouseOn() + Put(tigetstr("clear"));
  StopText();
  return out;
}

std::string TerminalModes::Abandon(int ttyRows) {
  Lines(ttyRows);
  return InitText() + EndText(false);
}

std::string TerminalModes::End() {
  stop.running = false;
  std::string out = EndText(mouseOn_);
  mouseOn_ = false;
  SetModes(shell_);
  return out;
}

std::string TerminalModes::Suspend() {
  stop.running = false;
  if (tcgetattr(STDOUT_FILENO, &program_) == 0)
    program_.c_oflag &= ~static_cast<tcflag_t>(TAB3);
  return End();
}

// refresh after endwin: the screen set up again (the keys' application mode
// stays off) and cleared.
std::string TerminalModes::ScreenAgain(int ttyRows) {
  Lines(ttyRows);
  std::string out = ScreenText() + MouseOn() + Put(tigetstr("clear"));
  StopText();
  return out;
}

std::string TerminalModes::Resume(int ttyRows) {
  SetModes(program_);
  return ScreenAgain(ttyRows);
}

bool TerminalModes::StoppedSince() { return stop.resumeDue.exchange(false); }

std::string TerminalModes::ResumeAfterStop(int ttyRows) {
  // The stop's handler has set the modes already.
  stop.running = false;
  return ScreenAgain(ttyRows);
}

}  // namespace tavlik::terminal
