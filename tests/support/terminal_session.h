#pragma once
// Runs the real tavlik binary (or another program) under a pseudo-terminal
// of 80 x 25 and reads what it draws through libvterm, a real terminal
// emulator. Waits are always "until X, at most N"; never fixed sleeps.
#include <sys/types.h>  // IWYU pragma: keep (pid_t)
#include <termios.h>    // IWYU pragma: keep (PtyModes)

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "test_files.h"  // IWYU pragma: export (every session test writes fixtures)

namespace tavlik::testing {

using namespace std::chrono_literals;

// Keys as a terminal sends them.
namespace keys {
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kEsc = "\x1b";
inline constexpr std::string_view kTab = "\t";
inline constexpr std::string_view kBackTab = "\x1b[Z";
inline constexpr std::string_view kF1 = "\x1bOP";
inline constexpr std::string_view kF2 = "\x1bOQ";
inline constexpr std::string_view kF5 = "\x1b[15~";
inline constexpr std::string_view kF10 = "\x1b[21~";
inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kDown = "\x1b[B";
inline constexpr std::string_view kRight = "\x1b[C";
inline constexpr std::string_view kLeft = "\x1b[D";
inline constexpr std::string_view kHome = "\x1b[H";
inline constexpr std::string_view kEnd = "\x1b[F";
inline constexpr std::string_view kPageUp = "\x1b[5~";
inline constexpr std::string_view kPageDown = "\x1b[6~";
inline constexpr std::string_view kInsert = "\x1b[2~";
inline constexpr std::string_view kDelete = "\x1b[3~";
inline constexpr std::string_view kBackspace = "\x7f";
}  // namespace keys

// A cell of the emulated screen. Colours are PC colour numbers (0 black,
// 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, 8-15
// bright), translated back from the terminal's colours.
struct ScreenCell {
  char32_t glyph = U' ';
  int fg = 7;
  int bg = 0;
  bool blink = false;
};

struct SessionOptions {
  std::vector<std::string> args;  // after the program name
  std::filesystem::path dir;      // working directory
  std::string term = "xterm-256color";
  std::string lang = "C.UTF-8";
  int rows = 25;
  int cols = 80;
  std::string program = TAVLIK_BINARY;
  // Further environment variables of the program (name, value).
  std::vector<std::pair<std::string, std::string>> env = {};
};

// How long a wait for an event lets the program take: room for a machine ten
// times slower than ours (or two busy cores) on waits of up to three seconds.
// A wait ends as soon as its event comes, so only a failing test waits this
// long; a test that expects nothing to happen gives its own, short, window.
inline constexpr std::chrono::milliseconds kWaitLimit = 30s;

// How long a count of beeps waits for one more after the last it expected:
// over twice the quarter second by which the program spaces its beeps.
inline constexpr std::chrono::milliseconds kBellSettle = 600ms;

class TerminalSession {
 public:
  explicit TerminalSession(SessionOptions options);
  ~TerminalSession();  // ends the program if still running: SIGTERM, then SIGKILL
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Types bytes as the terminal would send them.
  void Type(std::string_view bytes);
  // Types UTF-8 text one character at a time.
  void TypeText(std::string_view utf8);

  // Reads the program's output and feeds the emulator until pred holds or
  // the timeout passes; true when it held.
  bool WaitUntil(const std::function<bool()>& pred,
                 std::chrono::milliseconds timeout = kWaitLimit);
  bool WaitForText(std::string_view utf8, std::chrono::milliseconds timeout = kWaitLimit);
  bool WaitForRow(int row, std::string_view utf8,
                  std::chrono::milliseconds timeout = kWaitLimit);  // row contains it
  // Processes output until the program has written nothing for quietFor.
  void Settle(std::chrono::milliseconds quietFor = 150ms,
              std::chrono::milliseconds timeout = 5s);

  // The emulated screen, 1-based rows and columns.
  std::string RowText(int row) const;  // UTF-8, all 80 columns
  std::string ScreenText() const;      // every row, joined with '\n'
  ScreenCell Cell(int row, int col) const;
  int CursorRow() const;
  int CursorCol() const;
  bool CursorVisible() const;
  // True while the program has the emulator on its alternate screen.
  bool AltScreen() const;
  // The pseudo-terminal's modes as the program left them (readable after
  // the program ended too); false when they cannot be read.
  bool PtyModes(termios& modes) const;

