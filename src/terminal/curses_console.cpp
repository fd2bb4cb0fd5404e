// The real terminal through ncursesw. The only file that includes curses.
#define NCURSES_WIDECHAR 1
#include "terminal/curses_console.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "textwin/ansi_picture.h"
#include "textwin/attributes.h"
#include "textwin/cp437.h"

namespace tavlik::textwin {

namespace {

volatile std::sig_atomic_t pendingSignal = 0;
// Wakes a wait: a terminating signal, or a resize of the terminal.
int signalPipe[2] = {-1, -1};
struct sigaction cursesWinch {};  // the resize handler curses installed

void EnsureSignalPipe() {
  if (signalPipe[0] >= 0) return;
  if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) signalPipe[0] = signalPipe[1] = -1;
}

void WakeWait(int signo) {
  if (signalPipe[1] >= 0) {
    const char byte = static_cast<char>(signo);
    [[maybe_unused]] const auto n = write(signalPipe[1], &byte, 1);
  }
}

void OnSignal(int signo) {
  const int saved = errno;
  pendingSignal = signo;
  WakeWait(signo);
  errno = saved;
}

// Lets curses note the resize as before, and wakes a wait that would
// otherwise sleep through it.
void OnResize(int signo, siginfo_t* info, void* context) {
  const int saved = errno;
  if (cursesWinch.sa_flags & SA_SIGINFO) {
    if (cursesWinch.sa_sigaction != nullptr)
      cursesWinch.sa_sigaction(signo, info, context);
  } else if (cursesWinch.sa_handler != SIG_DFL && cursesWinch.sa_handler != SIG_IGN) {
    cursesWinch.sa_handler(signo);
  }
  WakeWait(signo);
  errno = saved;
}

void DrainSignalPipe() {
  char buffer[64];
  while (signalPipe[0] >= 0 && read(signalPipe[0], buffer, sizeof buffer) > 0) {
  }
}

constexpr std::string_view kTooSmall =
    "tavlik needs a terminal of at least 80 x 25; please enlarge this window.";

// Key sequences in both cursor-key modes and of the common terminal
// families, so that a key is understood whatever mode the terminal is in.
struct KeySequence {
  const char* bytes;
  int code;
};
const KeySequence kExtraKeys[] = {
    {"\x1b[A", KEY_UP},     {"\x1b[B", KEY_DOWN},    {"\x1b[C", KEY_RIGHT},
    {"\x1b[D", KEY_LEFT},   {"\x1bOA", KEY_UP},      {"\x1bOB", KEY_DOWN},
    {"\x1bOC", KEY_RIGHT},  {"\x1bOD", KEY_LEFT},    {"\x1b[H", KEY_HOME},
    {"\x1b[F", KEY_END},    {"\x1bOH", KEY_HOME},    {"\x1bOF", KEY_END},
    {"\x1b[1~", KEY_HOME},  {"\x1b[4~", KEY_END},    {"\x1b[7~", KEY_HOME},
    {"\x1b[8~", KEY_END},   {"\x1b[2~", KEY_IC},     {"\x1b[3~", KEY_DC},
    {"\x1b[5~", KEY_PPAGE}, {"\x1b[6~", KEY_NPAGE},  {"\x1b[Z", KEY_BTAB},
    {"\x1bOP", KEY_F(1)},   {"\x1bOQ", KEY_F(2)},    {"\x1bOR", KEY_F(3)},
    {"\x1bOS", KEY_F(4)},   {"\x1b[11~", KEY_F(1)},  {"\x1b[12~", KEY_F(2)},
    {"\x1b[13~", KEY_F(3)}, {"\x1b[14~", KEY_F(4)},  {"\x1b[15~", KEY_F(5)},
    {"\x1b[17~", KEY_F(6)}, {"\x1b[18~", KEY_F(7)},  {"\x1b[19~", KEY_F(8)},
    {"\x1b[20~", KEY_F(9)}, {"\x1b[21~", KEY_F(10)}, {"\x1b[[A", KEY_F(1)},
    {"\x1b[[B", KEY_F(2)},  {"\x1b[[C", KEY_F(3)},   {"\x1b[[D", KEY_F(4)},
    {"\x1b[[E", KEY_F(5)},
};

std::optional<KeyCode> FunctionKey(wint_t code) {
  for (int n = 1; n <= 10; ++n) {
    if (code == static_cast<wint_t>(KEY_F(n))) {
      return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + n - 1);
    }
  }
  switch (code) {
    case KEY_UP:
      return KeyCode::Up;
    case KEY_DOWN:
      return KeyCode::Down;
    case KEY_LEFT:
      return KeyCode::Left;
    case KEY_RIGHT:
      return KeyCode::Right;
    case KEY_PPAGE:
    case KEY_A3:
      return KeyCode::PageUp;
    case KEY_NPAGE:
    case KEY_C3:
      return KeyCode::PageDown;
    case KEY_HOME:
    case KEY_A1:
      return KeyCode::Home;
    case KEY_END:
    case KEY_C1:
    case KEY_LL:
      return KeyCode::End;
    case KEY_IC:
      return KeyCode::Insert;
    case KEY_DC:
      return KeyCode::Delete;
    case KEY_BACKSPACE:
      return KeyCode::Backspace;
    case KEY_ENTER:
      return KeyCode::Enter;
    case KEY_BTAB:
      return KeyCode::BackTab;
    default:
      return std::nullopt;
  }
}

