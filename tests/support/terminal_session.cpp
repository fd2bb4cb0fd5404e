// A program under a pseudo-terminal, its output read through libvterm.
#include "terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "session_pump.h"

namespace tavlik::testing {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The gap kept after a lone ESC before the next key, longer than the
// program's escape delay, so that ESC and the next key are never read as one
// Alt-key sequence.
constexpr milliseconds kEscGap{100};

// ANSI colour order (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta,
// 6 cyan, 7 white) to the PC's (0 black, 1 blue, 2 green, 3 cyan, 4 red,
// 5 magenta, 6 brown, 7 light grey).
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int MillisLeft(Clock::time_point deadline) {
  auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Terminals that the program drives with 8 colours, bright foregrounds as
// bold.
bool HasEightColours(const std::string& term) {
  for (const char* rich : {"256color", "16color", "direct", "truecolor"})
    if (term.find(rich) != std::string::npos) return false;
  return true;
}

int PidfdOpen(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// A live session as the shared output pump sees it.
struct Pumpable {
  virtual ~Pumpable() = default;
  virtual int OutputFd() const = 0;  // -1 once no more output can come
  virtual bool ReadAvailable() = 0;
};

std::vector<Pumpable*>& LiveSessions() {
  static std::vector<Pumpable*> live;
  return live;
}

}  // namespace

struct TerminalSession::Impl final : Pumpable {
  SessionOptions options;
  pid_t pid = -1;
  int master = -1;
  int pidfd = -1;
  bool reaped = false;
  int status = 0;
  bool eof = false;  // the slave side is closed: no more output will come
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  VTermState* state = nullptr;
  VTermColor palette[16]{};
  bool eightColours = false;
  bool cursorVisible = true;
  bool altScreen = false;
  int bells = 0;
  std::vector<Clock::time_point> bellTimes;
  std::vector<std::string> screenAtBells;
  const TerminalSession* session = nullptr;  // the owner, for its screen text
  std::string output;
  Clock::time_point lastLoneEsc{};
  bool lastWasLoneEsc = false;

  int OutputFd() const override { return eof ? -1 : master; }

  static int OnBell(void* user) {
    Impl& self = *static_cast<Impl*>(user);
    self.bells++;
    self.bellTimes.push_back(Clock::now());
    self.screenAtBells.push_back(self.session->ScreenText());
    return 1;
  }

  static int OnTermProp(VTermProp prop, VTermValue* val, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE)
      static_cast<Impl*>(user)->cursorVisible = val->boolean;
    if (prop == VTERM_PROP_ALTSCREEN) static_cast<Impl*>(user)->altScreen = val->boolean;
    return 1;
  }

  // The emulator's answers to the program's queries (cursor position,
  // device attributes) go back to the program as a terminal's would.
  static void OnOutput(const char* bytes, size_t len, void* user) {
    static_cast<Impl*>(user)->WriteAll(std::string_view(bytes, len));
  }

  void SetUpEmulator() {
    vt = vterm_new(options.rows, options.cols);
    vterm_set_utf8(vt, options.lang.find("UTF-8") != std::string::npos ||
                           options.lang.find("utf8") != std::string::npos);
    vterm_output_set_callback(vt, &Impl::OnOutput, this);
    screen = vterm_obtain_screen(vt);
    state = vterm_obtain_state(vt);
    static const VTermScreenCallbacks callbacks = [] {
      VTermScreenCallbacks c{};
      c.settermprop = &Impl::OnTermProp;
      c.bell = &Impl::OnBell;
      return c;
    }();
    vterm_screen_set_callbacks(screen, &callbacks, this);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    for (int i = 0; i < 16; ++i) {
      vterm_state_get_palette_color(state, i, &palette[i]);
      vterm_state_convert_color_to_rgb(state, &palette[i]);
    }
    eightColours = HasEightColours(options.term);
  }

  void Spawn() {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(options.rows);
    ws.ws_col = static_cast<unsigned short>(options.cols);
    std::vector<std::string> argStore;
    argStore.push_back(options.program);
    for (const auto& a : options.args) argStore.push_back(a);
    std::vector<char*> argv;
    argv.reserve(argStore.size() + 1);
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string dir = options.dir.string();

    pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0)
      throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
    if (pid == 0) {
      if (!dir.empty() && chdir(dir.c_str()) != 0) {
        std::fprintf(stderr, "cannot enter %s: %s\r\n", dir.c_str(),
                     std::strerror(errno));
        _exit(126);
      }
      setenv("TERM", options.term.c_str(), 1);
      setenv("LANG", options.lang.c_str(), 1);
      for (const char* name : {"LINES", "COLUMNS", "LC_ALL", "LC_CTYPE"}) unsetenv(name);
      for (const auto& [name, value] : options.env)
        setenv(name.c_str(), value.c_str(), 1);
      execv(argv[0], argv.data());
      std::fprintf(stderr, "cannot run %s: %s\r\n", argv[0], std::strerror(errno));
      _exit(127);
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    pidfd = PidfdOpen(pid);
    if (pidfd >= 0) fcntl(pidfd, F_SETFD, FD_CLOEXEC);
  }

  // Hands output to the emulator. libvterm (0.1.4) gets one case of REP
  // (CSI n b, "repeat the last character") wrong: when the repeat ends one
  // column short of the right margin it arms the wrap at once, so the next
  // character lands at the start of the following row instead of in the last
  // column. A cursor position to where the cursor stands after such a repeat
  // undoes that, as on a real terminal. A REP split over two reads is held
  // back until it is whole.
  std::string held;  // the start of an escape sequence, from the last read

  void Feed(const char* bytes, size_t len) {
    std::string data = std::move(held);
    held.clear();
    data.append(bytes, len);
    size_t fed = 0;
    size_t i = 0;
    while (i < data.size()) {
      if (data[i] != '\x1b') {
        ++i;
        continue;
      }
      size_t j = i + 1;
      if (j < data.size() && data[j] == '[') {
        ++j;
        while (j < data.size() && data[j] >= '0' && data[j] <= '9') ++j;
      }
      if (j >= data.size()) {  // cut off: wait for the rest
        held = data.substr(i);
        break;
      }
      if (data[i + 1] != '[' || data[j] != 'b') {
        i = j;
        continue;
      }
      vterm_input_write(vt, data.data() + fed, i - fed);
      VTermPos before{};
      vterm_state_get_cursorpos(state, &before);
      int rows = 0;
      int cols = 0;
      vterm_get_size(vt, &rows, &cols);
      const std::string digits = data.substr(i + 2, j - i - 2);
      const int count = digits.empty()      ? 1
                        : digits.size() > 6 ? cols
                                            : std::max(1, std::atoi(digits.c_str()));
      vterm_input_write(vt, data.data() + i, j + 1 - i);
      if (before.col + count == cols - 1) {
        const std::string place =
            "\x1b[" + std::to_string(before.row + 1) + ";" + std::to_string(cols) + "H";
        vterm_input_write(vt, place.data(), place.size());
      }
      fed = i = j + 1;
    }
    const size_t end = data.size() - held.size();
    if (end > fed) vterm_input_write(vt, data.data() + fed, end - fed);
  }

  // Reads whatever is waiting, without blocking; true when anything came.
  bool ReadAvailable() override {
    bool got = false;
    char buf[8192];
    while (!eof) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) {
        got = true;
        output.append(buf, static_cast<size_t>(n));
        Feed(buf, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) break;
      eof = true;  // EIO (or 0): every holder of the slave has closed it
    }
    return got;
  }

