// The curses terminal on a real pseudo-terminal: key sequences decoded,
// only changes sent, the last picture left on the normal screen, signals,
// and the request for a larger window. The console runs in a child process
// that reports what it saw through a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <functional>
#include <string>

#include "terminal/curses_console.h"
#include "terminal/terminal_signals.h"

namespace tavlik::terminal {
namespace {

using textwin::kCols;
using textwin::KeyCode;
using textwin::kRows;
using textwin::SignalExit;

using namespace std::chrono_literals;

// The closing newline is what UntilReport matches on, so "key 1" is not taken for the start of
// "key 10".
void Report(int fd, const std::string& line) {
  const std::string text = line + "\n";
  [[maybe_unused]] const auto n = write(fd, text.data(), text.size());
}

// A marker in the terminal output, so that the parent can tell which bytes
// belong to which step (a window title: terminals ignore it here).
void Mark(int step) {
  // Written straight to descriptor 1, which Start points at the pseudo-terminal, so the marker
  // lands in the same byte stream as the console's drawing.
  const std::string mark = "\x1b]2;step" + std::to_string(step) + "\x07";
  [[maybe_unused]] const auto n = write(STDOUT_FILENO, mark.data(), mark.size());
}

// Gives the code as a number, then the character for a Char ("<code> 97" for a) or row,column for
// a DoubleClick. The expected texts in the tests use this form.
std::string Describe(const Key& key) {
  std::string text = std::to_string(static_cast<int>(key.code));
  if (key.code == KeyCode::Char) text += " " + std::to_string(key.ch);
  if (key.code == KeyCode::DoubleClick) {
    text += " " + std::to_string(key.row) + "," + std::to_string(key.col);
  }
  return text;
}

// The parent plays the terminal: it writes keys to the master side and collects the output there,
// while the child runs the console on the slave side. Reports come over a separate pipe, so they
// never mix with the drawn bytes.
class Terminal : public ::testing::Test {
 protected:
  ~Terminal() override {
    // pid_ stays -1 until the fork, and kill(-1, ...) would signal every process the user may
    // signal.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      // SIGKILL cannot be caught, so this wait ends even when the body is still blocked in Wait,
      // and no zombie stays behind.
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (reports_ >= 0) close(reports_);
  }

  // Runs body in a child on a new pseudo-terminal of the given size.
  void Start(const std::function<void(int report)>& body, int rows = 25, int cols = 80) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    const std::string slave = ptsname(master_);
    // The size is set before the fork, so the console finds it when it starts.
    Resize(rows, cols);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      close(master_);
      close(pipeFds[0]);
      // In a session of its own the child has no controlling terminal, so the open below, without
      // O_NOCTTY, makes the slave its controlling terminal. Without that, SIGWINCH from Resize
      // would not reach it.
      setsid();
      const int fd = open(slave.c_str(), O_RDWR);
      if (fd < 0) _exit(2);
      dup2(fd, 0);
      dup2(fd, 1);
      dup2(fd, 2);
      // If open returned 0, 1 or 2, closing it would take away a standard descriptor just set up.
      if (fd > 2) close(fd);
      // Fixes the escape sequences that the tests compare, whatever terminal the tests themselves
      // run in.
      setenv("TERM", "xterm-256color", 1);
      std::setlocale(LC_ALL, "C.UTF-8");
      try {
        body(pipeFds[1]);
      } catch (const SignalExit& e) {
        Report(pipeFds[1], "signal " + std::to_string(e.signo));
      } catch (const std::exception& e) {
        Report(pipeFds[1], std::string("error ") + e.what());
      }
      // _exit skips exit handlers and stdio buffers copied from the parent, and keeps the child
      // from returning into the test runner.
      _exit(0);
    }
    // While the parent held a write end, the pipe would never report end of file after the child
    // exits.
    close(pipeFds[1]);
    reports_ = pipeFds[0];
  }