Key CharKey(wint_t ch) {
  switch (ch) {
    case 13:
    case 10:
      return Key{KeyCode::Enter};
    case 9:
      return Key{KeyCode::Tab};
    case 27:
      return Key{KeyCode::Esc};
    case 8:
    case 127:
      return Key{KeyCode::Backspace};
    default:
      break;
  }
  if (const auto code = UnicodeToCp437(static_cast<char32_t>(ch))) {
    return Key{KeyCode::Char, *code};
  }
  return Key{KeyCode::Refused};
}

// The curses character for a code on a terminal without UTF-8: line
// drawing and shades from the alternate character set, the rest ASCII.
chtype NarrowGlyph(std::uint8_t code) {
  switch (code) {
    case 179:
    case 186:
      return ACS_VLINE;
    case 196:
    case 205:
      return ACS_HLINE;
    case 218:
    case 201:
    case 213:
    case 214:
      return ACS_ULCORNER;
    case 191:
    case 187:
    case 183:
    case 184:
      return ACS_URCORNER;
    case 192:
    case 200:
    case 211:
    case 212:
      return ACS_LLCORNER;
    case 217:
    case 188:
    case 189:
    case 190:
      return ACS_LRCORNER;
    case 195:
    case 199:
    case 198:
    case 204:
      return ACS_LTEE;
    case 180:
    case 182:
    case 181:
    case 185:
      return ACS_RTEE;
    case 194:
    case 203:
    case 209:
    case 210:
      return ACS_TTEE;
    case 193:
    case 202:
    case 207:
    case 208:
      return ACS_BTEE;
    case 197:
    case 206:
    case 215:
    case 216:
      return ACS_PLUS;
    case 176:
    case 177:
    case 178:
      return ACS_CKBOARD;
    case 219:
    case 220:
    case 221:
    case 222:
    case 223:
    case 254:
      return ACS_BLOCK;
    case 16:
    case 26:
      return ACS_RARROW;
    case 17:
    case 27:
      return ACS_LARROW;
    case 24:
    case 30:
      return ACS_UARROW;
    case 25:
    case 31:
      return ACS_DARROW;
    case 4:
      return ACS_DIAMOND;
    case 7:
    case 249:
    case 250:
      return ACS_BULLET;
    case 248:
      return ACS_DEGREE;
    case 241:
      return ACS_PLMINUS;
    case 242:
      return ACS_GEQUAL;
    case 243:
      return ACS_LEQUAL;
    case 227:
      return ACS_PI;
    case 156:
      return ACS_STERLING;
    default:
      return static_cast<unsigned char>(Cp437ToAscii(code));
  }
}

// TERM for a message, as printable ASCII.
std::string TerminalType() {
  const char* term = std::getenv("TERM");
  std::string type;
  for (const char* c = term; c != nullptr && *c != '\0' && type.size() < 40; ++c)
    type += *c >= ' ' && *c <= '~' ? *c : '?';
  return type;
}

bool LocaleIsUtf8() {
  std::string codeset = nl_langinfo(CODESET);
  for (char& c : codeset)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return codeset == "utf-8" || codeset == "utf8";
}

}  // namespace

