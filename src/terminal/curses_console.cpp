// The real terminal. The terminal's modes are set up and given back as
// curses does it (terminal_modes); the picture is drawn and the keys are
// read here, through the terminal's own control strings, so that one update
// is one write and one read takes every key the terminal sent.
#include "terminal/curses_console.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cwchar>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "base/text_rules.h"
#include "terminal/key_decoder.h"
#include "terminal/screen_writer.h"
#include "terminal/terminal_modes.h"
#include "terminal/terminal_signals.h"
#include "textwin/ansi_picture.h"

namespace tavlik::terminal {

using textwin::AnsiTarget;
using textwin::kCols;
using textwin::kRows;
using textwin::SignalExit;

namespace {

// Bells closer together than about 200 ms sound as one on many terminals.
constexpr long long kBellSpacingMs = 250;

constexpr std::string_view kTooSmall =
    "tavlik needs a terminal of at least 80 x 25; please enlarge this window.";

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The terminal's own key sequences, beside the common ones the decoder knows.
void AddTerminalKeys(KeyDecoder& decoder, const TerminalModes& modes) {
  const struct {
    const char* name;
    KeyCode code;
  } keys[] = {
      {"kcuu1", KeyCode::Up},      {"kcud1", KeyCode::Down},   {"kcub1", KeyCode::Left},
      {"kcuf1", KeyCode::Right},   {"khome", KeyCode::Home},   {"kend", KeyCode::End},
      {"kpp", KeyCode::PageUp},    {"knp", KeyCode::PageDown}, {"kich1", KeyCode::Insert},
      {"kdch1", KeyCode::Delete},  {"kcbt", KeyCode::BackTab}, {"kent", KeyCode::Enter},
      {"ka1", KeyCode::Home},      {"ka3", KeyCode::PageUp},   {"kc1", KeyCode::End},
      {"kc3", KeyCode::PageDown},  {"kll", KeyCode::End},      {"kf1", KeyCode::F1},
      {"kf2", KeyCode::F2},        {"kf3", KeyCode::F3},       {"kf4", KeyCode::F4},
      {"kf5", KeyCode::F5},        {"kf6", KeyCode::F6},       {"kf7", KeyCode::F7},
      {"kf8", KeyCode::F8},        {"kf9", KeyCode::F9},       {"kf10", KeyCode::F10},
      {"kbs", KeyCode::Backspace},
  };
  for (const auto& key : keys) decoder.AddSequence(modes.Capability(key.name), key.code);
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
  const std::string codeset = InSmallLetters(nl_langinfo(CODESET));
  return codeset == "utf-8" || codeset == "utf8";
}

TerminalStrings ReadTerminalStrings(bool utf8, const TerminalModes& modes) {
  const auto Capability = [&modes](const char* name) { return modes.Capability(name); };
  TerminalStrings s;
  s.utf8 = utf8;
  s.clear = Capability("clear");
  s.sgr0 = Capability("sgr0");
  s.bold = Capability("bold");
  s.blink = Capability("blink");
  s.reverse = Capability("rev");
  s.smacs = Capability("smacs");
  s.rmacs = Capability("rmacs");
  s.enacs = Capability("enacs");
  s.acsc = Capability("acsc");
  s.civis = Capability("civis");
  s.cnorm = Capability("cnorm");
  const std::string cup = Capability("cup");
  s.moveTo = [cup](int row, int col) { return TerminalModes::Param(cup, row, col); };
  const std::string setaf = Capability("setaf");
  const std::string setab = Capability("setab");
  const int colours = TerminalModes::Number("colors");
  const int pairs = TerminalModes::Number("pairs");
  if (!setaf.empty() && !setab.empty()) {
    if (colours >= 16 && pairs >= 128) {
      s.colours = 16;
    } else if (colours >= 8 && pairs >= 64) {
      s.colours = 8;
    }
  }
  s.setaf = [setaf](int fg) { return TerminalModes::Param(setaf, fg); };
  s.setab = [setab](int bg) { return TerminalModes::Param(setab, bg); };
  s.lastCellScrolls = TerminalModes::Flag("am") && !TerminalModes::Flag("xenl");
  return s;
}

void WriteAll(std::string_view out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = write(STDOUT_FILENO, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal is gone; the next read tells
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

struct CursesConsole::State {
  TerminalModes modes;
  std::string pending;  // the terminal's set-up, sent before anything else
  bool utf8 = LocaleIsUtf8();
  std::unique_ptr<ScreenWriter> writer;
  KeyDecoder decoder{utf8};
  std::string beep = "\a";
  std::string startText;  // sent with the first picture (enable line drawing)

  int rows = kRows;  // the terminal's size
  int cols = kCols;
  Picture shown;  // what the terminal shows now
  bool shownValid = false;
  Picture wanted;  // the last picture presented
  CursorState wantedCursor;
  bool begun = false;  // the terminal set up
  bool ended = false;  // the terminal given back for good
  bool suspended = false;
  std::deque<long long> bellsDue;  // when the bells still to ring are due (ms)
  long long lastBell = 0;          // when the last bell rang

  // Everything the terminal is sent goes out here, after its set-up.
  void Send(std::string_view out) {
    if (pending.empty()) {
      WriteAll(out);
      return;
    }
    pending += out;
    WriteAll(pending);
    pending.clear();
  }

  // The terminal's size as it reports it: its rows, 0 when it reports none.
  int ReadSize() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    if (size.ws_row > 0 && size.ws_col > 0) {
      rows = size.ws_row;
      cols = size.ws_col;
    }
    return size.ws_row;
  }
  // Back from a stop (Ctrl-Z): the screen set up again, and all of the
  // picture drawn again.
  void CatchUpAfterStop() {
    if (!modes.StoppedSince()) return;
    Send(modes.ResumeAfterStop(ReadSize()));
    shownValid = false;
  }
  bool TooSmall() const { return rows < kRows || cols < kCols; }

  void Draw(const Picture& picture, const CursorState& cursor) {
    std::string out = std::move(startText);
    startText.clear();
    out += writer->Update(shownValid ? &shown : nullptr, picture, cursor);
    Send(out);
    shown = picture;
    shownValid = true;
  }

  // Everything again, for a terminal that lost or garbled what it showed.
  void Redraw() {
    shownValid = false;
    Draw(wanted, wantedCursor);
  }

  // One bell now; then at least count - 1 more due, spaced.
  void AddBells(int count) {
    if (count < 1) return;
    RingBell();
    while (static_cast<int>(bellsDue.size()) < count - 1) bellsDue.push_back(0);
    SpaceBellsDue();
  }
  void RingDueBells() {
    while (!bellsDue.empty() && bellsDue.front() <= NowMs()) {
      bellsDue.pop_front();
      RingBell();
      SpaceBellsDue();
    }
  }
  void RingBell() {
    Send(beep);
    lastBell = NowMs();
  }
  // Each bell due a spacing after the one before it, the first after the
  // bell that rang last.
  void SpaceBellsDue() {
    long long previous = lastBell;
    for (long long& due : bellsDue) {
      due = std::max(due, previous + kBellSpacingMs);
      previous = due;
    }
  }
  // How long a wait of `wait` ms (-1: no limit) may sleep before a bell is due.
  long long UntilNextBell(long long wait) const {
    if (bellsDue.empty()) return wait;
    const long long due = std::max(0LL, bellsDue.front() - NowMs());
    return wait < 0 ? due : std::min(wait, due);
  }
  // On the way out the bells still due ring at their times.
  void RingRemainingBells() {
    while (!bellsDue.empty()) {
      poll(nullptr, 0, static_cast<int>(UntilNextBell(-1)));
      RingDueBells();
    }
  }

  void CheckSignal() const {
    if (const int signo = PendingSignal(); signo != 0) throw SignalExit{signo};
  }

  // Takes in what the terminal sent, all of it in one read.
  // What a poll found on the terminal and the signals' descriptors: a signal
  // ends the wait, a resize redraws, typed bytes go to the decoder.
  void TakePolled(const pollfd& input, bool woken) {
    const bool resized = woken && signals::TakeWakeUps();
    CheckSignal();
    if (!suspended) CatchUpAfterStop();
    if (resized && !suspended) AfterResize();
    if (input.revents & POLLIN) {
      ReadInput();
    } else if (input.revents & (POLLHUP | POLLERR | POLLNVAL)) {
      throw SignalExit{SIGHUP};  // the terminal has gone away
    }
    decoder.Expire(NowMs());
  }
  void ReadInput() {
    char buffer[65536];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n > 0) {
      decoder.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), NowMs());
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      throw SignalExit{SIGHUP};  // the terminal has gone away
    }
  }