  // BEL bytes the program has written so far.
  int BellCount() const;
  // The seconds between the BELs after the first `from`, as they were read
  // from the pseudo-terminal: one gap for each pair in a row.
  std::vector<double> BellGaps(int from) const;
  // The screen (as ScreenText) when BEL i (from 0) came: what had been drawn
  // before it.
  const std::string& ScreenAtBell(int i) const;
  // Waits until `count` BELs have come after the first `from` (a BellCount()
  // taken before the action that beeps), at most timeout, and then for
  // `settle` more in case a further one follows; returns how many came
  // after `from`. The beeps of one action go out spaced, so a count taken
  // at once would miss the later ones.
  int BellsAfter(int from, int count, std::chrono::milliseconds settle = kBellSettle,
                 std::chrono::milliseconds timeout = kWaitLimit);
  // Every byte the program has written so far.
  const std::string& Output() const;

  // Waits for the program to end; its wait status (as from waitpid), or -1
  // when it did not end in time.
  int WaitExit(std::chrono::milliseconds timeout = kWaitLimit);
  bool Running();
  pid_t pid() const;
  void Signal(int signo);
  void Resize(int rows, int cols);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The modem simulator (tools/modem_sim) on a pseudo-terminal, reachable at
// link (give it to tavlik as --com1 LINK). It lives in `dir` as "modem" (the
// link) and "modem.tx" (its transcript). Its waits keep every live
// TerminalSession's output flowing, so a program never stalls on a full
// terminal while a test waits on the modem.
struct ModemRule {
  std::string number;         // dialled digits as received ("" = default)
  std::string result;         // "BUSY", "NO CARRIER", "NO DIALTONE", "CONNECT", "" none
  double delaySeconds = 0.5;  // after the dial command's CR
  bool split = false;         // the word in two writes
  int firstDials = 0;         // answers only the first dials of it (0: every dial)
};

struct ModemTranscriptEntry {
  double seconds;     // since the simulator started
  std::string bytes;  // as received in one read
};

class ModemSim {
 public:
  ModemSim(const std::filesystem::path& dir, const std::vector<ModemRule>& rules = {});
  // With further simulator arguments: "--refuse PREFIX" answers command lines
  // that begin with PREFIX "ERROR", "--silent PREFIX" not at all; "--relay
  // DEVICE" makes it a transparent relay to DEVICE (a real modem), whose
  // answers Sent() then shows.
  ModemSim(const std::filesystem::path& dir, const std::vector<ModemRule>& rules,
           std::vector<std::string> extraArgs);
  ~ModemSim();
  const std::filesystem::path& link() const { return link_; }
  // Everything received so far, in order.
  std::string Received() const;
  std::vector<ModemTranscriptEntry> Transcript() const;
  // The command lines received (split at CR), with the time each ended.
  std::vector<std::pair<double, std::string>> Lines() const;
  bool WaitForReceived(std::string_view bytes,
                       std::chrono::milliseconds timeout = kWaitLimit) const;
  // Everything the simulator (or the relayed modem) sent to the dialer.
  std::string Sent() const;
  // Sends bytes to the dialer as they are; returns once they are written.
  bool Inject(std::string_view bytes, std::chrono::milliseconds timeout = kWaitLimit);
  // Closes the simulator's side of the line: a modem that disappears.
  void Disappear();
  // True once the dialer has closed its side (DTR dropped / port closed).
  bool LineClosedByDialer() const;

 private:
  std::filesystem::path dir_;
  std::filesystem::path link_;
  std::filesystem::path transcript_;
  pid_t pid_ = -1;
};

// The main list window: the name shown on a row (plain ASCII names), and
// whether the bar (blue on light grey) stands on that row.
std::string NameOnRow(const TerminalSession& s, int row);
bool BarOnRow(const TerminalSession& s, int row);

}  // namespace tavlik::testing