struct CursesConsole::State {
  SCREEN* screen = nullptr;
  bool utf8 = true;
  int colours = 0;  // 16: bright colours; 8: bold for bright; 0: no colours
  std::array<wchar_t, 256> wide{};
  std::array<chtype, 256> narrow{};
  // The same as bytes for the picture left behind after curses has ended,
  // and what switches the alternate set on.
  std::vector<std::string> narrowBytes;
  std::string acsEnable;

  Picture shown;  // what the terminal shows now
  bool shownValid = false;
  Picture wanted;  // the last picture presented
  CursorState wantedCursor;
  int cursorShown = -1;  // curs_set state last set
  bool ended = false;    // endwin done for good
  bool suspended = false;

  // With room for 129 pairs, pair 0 stays the terminal's own default and
  // every colour of the picture has a pair of its own: curses then ends each
  // update with a short attribute reset instead of naming colours again.
  bool defaultPairZero = false;

  short PairFor(int fg, int bg) const {
    const int perBg = colours >= 16 ? 16 : 8;
    const int index = bg * perBg + fg;
    if (defaultPairZero) return static_cast<short>(index == 0 ? perBg * 8 : index);
    // Pair 0 is the terminal's default, set to light grey on black; the
    // pair that would hold that combination takes black on black instead.
    const int greyOnBlack = 7;
    return static_cast<short>(index == greyOnBlack ? 0
                              : index == 0         ? greyOnBlack
                                                   : index);
  }