  void AfterResize() {
    ReadSize();
    WaitUntilLargeEnough();
    Redraw();
  }

  // Shows a plain request for a larger window until the terminal is at
  // least 80 x 25. Keys typed meanwhile are dropped.
  void WaitUntilLargeEnough() {
    while (TooSmall()) {
      Send(writer->Message(kTooSmall, cols));
      shownValid = false;
      pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0},
                       {signals::WakeFd(), POLLIN, 0},
                       {signals::BlockedSignalsFd(), POLLIN, 0}};
      const int n = poll(fds, 3, -1);
      const bool resized = signals::TakeWakeUps();
      CheckSignal();
      if (resized) ReadSize();
      if (n > 0 && (fds[0].revents & POLLIN)) {
        ReadInput();
        decoder.Clear();
      } else if (n > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
        throw SignalExit{SIGHUP};
      }
    }
  }
};

CursesConsole::CursesConsole() : state_(std::make_unique<State>()) {
  State& s = *state_;
  if (!isatty(STDIN_FILENO) || !s.modes.ReadModes()) {
    throw std::runtime_error("standard input and output must be a terminal");
  }
  const std::string type = TerminalType();
  if (!s.modes.Load()) {
    throw std::runtime_error(type.empty() ? "cannot use the terminal: TERM is not set"
                                          : "cannot use the terminal type \"" + type +
                                                "\" (check TERM)");
  }
  // Without cursor addressing (TERM=dumb) nothing could be drawn where it
  // belongs: the user would face a blank screen that still takes keys.
  if (s.modes.Capability("cup").empty()) {
    WriteAll(s.modes.Abandon(s.ReadSize()));
    throw std::runtime_error("the terminal type \"" + type +
                             "\" cannot place the cursor (check TERM)");
  }
  signals::WatchResize();
  try {
    s.writer = std::make_unique<ScreenWriter>(ReadTerminalStrings(s.utf8, s.modes));
    if (!s.utf8) {
      std::array<char32_t, 256> narrow{};
      for (int byte = 128; byte < 256; ++byte) {
        const wint_t ch = btowc(byte);
        narrow[byte] = ch == WEOF ? 0 : static_cast<char32_t>(ch);
      }
      s.decoder.SetNarrowCharacters(narrow);
    }
    AddTerminalKeys(s.decoder, s.modes);
    if (const std::string bell = s.modes.Capability("bel"); !bell.empty()) s.beep = bell;
    s.startText = s.writer->strings().enacs;
    // The program's modes; the alternate screen, cleared, the keys'
    // application mode and the mouse, sent with the first output.
    s.pending = s.modes.Begin(s.ReadSize());
    s.begun = true;
    s.WaitUntilLargeEnough();
  } catch (...) {
    s.Send(s.begun ? s.modes.End() : s.modes.Abandon(s.ReadSize()));
    signals::RestoreResize();
    throw;
  }
}