  // Waits at most `ms` for output, then reads it; true when anything came.
  bool Pump(int ms) {
    if (eof) {
      if (ms > 0) poll(nullptr, 0, ms);
      return false;
    }
    pollfd p{master, POLLIN, 0};
    int n = poll(&p, 1, ms);
    if (n > 0) return ReadAvailable();
    return false;
  }

  void WriteAll(std::string_view bytes) {
    size_t done = 0;
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (done < bytes.size() && master >= 0) {
      ssize_t n = write(master, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) return;  // the program is gone
      if (Clock::now() >= deadline) return;
      // The program is not reading; keep its output flowing meanwhile.
      pollfd p[2] = {{master, POLLOUT, 0}, {master, POLLIN, 0}};
      poll(p, 2, 20);
      if (p[1].revents & POLLIN) ReadAvailable();
    }
  }

  void Type(std::string_view bytes) {
    if (bytes.empty()) return;
    if (lastWasLoneEsc) {
      auto until = lastLoneEsc + kEscGap;
      while (Clock::now() < until) Pump(MillisLeft(until));
    }
    WriteAll(bytes);
    lastWasLoneEsc = bytes == keys::kEsc;
    if (lastWasLoneEsc) lastLoneEsc = Clock::now();
    ReadAvailable();
  }

  bool drained = false;  // what came after the end was taken in
  bool Reap(int options_) {
    if (reaped) return true;
    int st = 0;
    pid_t r = waitpid(pid, &st, options_);
    if (r == pid) {
      reaped = true;
      status = st;
    }
    return reaped;
  }

  // After the program ended: take in what it wrote last.
  void DrainAfterExit() {
    if (drained) return;
    drained = true;
    auto deadline = Clock::now() + milliseconds(500);
    while (!eof && Clock::now() < deadline) {
      bool got = Pump(std::min(50, MillisLeft(deadline)));
      if (!got && !eof) break;  // a child of the program holds the terminal
    }
  }