  // A changed size makes the kernel send SIGWINCH to the terminal's foreground process group.
  void Resize(int rows, int cols) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    ioctl(master_, TIOCSWINSZ, &size);
  }

  // Bytes written to the master arrive at the child as typed input.
  void Send(std::string_view bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }

  // Reads output and reports until done() holds, at most the given time.
  bool PumpUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = 5s) {
    // One deadline covers the whole wait, so a steady trickle of output cannot extend it.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      // Both descriptors are read whatever the caller waits for: a child blocked on a full
      // terminal buffer would never get to its next report.
      pollfd fds[2] = {{master_, POLLIN, 0}, {reports_, POLLIN, 0}};
      if (poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      if (fds[0].revents & POLLIN) {
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0) output_.append(buffer, static_cast<std::size_t>(n));
      }
      if (fds[1].revents & (POLLIN | POLLHUP)) {
        const ssize_t n = read(reports_, buffer, sizeof buffer);
        if (n > 0) reports_text_.append(buffer, static_cast<std::size_t>(n));
        // End of file on the pipe with no terminal output waiting means the child has finished, so
        // the answer is given now instead of at the deadline. If output is waiting, the loop goes
        // on to drain it.
        if (n == 0 && !(fds[0].revents & POLLIN)) return done();
      }
    }
    return true;
  }

  bool UntilReport(const std::string& line) {
    return PumpUntil(
        [&] { return reports_text_.find(line + "\n") != std::string::npos; });
  }
  // Searches all output since the start or the last output_.clear(), so text drawn earlier also
  // counts.
  bool UntilOutput(const std::string& text) {
    return PumpUntil([&] { return output_.find(text) != std::string::npos; });
  }
  // The output between two step markers.
  std::string Between(int from, int to) const {
    const std::string a = "\x1b]2;step" + std::to_string(from) + "\x07";
    const std::string b = "\x1b]2;step" + std::to_string(to) + "\x07";
    const auto start = output_.find(a);
    const auto end = output_.find(b);
    // A visible text rather than "", because one test expects an empty stretch and must not pass
    // when a marker is absent.
    if (start == std::string::npos || end == std::string::npos) return "<missing>";
    return output_.substr(start + a.size(), end - start - a.size());
  }

  // The value -1 in these three means not started or not open, and the destructor then leaves them
  // alone.
  pid_t pid_ = -1;
  int master_ = -1;
  int reports_ = -1;
  std::string output_;
  std::string reports_text_;
};