CursesConsole::~CursesConsole() {
  State& s = *state_;
  if (!s.ended) s.Send((s.suspended ? "" : s.writer->strings().cnorm) + s.modes.End());
  signals::RestoreResize();
}

void CursesConsole::Present(const Picture& picture, const CursorState& cursor) {
  if (state_->ended || state_->suspended) return;
  state_->CatchUpAfterStop();
  state_->wanted = picture;
  state_->wantedCursor = cursor;
  if (state_->TooSmall()) {
    state_->AfterResize();
    return;
  }
  state_->Draw(picture, cursor);
}

WaitResult CursesConsole::Wait(int timeoutMs, int watchFd) {
  State& s = *state_;
  const long long deadline = NowMs() + std::max(0, timeoutMs);
  for (;;) {
    s.CheckSignal();
    if (const auto key = s.decoder.Next())
      return WaitResult{WaitResult::Kind::KeyPressed, *key};

    long long wait = timeoutMs >= 0 ? std::max(0LL, deadline - NowMs()) : -1;
    // Bytes that may begin a longer sequence are decided after the delay,
    // even by a wait that only looks: a lone ESC typed last is a key.
    if (const auto escape = s.decoder.Deadline()) wait = std::max(0LL, *escape - NowMs());
    wait = s.UntilNextBell(wait);
    pollfd fds[4] = {{STDIN_FILENO, POLLIN, 0},
                     {watchFd, POLLIN, 0},
                     {signals::WakeFd(), POLLIN, 0},
                     {signals::BlockedSignalsFd(), POLLIN, 0}};
    const int n = poll(fds, 4, static_cast<int>(wait));
    if (n < 0) {
      if (errno == EINTR) continue;  // a resize or one of our signals
      throw std::runtime_error(std::string("waiting for a key: ") + ErrorText(errno));
    }
    s.RingDueBells();
    s.TakePolled(fds[0], ((fds[2].revents | fds[3].revents) & POLLIN) != 0);
    if (s.decoder.HasKey()) continue;
    // A hung-up or closed descriptor counts as ready too: the caller's read
    // then reports the fault instead of the wait spinning on it.
    if (watchFd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
      return WaitResult{WaitResult::Kind::FdReady, Key{}};
    }
    if (timeoutMs >= 0 && NowMs() >= deadline && !s.decoder.Deadline()) {
      return WaitResult{WaitResult::Kind::Timeout, Key{}};
    }
  }
}

