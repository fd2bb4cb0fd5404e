#pragma once
// Shared steps of the dial and call tests: the dialer on a simulated modem in
// a scratch directory, waits on what the modem received, and the waits of a
// dial cut short with ENTER where a test does not measure them.
#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "terminal_session.h"

namespace tavlik::testing {

inline constexpr std::string_view kMainTitle = "ENTER=dial  F1=options  ESC=done";
inline constexpr std::string_view kMenuTitle = "ENTER=pick     ESC=back";
inline constexpr std::string_view kLiftPhone = "Lift phone & press ENTER when ringing";
inline constexpr char32_t kLightShade = U'\u2591';

// A file's bytes; what could be read of it when a read fails midway, as
// one of /proc does when its process ends meanwhile (a streambuf iterator
// would throw there, an istream's read only stops).
inline std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  char buffer[4096];
  for (;;) {
    in.read(buffer, sizeof buffer);
    if (in.gcount() <= 0) break;
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  return text;
}

// CPU seconds (user and system) the process has used; -1 once it is gone.
inline double CpuSecondsOf(pid_t pid) {
  const std::string stat = FileText("/proc/" + std::to_string(pid) + "/stat");
  const auto paren = stat.rfind(')');
  if (paren == std::string::npos) return -1;
  std::istringstream fields(stat.substr(paren + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stol(field);
  }
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A file's bytes with its CR LF line ends turned into LF alone: a list the
// program rewrites gets CR LF back, so it shows whether it was saved.
inline std::string LfOnly(std::string bytes) {
  for (auto at = bytes.find("\r\n"); at != std::string::npos;
       at = bytes.find("\r\n", at)) {
    bytes.erase(at, 1);
  }
  return bytes;
}

// The default settings with the ignored sequence, the hang-up command and
// the macros given.
inline std::string SettingsBytes(const std::string& ignore = "",
                                 const std::vector<std::string>& macros = {},
                                 const std::string& hangUp = "ATH0") {
  Settings settings = DefaultSettings(macros);
  settings.hangUpCommand = hangUp;
  settings.ignoreDigits = ignore;
  return SettingsFileBytes(settings);
}

inline int Occurrences(std::string_view text, std::string_view piece) {
  int count = 0;
  for (auto at = text.find(piece); at != std::string_view::npos;
       at = text.find(piece, at + piece.size())) {
    ++count;
  }
  return count;
}

inline bool RowHas(const TerminalSession& s, int row, std::string_view text) {
  return s.RowText(row).find(text) != std::string::npos;
}

// The characters of columns first..last of a row; anything outside ASCII
// as '?'.
inline std::string Cells(const TerminalSession& s, int row, int first, int last) {
  std::string text;
  for (int col = first; col <= last; ++col) {
    const char32_t glyph = s.Cell(row, col).glyph;
    text += glyph < 128 ? static_cast<char>(glyph) : '?';
  }
  return text;
}

inline bool StartsAt(const TerminalSession& s, int row, int column,
                     std::string_view text) {
  return Cells(s, row, column, column + static_cast<int>(text.size()) - 1) == text;
}

// The row shows text, and the program has finished drawing that screen.
inline bool ShowsRow(TerminalSession& s, int row, std::string_view text,
                     std::chrono::milliseconds timeout = kWaitLimit) {
  if (!s.WaitForRow(row, text, timeout)) return false;
  s.Settle();
  return true;
}

inline bool MainListShows(TerminalSession& s,
                          std::chrono::milliseconds timeout = kWaitLimit) {
  return ShowsRow(s, 10, kMainTitle, timeout);
}

// A dialer whose COM1 is the modem simulator, in dir with the given list
// file (tavlik.lst) and settings, and further options; simArgs are further
// arguments of the simulator (--refuse, --silent).
struct DialerOnModem {
  DialerOnModem(const std::string& listBytes, const std::string& settings,
                const std::vector<ModemRule>& rules = {},
                const std::vector<std::string>& more = {},
                std::vector<std::string> simArgs = {}) {
    dir.Write("tavlik.cnf", settings);
    dir.Write("tavlik.lst", listBytes);
    sim = std::make_unique<ModemSim>(dir.path(), rules, std::move(simArgs));
    SessionOptions options;
    options.dir = dir.path();
    options.args = {"--com1", sim->link().string()};
    options.args.insert(options.args.end(), more.begin(), more.end());
    s = std::make_unique<TerminalSession>(options);
    EXPECT_TRUE(MainListShows(*s)) << s->ScreenText();
  }

  // Waits until the modem has received piece `times` times in all.
  bool WaitSent(std::string_view piece, int times = 1,
                std::chrono::milliseconds timeout = kWaitLimit) {
    return s->WaitUntil([&] { return Occurrences(sim->Received(), piece) >= times; },
                        timeout);
  }

  // Waits until the modem has received piece at or after position from;
  // returns the position after it, or npos.
  std::size_t WaitSentAfter(std::string_view piece, std::size_t from,
                            std::chrono::milliseconds timeout = kWaitLimit) {
    std::size_t found = std::string::npos;
    s->WaitUntil(
        [&] {
          found = sim->Received().find(piece, from);
          return found != std::string::npos;
        },
        timeout);
    return found == std::string::npos ? found : found + piece.size();
  }

  // How much the modem has received so far: a dial that starts later is
  // found after this position.
  std::size_t Mark() const { return sim->Received().size(); }

  // A dial with the default commands that starts after the mark: each
  // command wait is ended with ENTER as soon as the modem has the command,
  // and the dial wait too. Returns when the lift-phone prompt shows.
  bool FastDial(std::size_t mark) {
    return FastCommands(mark) && ShowsRow(*s, 25, kLiftPhone);
  }

  // The same without looking for the prompt: for a dial whose answer (BUSY,
  // CONNECT) may take the prompt away again before a slow test sees it.
  bool FastCommands(std::size_t mark) {
    std::size_t at = mark;
    std::vector<std::string> pieces = PreparationLines();
    pieces.emplace_back("\r\r");
    for (const std::string& piece : pieces) {
      at = WaitSentAfter(piece, at);
      if (at == std::string::npos) return false;
      s->Type(keys::kEnter);
    }
    dialEnd = at;
    return true;
  }

  // F1, then keys in the options menu, then ENTER.
  bool OpenMenuItem(std::string_view keys) {
    s->Type(keys::kF1);
    if (!s->WaitForText(kMenuTitle)) return false;
    s->Type(keys);
    s->Type(keys::kEnter);
    return true;
  }

  ScratchDir dir;
  std::unique_ptr<ModemSim> sim;
  std::unique_ptr<TerminalSession> s;
  // Where the modem's transcript ends after the last fast dial: the next
  // try's commands come after it, however late the test looks.
  std::size_t dialEnd = 0;
};

inline constexpr std::string_view kTimerHelp = "Press F5 to take notes.";
inline constexpr std::string_view kFinalNotes =
    "Type any notes.  Press F1 to save/end call.  Call's length was: ";

// The call log's two heading lines.
inline std::vector<std::string> LogHeading() {
  return {" Name" + std::string(41, ' ') + "Date           Time" + "       Length",
          " " + std::string(78, '\xCD')};
}

// The seconds a clock text "HH:MM:SS" shows (zeros as the letter O, as the
// program writes them); -1 when it is no such text.
inline int ClockSeconds(std::string text) {
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return -1;
  int seconds = 0;
  for (int at : {0, 1, 3, 4, 6, 7}) {
    const char c = text[at] == 'O' ? '0' : text[at];
    if (c < '0' || c > '9') return -1;
    seconds = seconds * (at == 3 || at == 6 ? 6 : 10) + (c - '0');
  }
  return seconds;
}

// The length text the final notes form shows in its title (row 2).
inline std::string FinalLength(const TerminalSession& s) {
  const std::string row = s.RowText(2);
  const auto at = row.find(kFinalNotes);
  return at == std::string::npos ? "" : row.substr(at + kFinalNotes.size(), 8);
}

// A record line: the name column as given, then the start date, the start
// time and the length, zeros written as the letter O.
inline void ExpectRecord(const std::string& line, std::string_view name, bool cut,
                         const std::string& length) {
  ASSERT_EQ(line.size(), 79u) << line;
  std::string nameColumn(name.substr(0, 36));
  nameColumn.resize(36, ' ');
  EXPECT_EQ(line.substr(0, 37), " " + nameColumn);
  EXPECT_EQ(line.substr(37, 5), cut ? "  >  " : "     ");
  const std::string date = line.substr(42, 12);
  const std::string time = line.substr(57, 11);
  EXPECT_EQ(date.substr(3, 1) + date.substr(6, 2), " , ") << date;
  EXPECT_EQ(line.substr(54, 3), "   ");
  EXPECT_EQ(time.substr(2, 1) + time.substr(5, 1) + time.substr(8, 1), ":: ") << time;
  EXPECT_TRUE(time.ends_with("am") || time.ends_with("pm")) << time;
  EXPECT_EQ(line.substr(68, 3), "   ");
  EXPECT_EQ(line.substr(71), length);
  EXPECT_EQ(line.substr(42).find('0'), std::string::npos) << line;
}

}  // namespace tavlik::testing