  int PcColour(VTermColor colour, bool foreground, bool bold) const {
    int ansi = -1;
    if (foreground && VTERM_COLOR_IS_DEFAULT_FG(&colour)) {
      ansi = 7;
    } else if (!foreground && VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
      ansi = 0;
    } else if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) {
      ansi = colour.indexed.idx;
    } else {
      vterm_screen_convert_color_to_rgb(screen, &colour);
      for (int i = 0; i < 16 && ansi < 0; ++i) {
        if (palette[i].rgb.red == colour.rgb.red &&
            palette[i].rgb.green == colour.rgb.green &&
            palette[i].rgb.blue == colour.rgb.blue)
          ansi = i;
      }
      if (ansi < 0) return -1;  // a colour outside the 16 the program uses
    }
    if (foreground && bold && eightColours && ansi < 8) ansi += 8;
    return kAnsiToPc[ansi & 7] + (ansi & 8);
  }

  VTermScreenCell RawCell(int row, int col) const {
    VTermScreenCell cell{};
    int rows = 0;
    int cols = 0;
    vterm_get_size(vt, &rows, &cols);
    if (row < 1 || row > rows || col < 1 || col > cols) return cell;
    vterm_screen_get_cell(screen, VTermPos{row - 1, col - 1}, &cell);
    return cell;
  }
};

namespace detail {

void PumpLiveSessions(std::chrono::milliseconds slice) {
  std::vector<pollfd> fds;
  std::vector<Pumpable*> owners;
  for (auto* session : LiveSessions()) {
    if (session->OutputFd() < 0) continue;
    fds.push_back({session->OutputFd(), POLLIN, 0});
    owners.push_back(session);
  }
  int n = poll(fds.data(), fds.size(), static_cast<int>(slice.count()));
  if (n <= 0) return;
  for (size_t i = 0; i < fds.size(); ++i)
    if (fds[i].revents) owners[i]->ReadAvailable();
}

}  // namespace detail

TerminalSession::TerminalSession(SessionOptions options)
    : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->session = this;
  impl_->SetUpEmulator();
  impl_->Spawn();
  LiveSessions().push_back(impl_.get());
}

TerminalSession::~TerminalSession() {
  auto& live = LiveSessions();
  live.erase(std::remove(live.begin(), live.end(), impl_.get()), live.end());
  if (!impl_->reaped && impl_->pid > 0) {
    // SIGTERM first, so that the program can give back what it holds (the
    // serial port's lock file); SIGKILL if it does not end in time.
    kill(-impl_->pid, SIGTERM);  // the program's whole process group
    kill(impl_->pid, SIGTERM);
    bool ended = WaitExit(std::chrono::seconds(1)) != -1;
    kill(-impl_->pid, SIGKILL);
    if (!ended) {
      kill(impl_->pid, SIGKILL);
      impl_->Reap(0);
    }
  }
  if (impl_->master >= 0) close(impl_->master);
  if (impl_->pidfd >= 0) close(impl_->pidfd);
  if (impl_->vt != nullptr) vterm_free(impl_->vt);
}

void TerminalSession::Type(std::string_view bytes) { impl_->Type(bytes); }

void TerminalSession::TypeText(std::string_view utf8) {
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    impl_->Type(utf8.substr(i, len));
    i += len;
  }
}

bool TerminalSession::WaitUntil(const std::function<bool()>& pred,
                                std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    impl_->ReadAvailable();
    if (pred()) return true;
    if (Clock::now() >= deadline) return false;
    // Short slices, so that a condition outside the screen (a file, the
    // modem's transcript) is looked at again even while nothing is drawn.
    impl_->Pump(std::min(20, MillisLeft(deadline)));
  }
}

bool TerminalSession::WaitForText(std::string_view utf8,
                                  std::chrono::milliseconds timeout) {
  return WaitUntil([&] { return ScreenText().find(utf8) != std::string::npos; }, timeout);
}

bool TerminalSession::WaitForRow(int row, std::string_view utf8,
                                 std::chrono::milliseconds timeout) {
  return WaitUntil([&] { return RowText(row).find(utf8) != std::string::npos; }, timeout);
}

void TerminalSession::Settle(std::chrono::milliseconds quietFor,
                             std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  auto lastOutput = Clock::now();
  impl_->ReadAvailable();
  while (!impl_->eof) {
    auto quietUntil = lastOutput + quietFor;
    auto now = Clock::now();
    if (now >= quietUntil || now >= deadline) return;
    if (impl_->Pump(std::min(MillisLeft(quietUntil), MillisLeft(deadline))))
      lastOutput = Clock::now();
  }
}