TEST_F(Terminal, DecodesTheKeysTerminalsSend) {
  Start([](int report) {
    CursesConsole console;
    Report(report, "ready");
    for (;;) {
      const WaitResult r = console.Wait(-1, -1);
      if (r.kind != WaitResult::Kind::KeyPressed) continue;
      Report(report, "key " + Describe(r.key));
      // Checked after the report, so the q itself is still reported before the child ends.
      if (r.key.IsChar('q')) return;
    }
  });
  // The report follows the constructor, so no key is sent before the console has set up the
  // terminal.
  ASSERT_TRUE(UntilReport("ready"));
  const auto code = [](KeyCode c) { return std::to_string(static_cast<int>(c)); };
  // The mouse case sends press and release twice in the SGR form, which names the column first
  // (10;14). Describe puts the row first, hence "14,10".
  const struct {
    std::string bytes;
    std::string key;
  } cases[] = {
      {"\r", code(KeyCode::Enter)},
      {"\n", code(KeyCode::Enter)},
      {"\t", code(KeyCode::Tab)},
      {"\x1b[Z", code(KeyCode::BackTab)},
      {"\x7f", code(KeyCode::Backspace)},
      {"\x08", code(KeyCode::Backspace)},
      {"\x1bOP", code(KeyCode::F1)},
      {"\x1b[15~", code(KeyCode::F5)},
      {"\x1b[21~", code(KeyCode::F10)},
      {"\x1b[11~", code(KeyCode::F1)},
      {"\x1b[A", code(KeyCode::Up)},
      {"\x1bOA", code(KeyCode::Up)},
      {"\x1b[B", code(KeyCode::Down)},
      {"\x1b[C", code(KeyCode::Right)},
      {"\x1b[D", code(KeyCode::Left)},
      {"\x1b[H", code(KeyCode::Home)},
      {"\x1bOH", code(KeyCode::Home)},
      {"\x1b[F", code(KeyCode::End)},
      {"\x1b[4~", code(KeyCode::End)},
      {"\x1b[5~", code(KeyCode::PageUp)},
      {"\x1b[6~", code(KeyCode::PageDown)},
      {"\x1b[2~", code(KeyCode::Insert)},
      {"\x1b[3~", code(KeyCode::Delete)},
      {"\x1b", code(KeyCode::Esc)},
      {"a", code(KeyCode::Char) + " 97"},
      {"+", code(KeyCode::Char) + " 43"},
      {"\xC3\xA9", code(KeyCode::Char) + " 130"},     // e acute, CP437 130
      {"\xE2\x96\xBA", code(KeyCode::Char) + " 62"},  // a control's picture: ">"
      {"\xE2\x82\xAC", code(KeyCode::Char) + " 63"},  // the euro has no code: "?"
      {"\xE2\x80\x8B", code(KeyCode::Refused)},       // zero-width space
      {"\x01", code(KeyCode::Refused)},
      {"\x1b[<0;10;14M\x1b[<0;10;14m\x1b[<0;10;14M\x1b[<0;10;14m",
       code(KeyCode::DoubleClick) + " 14,10"},
  };
  for (const auto& c : cases) {
    // Neighbouring cases can expect the same key, as "\r" and "\n" do; an old report would satisfy
    // the next one.
    reports_text_.clear();
    Send(c.bytes);
    // Waiting here also keeps the cases apart: a lone ESC followed at once by the next bytes could
    // be read as the start of a longer sequence.
    EXPECT_TRUE(UntilReport("key " + c.key))
        << "bytes " << ::testing::PrintToString(c.bytes) << " gave " << reports_text_;
  }
  Send("q");
  EXPECT_TRUE(UntilReport("key " + code(KeyCode::Char) + " 113"));
}

TEST_F(Terminal, SendsOnlyWhatChangedAndLeavesTheLastPictureBehind) {
  Start([](int report) {
    CursesConsole console;
    Picture picture;
    for (int row = 1; row <= kRows; ++row) picture.Repeat(row, 1, 176, kCols, 127);
    picture.Put(5, 10, "\xC9\xCD\xBB Hello", 31);
    // Eight characters from column 73 end at column 80, so the digit that changes later stands in
    // the bottom right corner.
    picture.Put(25, 73, "12:00:01", 31);
    Mark(1);
    console.Present(picture, CursorState{});
    Mark(2);
    console.Present(picture, CursorState{});  // nothing changed
    Mark(3);
    picture.Put(25, 73, "12:00:02", 31);
    console.Present(picture, CursorState{});  // one cell changed, as a clock ticks
    Mark(4);
    picture.Clear(7);
    picture.Put(10, 20, "Bye", 79);
    console.Leave(picture, CursorState{22, 1, false});
    Mark(5);
    Report(report, "done");
  });
  // Reports and drawing travel through different descriptors, so "done" alone does not prove that
  // the last drawing has been read.
  ASSERT_TRUE(UntilReport("done"));
  ASSERT_TRUE(UntilOutput("\x1b]2;step5\x07"));

  const std::string first = Between(1, 2);
  EXPECT_NE(first.find("\u2554\u2550\u2557 Hello"), std::string::npos);
  EXPECT_NE(first.find("\u2591"), std::string::npos);  // the background shade
  EXPECT_EQ(Between(2, 3), "");
  const std::string tick = Between(3, 4);
  EXPECT_NE(tick.find('2'), std::string::npos);
  EXPECT_EQ(tick.find("12:00"), std::string::npos) << ::testing::PrintToString(tick);
  // Room for a cursor move and a colour change, but less than the text of one 80-column row.
  EXPECT_LT(tick.size(), 80u) << ::testing::PrintToString(tick);

  // After curses leaves the alternate screen, the picture is drawn again on
  // the normal screen with the cursor at row 22.
  const std::string end = Between(4, 5);
  const auto leftAlternate = end.find("\x1b[?1049l");
  // rfind takes the last clear, so one sent before the alternate screen was left cannot stand in
  // for it.
  const auto cleared = end.rfind("\x1b[H\x1b[2J");
  ASSERT_NE(leftAlternate, std::string::npos);
  ASSERT_NE(cleared, std::string::npos);
  EXPECT_LT(leftAlternate, cleared);
  // Attribute 79 is 4 * 16 + 15: bright white (97) on red (41).
  EXPECT_NE(end.find("\x1b[0;97;41mBye", cleared), std::string::npos);
  EXPECT_NE(end.find("\x1b[22;1H\x1b[?25h", cleared), std::string::npos);
}