void CursesConsole::FlushKeys() {
  tcflush(STDIN_FILENO, TCIFLUSH);
  state_->decoder.Clear();
}

void CursesConsole::Beep(int count) { state_->AddBells(count); }

void CursesConsole::Suspend() {
  if (state_->ended || state_->suspended) return;
  state_->Send(state_->writer->strings().cnorm + state_->modes.Suspend());
  state_->suspended = true;
}

void CursesConsole::Resume() {
  State& s = *state_;
  if (s.ended || !s.suspended) return;
  s.suspended = false;
  s.Send(s.modes.Resume(s.ReadSize()));
  s.writer->ForgetCursor();
  if (s.TooSmall()) s.WaitUntilLargeEnough();
  s.Redraw();
}

void CursesConsole::Leave(const Picture& picture, const CursorState& cursor) {
  if (state_->ended) return;
  state_->RingRemainingBells();
  if (!state_->suspended) state_->Send(state_->modes.End());
  state_->ended = true;
  AnsiTarget target;
  target.colours = state_->writer->strings().colours;
  target.utf8 = state_->utf8;
  const TerminalStrings& strings = state_->writer->strings();
  target.narrowGlyphs.clear();
  for (const Glyph& glyph : state_->writer->glyphs()) {
    target.narrowGlyphs.push_back(
        glyph.alternate ? strings.smacs + glyph.bytes + strings.rmacs : glyph.bytes);
  }
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 &&
      size.ws_col > 0) {
    target.rows = size.ws_row;
    target.cols = size.ws_col;
  }
  state_->Send(strings.enacs + RenderAnsi(picture, cursor, target));
}

}  // namespace tavlik::terminal