  void SetUpColours() {
    if (!has_colors() || start_color() == ERR) return;
    if (COLORS >= 16 && COLOR_PAIRS >= 128) {
      colours = 16;
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
      colours = 8;
    } else {
      return;
    }
    const int perBg = colours >= 16 ? 16 : 8;
    defaultPairZero = COLOR_PAIRS > perBg * 8 && use_default_colors() == OK;
    if (!defaultPairZero) assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < perBg; ++fg) {
        const short pair = PairFor(fg, bg);
        if (pair != 0) init_pair(pair, static_cast<short>(fg), static_cast<short>(bg));
      }
    }
  }

  void SetUpGlyphs() {
    for (int code = 0; code < 256; ++code) {
      const auto c = static_cast<std::uint8_t>(code);
      const char32_t glyph = Cp437ToUnicode(c);
      // A glyph the locale thinks wide or unprintable would shift the row.
      wide[code] = wcwidth(static_cast<wchar_t>(glyph)) == 1
                       ? static_cast<wchar_t>(glyph)
                       : static_cast<wchar_t>(Cp437ToAscii(c));
      narrow[code] = NarrowGlyph(c);
    }
    if (utf8) return;
    const char* enter = tigetstr("smacs");
    const char* leave = tigetstr("rmacs");
    const char* enable = tigetstr("enacs");
    const auto usable = [](const char* text) {
      return text != nullptr && text != reinterpret_cast<char*>(-1);
    };
    if (usable(enable)) acsEnable = enable;
    // The line-drawing characters the terminal has, from its pairs of
    // "character wanted, character to send".
    std::array<char, 128> sent{};
    const char* pairs = tigetstr("acsc");
    for (const char* p = usable(pairs) ? pairs : ""; p[0] != '\0' && p[1] != '\0'; p += 2)
      sent[static_cast<unsigned char>(p[0]) & 127] = p[1];
    narrowBytes.assign(256, "");
    for (int code = 0; code < 256; ++code) {
      const auto wanted = static_cast<unsigned char>(narrow[code] & A_CHARTEXT) & 127;
      if ((narrow[code] & A_ALTCHARSET) && sent[wanted] != '\0' && usable(enter) &&
          usable(leave)) {
        narrowBytes[code] = std::string(enter) + sent[wanted] + leave;
      } else {
        narrowBytes[code] = std::string(1, Cp437ToAscii(static_cast<std::uint8_t>(code)));
      }
    }
  }

  void DrawCell(int row, int col, const Cell& cell) {
    attr_t attrs = A_NORMAL;
    short pair = 0;
    if (colours > 0) {
      const TerminalColour c = MapAttribute(cell.attr, colours);
      if (c.bold) attrs |= A_BOLD;
      if (c.blink) attrs |= A_BLINK;
      pair = PairFor(c.fg, c.bg);
    } else {
      if (Foreground(cell.attr) & 8) attrs |= A_BOLD;
      if (Background(cell.attr) != 0) attrs |= A_REVERSE;
      if (Blinks(cell.attr)) attrs |= A_BLINK;
    }
    if (utf8) {
      const wchar_t text[2] = {wide[cell.ch], L'\0'};
      cchar_t cc;
      setcchar(&cc, text, attrs, pair, nullptr);
      mvadd_wch(row - 1, col - 1, &cc);
    } else {
      mvaddch(row - 1, col - 1, narrow[cell.ch] | attrs | COLOR_PAIR(pair));
    }
  }

  void Draw(const Picture& picture, const CursorState& cursor) {
    for (int row = 1; row <= kRows; ++row) {
      for (int col = 1; col <= kCols; ++col) {
        const Cell& cell = picture.At(row, col);
        if (!shownValid || shown.At(row, col) != cell) DrawCell(row, col, cell);
      }
    }
    shown = picture;
    shownValid = true;
    const int visible = cursor.visible ? 1 : 0;
    if (visible != cursorShown) {
      curs_set(visible);
      cursorShown = visible;
    }
    if (cursor.visible) move(cursor.row - 1, cursor.col - 1);
    refresh();
  }

  // Everything again, for a terminal that lost or garbled what it showed.
  void Redraw() {
    shownValid = false;
    cursorShown = -1;
    clearok(stdscr, TRUE);
    Draw(wanted, wantedCursor);
  }

  void CheckSignal() const {
    if (pendingSignal != 0) throw SignalExit{pendingSignal};
  }

  bool TooSmall() const { return LINES < kRows || COLS < kCols; }

  // Reads keys already typed; the first one the program can use comes back.
  // Resizes are handled here and mouse events other than a double click
  // are dropped.
  std::optional<Key> ReadKey() {
    for (;;) {
      wint_t ch = 0;
      const int kind = wget_wch(stdscr, &ch);
      if (kind == ERR) return std::nullopt;
      if (kind != KEY_CODE_YES) return CharKey(ch);
      if (ch == KEY_RESIZE) {
        AfterResize();
        continue;
      }
      if (ch == KEY_MOUSE) {
        MEVENT event;
        if (getmouse(&event) == OK && (event.bstate & BUTTON1_DOUBLE_CLICKED)) {
          Key key{KeyCode::DoubleClick};
          key.row = event.y + 1;
          key.col = event.x + 1;
          return key;
        }
        continue;
      }
      if (const auto code = FunctionKey(ch)) return Key{*code};
      return Key{KeyCode::Refused};
    }
  }

  void AfterResize() {
    WaitUntilLargeEnough();
    Redraw();
  }

  // Shows a plain request for a larger window until the terminal is at
  // least 80 x 25. Keys typed meanwhile are dropped.
  void WaitUntilLargeEnough() {
    while (TooSmall()) {
      erase();
      mvaddnstr(0, 0, kTooSmall.data(), static_cast<int>(kTooSmall.size()));
      curs_set(0);
      cursorShown = 0;
      refresh();
      shownValid = false;
      pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
      const int n = poll(fds, 2, -1);
      CheckSignal();
      DrainSignalPipe();
      if (n > 0 && !(fds[0].revents & POLLIN) && (fds[0].revents & (POLLHUP | POLLERR))) {
        throw SignalExit{SIGHUP};  // the terminal has gone away
      }
      wint_t ch = 0;
      while (wget_wch(stdscr, &ch) != ERR) {
      }
    }
  }
};