std::string TerminalSession::RowText(int row) const {
  std::string out;
  int rows = 0;
  int cols = 0;
  vterm_get_size(impl_->vt, &rows, &cols);
  int skip = 0;
  for (int col = 1; col <= cols; ++col) {
    VTermScreenCell cell = impl_->RawCell(row, col);
    if (skip > 0) {  // the right half of a double-width glyph
      --skip;
      continue;
    }
    if (cell.chars[0] == 0 || cell.chars[0] == static_cast<uint32_t>(-1)) {
      out += ' ';
    } else {
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
        AppendUtf8(out, cell.chars[i]);
    }
    if (cell.width > 1) skip = cell.width - 1;
  }
  return out;
}

std::string TerminalSession::ScreenText() const {
  int rows = 0;
  int cols = 0;
  vterm_get_size(impl_->vt, &rows, &cols);
  std::string out;
  for (int row = 1; row <= rows; ++row) {
    if (row > 1) out += '\n';
    out += RowText(row);
  }
  return out;
}

ScreenCell TerminalSession::Cell(int row, int col) const {
  VTermScreenCell raw = impl_->RawCell(row, col);
  ScreenCell cell;
  cell.glyph = raw.chars[0] == 0 || raw.chars[0] == static_cast<uint32_t>(-1)
                   ? U' '
                   : static_cast<char32_t>(raw.chars[0]);
  cell.fg = impl_->PcColour(raw.fg, true, raw.attrs.bold);
  cell.bg = impl_->PcColour(raw.bg, false, false);
  if (raw.attrs.reverse) std::swap(cell.fg, cell.bg);
  cell.blink = raw.attrs.blink;
  return cell;
}

int TerminalSession::CursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(impl_->state, &pos);
  return pos.row + 1;
}

int TerminalSession::CursorCol() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(impl_->state, &pos);
  return pos.col + 1;
}

bool TerminalSession::CursorVisible() const { return impl_->cursorVisible; }

bool TerminalSession::AltScreen() const { return impl_->altScreen; }

// The master side reads the modes of its slave, which outlive the program.
bool TerminalSession::PtyModes(termios& modes) const {
  return impl_->master >= 0 && tcgetattr(impl_->master, &modes) == 0;
}

int TerminalSession::BellCount() const { return impl_->bells; }

std::vector<double> TerminalSession::BellGaps(int from) const {
  std::vector<double> gaps;
  const auto& times = impl_->bellTimes;
  for (std::size_t i = static_cast<std::size_t>(std::max(from, 0)) + 1; i < times.size();
       ++i) {
    gaps.push_back(std::chrono::duration<double>(times[i] - times[i - 1]).count());
  }
  return gaps;
}

const std::string& TerminalSession::ScreenAtBell(int i) const {
  return impl_->screenAtBells.at(static_cast<std::size_t>(i));
}

int TerminalSession::BellsAfter(int from, int count, std::chrono::milliseconds settle,
                                std::chrono::milliseconds timeout) {
  WaitUntil([&] { return impl_->bells - from >= count; }, timeout);
  const int reached = impl_->bells;
  WaitUntil([&] { return impl_->bells > reached; }, settle);
  return impl_->bells - from;
}

const std::string& TerminalSession::Output() const { return impl_->output; }

int TerminalSession::WaitExit(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    if (impl_->Reap(WNOHANG)) {
      impl_->DrainAfterExit();
      return impl_->status;
    }
    if (Clock::now() >= deadline) return -1;
    int slice = std::min(50, MillisLeft(deadline));
    std::vector<pollfd> fds;
    if (impl_->pidfd >= 0) fds.push_back({impl_->pidfd, POLLIN, 0});
    if (!impl_->eof) fds.push_back({impl_->master, POLLIN, 0});
    if (poll(fds.data(), fds.size(), slice) > 0) impl_->ReadAvailable();
  }
}

bool TerminalSession::Running() {
  impl_->ReadAvailable();
  if (!impl_->Reap(WNOHANG)) return true;
  // What it wrote between that read and its end is taken in too: the
  // picture a test then looks at is the last one.
  impl_->DrainAfterExit();
  return false;
}

pid_t TerminalSession::pid() const { return impl_->pid; }

void TerminalSession::Signal(int signo) {
  if (!impl_->reaped) kill(impl_->pid, signo);
}

void TerminalSession::Resize(int rows, int cols) {
  impl_->ReadAvailable();
  vterm_set_size(impl_->vt, rows, cols);
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  ioctl(impl_->master, TIOCSWINSZ, &ws);  // the kernel sends SIGWINCH
}

}  // namespace tavlik::testing