TEST_F(Terminal, WaitEndsOnTimeoutOnTheWatchedFdAndOnSignals) {
  int watch[2];
  ASSERT_EQ(pipe(watch), 0);
  Start([&](int report) {
    InstallSignalHandlers();
    CursesConsole console;
    close(watch[1]);
    Report(report, "timeout " + std::to_string(console.Wait(10, -1).kind ==
                                               WaitResult::Kind::Timeout));
    Report(report, "ready");
    Report(report, "fd " + std::to_string(console.Wait(-1, watch[0]).kind ==
                                          WaitResult::Kind::FdReady));
    // dup and close yield a descriptor number that is no longer open. Wait must report it as
    // FdReady rather than sit out its timeout.
    const int closed = dup(0);
    close(closed);
    Report(report, "closed fd " + std::to_string(console.Wait(2000, closed).kind ==
                                                 WaitResult::Kind::FdReady));
    // The signal leaves Wait as a SignalExit, which Start reports as "signal 15"; the line after
    // it is reached only if Wait returns.
    console.Wait(-1, -1);  // until the signal
    Report(report, "no signal");
  });
  close(watch[0]);
  ASSERT_TRUE(UntilReport("ready"));
  EXPECT_TRUE(UntilReport("timeout 1"));
  ASSERT_EQ(write(watch[1], "x", 1), 1);
  EXPECT_TRUE(UntilReport("fd 1"));
  // Waiting for this report first means that SIGTERM finds the child at its last Wait, not in an
  // earlier step.
  EXPECT_TRUE(UntilReport("closed fd 1"));
  close(watch[1]);
  kill(pid_, SIGTERM);
  EXPECT_TRUE(UntilReport("signal 15"));
}

TEST_F(Terminal, ASmallTerminalGetsAMessageUntilItIsEnlarged) {
  Start(
      [](int report) {
        CursesConsole console;
        Report(report, "ready");
        Picture picture;
        picture.Put(1, 1, "Drawn", 7);
        console.Present(picture, CursorState{});
        Report(report, "drawn");
        const WaitResult r = console.Wait(-1, -1);
        Report(report, "key " + Describe(r.key));
      },
      20, 60);
  const std::string message = "tavlik needs a terminal of at least 80 x 25";
  ASSERT_TRUE(UntilOutput(message));
  // The message is out but "ready" is not: the constructor does not return while the window is too
  // small.
  EXPECT_EQ(reports_text_.find("ready"), std::string::npos);
  Resize(25, 80);  // the kernel tells the program with SIGWINCH
  EXPECT_TRUE(UntilReport("drawn"));
  EXPECT_TRUE(UntilOutput("Drawn"));

  // Shrunk while waiting for a key: the message again, then the whole
  // picture once the window is large enough.
  output_.clear();
  // One row short is enough to bring the message back.
  Resize(24, 80);
  ASSERT_TRUE(UntilOutput(message));
  // Cleared again, so that "Drawn" can only come from a new drawing; the child does not call
  // Present a second time.
  output_.clear();
  Resize(30, 100);
  EXPECT_TRUE(UntilOutput("Drawn"));
  Send("q");
  EXPECT_TRUE(
      UntilReport("key " + std::to_string(static_cast<int>(KeyCode::Char)) + " 113"));
}