CursesConsole::CursesConsole() : state_(std::make_unique<State>()) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    throw std::runtime_error("standard input and output must be a terminal");
  }
  const std::string type = TerminalType();
  state_->screen = newterm(nullptr, stdout, stdin);
  if (state_->screen == nullptr) {
    throw std::runtime_error(type.empty() ? "cannot use the terminal: TERM is not set"
                                          : "cannot use the terminal type \"" + type +
                                                "\" (check TERM)");
  }
  set_term(state_->screen);
  // Without cursor addressing (TERM=dumb) nothing could be drawn where it
  // belongs: the user would face a blank screen that still takes keys.
  const char* cursorAddress = tigetstr("cup");
  if (cursorAddress == nullptr || cursorAddress == reinterpret_cast<char*>(-1)) {
    endwin();
    delscreen(state_->screen);
    throw std::runtime_error("the terminal type \"" + type +
                             "\" cannot place the cursor (check TERM)");
  }
  EnsureSignalPipe();
  struct sigaction resize {};
  sigaction(SIGWINCH, nullptr, &cursesWinch);
  resize.sa_sigaction = OnResize;
  sigemptyset(&resize.sa_mask);
  resize.sa_flags = SA_SIGINFO | SA_RESTART;
  sigaction(SIGWINCH, &resize, nullptr);
  try {
    state_->utf8 = LocaleIsUtf8();
    state_->SetUpColours();
    state_->SetUpGlyphs();
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(25);
    for (const KeySequence& key : kExtraKeys) define_key(key.bytes, key.code);
    mousemask(BUTTON1_DOUBLE_CLICKED, nullptr);
    curs_set(0);
    state_->cursorShown = 0;
    state_->WaitUntilLargeEnough();
  } catch (...) {
    endwin();
    delscreen(state_->screen);
    sigaction(SIGWINCH, &cursesWinch, nullptr);
    throw;
  }
}

CursesConsole::~CursesConsole() {
  if (!state_->ended) endwin();
  delscreen(state_->screen);
  sigaction(SIGWINCH, &cursesWinch, nullptr);
}

void CursesConsole::Present(const Picture& picture, const CursorState& cursor) {
  if (state_->ended || state_->suspended) return;
  state_->wanted = picture;
  state_->wantedCursor = cursor;
  if (state_->TooSmall()) state_->AfterResize();
  state_->Draw(picture, cursor);
}

WaitResult CursesConsole::Wait(int timeoutMs, int watchFd) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
  for (;;) {
    state_->CheckSignal();
    if (const auto key = state_->ReadKey())
      return WaitResult{WaitResult::Kind::KeyPressed, *key};

    int wait = -1;
    if (timeoutMs >= 0) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      wait = static_cast<int>(std::max<long long>(0, left.count()));
    }
    pollfd fds[3] = {
        {STDIN_FILENO, POLLIN, 0}, {watchFd, POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
    const int n = poll(fds, 3, wait);
    if (n < 0) {
      if (errno == EINTR) continue;  // a resize or one of our signals
      throw std::runtime_error(std::string("waiting for a key: ") + std::strerror(errno));
    }
    state_->CheckSignal();
    if (fds[2].revents & POLLIN) DrainSignalPipe();  // a resize: read below
    if (fds[0].revents & POLLIN) {
      if (const auto key = state_->ReadKey()) {
        return WaitResult{WaitResult::Kind::KeyPressed, *key};
      }
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      throw SignalExit{SIGHUP};  // the terminal has gone away
    }
    // A hung-up or closed descriptor counts as ready too: the caller's read
    // then reports the fault instead of the wait spinning on it.
    if (watchFd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
      return WaitResult{WaitResult::Kind::FdReady, Key{}};
    }
    if (n == 0 && timeoutMs >= 0 && Clock::now() >= deadline) {
      return WaitResult{WaitResult::Kind::Timeout, Key{}};
    }
  }
}

void CursesConsole::FlushKeys() { flushinp(); }

void CursesConsole::Beep() { beep(); }

void CursesConsole::Suspend() {
  if (state_->ended || state_->suspended) return;
  def_prog_mode();
  endwin();
  state_->suspended = true;
}

void CursesConsole::Resume() {
  if (state_->ended || !state_->suspended) return;
  reset_prog_mode();
  state_->suspended = false;
  refresh();
  if (state_->TooSmall()) state_->WaitUntilLargeEnough();
  state_->Redraw();
}

void CursesConsole::Leave(const Picture& picture, const CursorState& cursor) {
  if (state_->ended) return;
  if (!state_->suspended) endwin();
  state_->ended = true;
  AnsiTarget target;
  target.colours = state_->colours;
  target.utf8 = state_->utf8;
  target.narrowGlyphs = state_->narrowBytes;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 &&
      size.ws_col > 0) {
    target.rows = size.ws_row;
    target.cols = size.ws_col;
  }
  const std::string out = state_->acsEnable + RenderAnsi(picture, cursor, target);
  std::fflush(stdout);
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = write(STDOUT_FILENO, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

void InstallSignalHandlers() {
  EnsureSignalPipe();
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signo : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaction(signo, &action, nullptr);
}

int PendingSignal() { return pendingSignal; }

}  // namespace tavlik::textwin