TEST_F(Terminal, HandsTheTerminalOverFlushesTypeaheadAndTakesItBack) {
  // Holds the child until the parent has typed, so that FlushKeys has keys to throw away.
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  Start([&](int report) {
    CursesConsole console;
    close(go[1]);
    Picture picture;
    picture.Put(3, 3, "Before", 7);
    console.Present(picture, CursorState{});
    Report(report, "ready");
    char byte;
    [[maybe_unused]] const auto n = read(go[0], &byte, 1);  // keys were typed
    console.FlushKeys();
    // A zero timeout only looks: Timeout means that neither the letters nor the arrow key was
    // left.
    Report(report,
           std::string("flushed ") +
               (console.Wait(0, -1).kind == WaitResult::Kind::Timeout ? "yes" : "no"));
    Mark(1);
    console.Suspend();
    Mark(2);
    console.Resume();
    Mark(3);
    Report(report, "done");
  });
  close(go[0]);
  ASSERT_TRUE(UntilReport("ready"));
  Send("abc\x1b[A");
  ASSERT_EQ(write(go[1], "x", 1), 1);
  EXPECT_TRUE(UntilReport("flushed yes"));
  ASSERT_TRUE(UntilReport("done"));
  ASSERT_TRUE(UntilOutput("\x1b]2;step3\x07"));
  EXPECT_NE(Between(1, 2).find("\x1b[?1049l"), std::string::npos);  // normal screen
  const std::string back = Between(2, 3);
  EXPECT_NE(back.find("\x1b[?1049h"), std::string::npos);
  // The child calls only Resume here, so the console itself must bring the whole picture back.
  EXPECT_NE(back.find("Before"), std::string::npos);  // drawn again in full
  close(go[1]);
}

TEST_F(Terminal, WithoutUtf8LinesComeFromTheAlternateCharacterSet) {
  Start([](int report) {
    // Replaces the UTF-8 locale set by Start, and must come before the console is built.
    std::setlocale(LC_ALL, "C");
    CursesConsole console;
    Picture picture;
    picture.Put(2, 2, "\xC9\xCD\xCD\xBB caf\x82 \x10", 31);
    console.Present(picture, CursorState{});
    console.Leave(picture, CursorState{22, 1, false});
    Mark(1);
    Report(report, "done");
  });
  ASSERT_TRUE(UntilReport("done"));
  ASSERT_TRUE(UntilOutput("\x1b]2;step1\x07"));
  // Line drawing switches to the alternate set ("lqqk" is a top frame).
  const auto alternate = output_.find("\x1b(0");
  ASSERT_NE(alternate, std::string::npos);
  EXPECT_NE(output_.find("lqqk", alternate), std::string::npos);
  EXPECT_NE(output_.find("cafe"), std::string::npos);
  // E2 is the first byte of the box-drawing characters in UTF-8.
  EXPECT_EQ(output_.find('\xE2'), std::string::npos);  // no UTF-8 anywhere
  // The picture left behind after curses has ended draws its frames the
  // same way; a glyph the terminal lacks (the arrow) is its ASCII look-alike.
  const auto left = output_.find("\x1b[?1049l");
  ASSERT_NE(left, std::string::npos);
  // Each of the four frame cells switches to the alternate set and back by itself, then "caf\x82
  // \x10" follows as "cafe >".
  EXPECT_NE(
      output_.find("\x1b(0l\x1b(B\x1b(0q\x1b(B\x1b(0q\x1b(B\x1b(0k\x1b(B cafe >", left),
      std::string::npos)
      << ::testing::PrintToString(output_.substr(left));
  EXPECT_EQ(output_.find("+--+", left), std::string::npos);
}

}  // namespace
}  // namespace tavlik::terminal
