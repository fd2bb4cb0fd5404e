// The test harness itself: the emulated terminal, the modem simulator and
// the file fixtures, proved without the dialer; then the dialer's first
// screen through them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "dialing/settings_file.h"
#include "terminal_session.h"

namespace tavlik::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Runs a script under /bin/sh in place of the dialer, so that a test decides byte by byte what the
// terminal receives. The term argument matters to the colour test, where the same sequence gives
// different colours on another terminal type.
SessionOptions Shell(const std::string& script,
                     const std::string& term = "xterm-256color") {
  SessionOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", script};
  options.term = term;
  return options;
}

// --- The emulated terminal ------------------------------------------------

TEST(TerminalSessionTest, ReadsTextGlyphsCursorBellsAndExitStatus) {
  // The doubled backslashes leave the escapes for the shell's printf to decode. The three octal
  // triples are the UTF-8 bytes of │, ═ and ░, one cell each. Exit status 3 cannot be mistaken for
  // plain success.
  TerminalSession s(Shell(
      "printf '\\033[2J\\033[1;1HHello \\342\\224\\202\\342\\225\\220\\342\\226\\221 "
      "world\\a\\033[3;5Hthird\\a\\033[7;12H'; exit 3"));
  // The screen is read only after the exit, so the checks below count on WaitExit having taken in
  // the last output as well.
  int status = s.WaitExit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  // Rows come back padded to 80 cells: "Hello ", three glyphs and " world" make 15, so 65 blanks
  // follow; on row 3, four blanks and "third" make 9, so 71 follow.
  EXPECT_EQ(s.RowText(1), "Hello │═░ world" + std::string(65, ' '));
  EXPECT_EQ(s.RowText(3), "    third" + std::string(71, ' '));
  EXPECT_EQ(s.RowText(2), std::string(80, ' '));
  // Rows and columns count from 1: "Hello " fills columns 1 to 6, which puts the three glyphs in
  // 7, 8 and 9.
  EXPECT_EQ(s.Cell(1, 7).glyph, U'│');
  EXPECT_EQ(s.Cell(1, 9).glyph, U'░');
  EXPECT_EQ(s.CursorRow(), 7);
  EXPECT_EQ(s.CursorCol(), 12);
  EXPECT_EQ(s.BellCount(), 2);
  std::string screen = s.ScreenText();
  // The 25 rows are joined by line feeds with none after the last, hence 24.
  EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 24);
  // Sizes here are bytes, not cells: each of the three glyphs takes three bytes, so row 1 is 86
  // bytes long and the compared piece 87 with its line feed.
  EXPECT_EQ(screen.substr(0, s.RowText(1).size() + 1), s.RowText(1) + "\n");
}

// ANSI and PC numbering swap the bits for red and blue: ANSI blue is 4 and PC blue 1, ANSI cyan is
// 6 and PC cyan 3, while green (2) and magenta (5) stay the same. Bright colours add 8 in both, so
// the indexed colour 12 (8 + 4) becomes 9 (8 + 1).
TEST(TerminalSessionTest, TranslatesColoursToPcNumbers) {
  struct Case {
    const char* sgr;
    const char* term;
    int fg, bg;
    bool blink;
  };
  const Case cases[] = {
      {"44;97", "xterm-256color", 15, 1, false},          // bright white on blue
      {"41;37", "xterm-256color", 7, 4, false},           // light grey on red
      {"46;33", "xterm-256color", 6, 3, false},           // brown on cyan
      {"47;30", "xterm-256color", 0, 7, false},           // black on light grey
      {"45;32", "xterm-256color", 2, 5, false},           // green on magenta
      {"38;5;12;48;5;4", "xterm-256color", 9, 1, false},  // indexed: bright blue
      {"1;37;44", "xterm-256color", 7, 1, false},         // bold is not bright here
      {"1;37;44", "xterm", 15, 1, false},                 // ...but on 8 colours it is
      {"5;31;40", "xterm-256color", 4, 0, true},
      {"7;97;44", "xterm-256color", 1, 15, false},  // reverse video swaps
      {"0", "xterm-256color", 7, 0, false},         // the terminal's defaults
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sgr) + " on " + c.term);
    // The X lands in the top left cell with the attributes under test, and the reset after it
    // keeps them from reaching anything else. A session for each case means no colour is left over
    // from the one before.
    TerminalSession s(
        Shell(std::string("printf '\\033[") + c.sgr + "mX\\033[0m'", c.term));
    ASSERT_TRUE(WIFEXITED(s.WaitExit()));
    ScreenCell cell = s.Cell(1, 1);
    EXPECT_EQ(cell.glyph, U'X');
    EXPECT_EQ(cell.fg, c.fg);
    EXPECT_EQ(cell.bg, c.bg);
    EXPECT_EQ(cell.blink, c.blink);
  }
}

// Raw mode lets the shell read the answer without an ENTER, and no echo keeps it off the screen
// until printf shows it. ESC [ 5 ; 7 R is six bytes, hence head -c 6; tr turns the escape byte
// into a visible E.
TEST(TerminalSessionTest, AnswersTheProgramsQueriesAndPassesTypedBytes) {
  // The shell asks for the cursor position, as curses programs may, then
  // shows the answer and the bytes typed afterwards.
  TerminalSession s(
      Shell("stty raw -echo; printf '\\033[5;7H\\033[6n'; r=$(head -c 6 | tr '\\033' E); "
            "printf '\\033[1;1Hgot:%s' \"$r\"; k=$(head -c 5 | od -An -tx1); "
            "printf '\\033[2;1Hkeys:%s' \"$k\"; sleep 5"));
  // Typing starts only once the answer is on the screen, so that the first read cannot take typed
  // bytes for part of it.
  ASSERT_TRUE(s.WaitForRow(1, "got:E[5;7R"));
  s.Type(keys::kEsc);
  s.Type("a");
  s.TypeText("é€");
  ASSERT_TRUE(s.WaitForRow(2, "keys:"));
  // The second read takes five bytes: one for ESC, one for a, two for é and the first of the three
  // for €. The count therefore stops inside the last character, which shows that plain UTF-8 bytes
  // are passed on.
  ASSERT_TRUE(s.WaitForRow(2, "1b 61 c3 a9 e2"));
}

// A shell runs a trap only after its foreground command has ended, so the loop sleeps in short
// steps to let the WINCH trap answer quickly.
TEST(TerminalSessionTest, ResizeReachesTheProgramAndSignalsEndIt) {
  TerminalSession s(
      Shell("trap 'stty size' WINCH; printf ready; while :; do sleep 0.05; done"));
  // The trap is set before "ready" is printed; a resize sent earlier could arrive with no trap in
  // place and print nothing.
  ASSERT_TRUE(s.WaitForText("ready"));
  EXPECT_TRUE(s.Running());
  s.Resize(30, 100);
  EXPECT_TRUE(s.WaitForText("30 100"));
  // The script traps only WINCH, so SIGTERM kills the shell and the status must say "signalled"
  // rather than carry an exit code.
  s.Signal(SIGTERM);
  int status = s.WaitExit();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_FALSE(s.Running());
}

// The script sleeps for 30 seconds, far beyond both waits, so neither can end early because the
// program went away. WaitExit tells "still running" by -1, which the dialer tests compare against.
TEST(TerminalSessionTest, WaitsGiveUpAtTheirTimeout) {
  TerminalSession s(Shell("printf quiet; sleep 30"));
  ASSERT_TRUE(s.WaitForText("quiet"));
  EXPECT_FALSE(s.WaitForText("never", std::chrono::milliseconds(200)));
  EXPECT_EQ(s.WaitExit(std::chrono::milliseconds(200)), -1);
}

// --- File fixtures ----------------------------------------------------------

TEST(FixturesTest, ListFileBytesPadsCutsAndSignsTheCount) {
  // The name field is 36 wide and the other two are 60, so 40 N's and 70 x's must both be cut. The
  // count follows the name unpadded, with a blank or a minus in front: " 12" and "-3".
  std::string longName(40, 'N');
  std::string bytes = ListFileBytes({{"Office", "Main desk", "555-1234", 12},
                                     {longName, std::string(70, 'x'), "1", -3}});
  std::string expected =
      "Office" + std::string(30, ' ') + " 12\r\n" + "Main desk" + std::string(51, ' ') +
      "\r\n" + "555-1234" + std::string(52, ' ') + "\r\n" + std::string(36, 'N') +
      "-3\r\n" + std::string(60, 'x') + "\r\n" + "1" + std::string(59, ' ') + "\r\n";
  EXPECT_EQ(bytes, expected);
}

// The program reads the fixture's file back as the defaults, the macros
// given standing for A, B, C.
TEST(FixturesTest, DefaultSettingsHoldTheMacrosGiven) {
  Settings read;
  ASSERT_TRUE(ParseSettings(DefaultSettingsBytes({"9~", "", "1-800"}), read));
  Settings expected;
  GiveDefaults(expected);
  expected.macros[0] = "9~";
  expected.macros[2] = "1-800";
  EXPECT_EQ(FormatSettings(read), FormatSettings(expected));
}

TEST(FixturesTest, ScratchDirHoldsFilesAndGoesAway) {
  // Declared outside the inner block, because the path is needed after the ScratchDir has been
  // destroyed.
  std::filesystem::path where;
  {
    ScratchDir dir;
    where = dir.path();
    dir.Write("b.lst", "x\r\n");
    dir.Write("a.cnf", "");
    EXPECT_EQ(dir.Read("b.lst"), "x\r\n");
    // A missing file reads as empty, just like an empty one, so only Exists can tell the two
    // apart.
    EXPECT_EQ(dir.Read("missing"), "");
    EXPECT_TRUE(dir.Exists("a.cnf"));
    EXPECT_FALSE(dir.Exists("missing"));
    // The files were written in the opposite order, which shows that Files sorts the names.
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"a.cnf", "b.lst"}));
  }
  // With this variable set the removal is not checked, since the directory may then be kept.
  if (std::getenv("TAVLIK_KEEP_SCRATCH") == nullptr) {
    EXPECT_FALSE(std::filesystem::exists(where));
  }
}

// --- The modem simulator ----------------------------------------------------

// The dialer's side of the line, opened the way the dialer opens it.
class Line {
 public:
  // O_NOCTTY keeps the line from becoming the test's controlling terminal, and O_NONBLOCK keeps
  // open and read from waiting. A failed open leaves a negative descriptor, which ok() reports.
  explicit Line(const std::filesystem::path& link)
      : fd_(open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
  ~Line() { Close(); }
  bool ok() const { return fd_ >= 0; }
  // Resetting fd_ makes a second call harmless, as when a test closes the line itself and the
  // destructor runs later.
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  // One write per call, as the dialer sends characters one by one.
  void Send(std::string_view bytes) {
    // A short write counts as a failure too. ASSERT_EQ returns from Send alone, so the calling
    // test goes on after it.
    ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Reads until `want` has arrived, at most `timeout`; everything so far.
  std::string ReadUntil(std::string_view want,
                        std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    // Polls in steps of 20 ms so that the deadline is noticed on a silent line. End of file or a
    // read error ends the loop early, and whatever has arrived is returned even if `want` has not,
    // so callers must check the result.
    auto deadline = Clock::now() + timeout;
    while (got_.find(want) == std::string::npos && Clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char buf[256];
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      got_.append(buf, static_cast<size_t>(n));
    }
    return got_;
  }
  // Without this, got_ keeps growing over the calls, and a ReadUntil for an answer already seen
  // returns at once without reading.
  void Forget() { got_.clear(); }
  int fd() const { return fd_; }

 private:
  int fd_;
  std::string got_;
};

TEST(ModemSimTest, EchoesAndAnswersOkToCommandLines) {
  ScratchDir dir;
  ModemSim modem(dir.path());
  Line line(modem.link());
  ASSERT_TRUE(line.ok());
  line.Send("ATH0\r");
  // The modem echoes the command with its carriage return and then frames the answer in \r\n on
  // both sides, which is why two \r stand in a row.
  EXPECT_EQ(line.ReadUntil("OK\r\n"), "ATH0\r\r\nOK\r\n");
  line.Forget();
  // Not a command: echoed, never answered; lower case "at" is a command.
  line.Send("hello\r");
  line.Send("at s8=2\r");
  EXPECT_EQ(line.ReadUntil("OK\r\n"), "hello\rat s8=2\r\r\nOK\r\n");
}

TEST(ModemSimTest, AnswersDialsByTheirRules) {
  ScratchDir dir;
  // A rule holds a number, the answer, its delay in seconds and whether the answer is split. The
  // second number begins with the first, so matching by prefix in order would wrongly give BUSY;
  // the empty number catches 777, which no other rule names.
  ModemSim modem(dir.path(), {{"555", "BUSY", 0.8, false},
                              {"55512,,42", "NO DIALTONE", 0.2, false},
                              {"", "NO CARRIER", 0.2, false}});
  Line line(modem.link());
  ASSERT_TRUE(line.ok());
  struct Case {
    const char* dial;
    const char* answer;
  } cases[] = {
      {"ATDT555", "BUSY"}, {"ATDT55512,,42", "NO DIALTONE"}, {"ATDP777", "NO CARRIER"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dial);
    line.Forget();
    auto sent = Clock::now();
    // Sent one character at a time, so the simulator has to put the command together from many
    // writes. The extra return after it follows the dialer, which ends a dial with two.
    for (const char* p = c.dial; *p != '\0'; ++p) line.Send(std::string_view(p, 1));
    line.Send("\r");
    line.Send("\r");
    std::string got = line.ReadUntil(std::string("\r\n") + c.answer + "\r\n");
    EXPECT_EQ(got, std::string(c.dial) + "\r\r\r\n" + c.answer + "\r\n");
    if (std::string(c.answer) == "BUSY") {  // not before its delay
      // The clock started before the first character was sent, so the 0.8 s delay lies wholly
      // inside the measured time; 750 ms leaves some slack.
      EXPECT_GE(Clock::now() - sent, std::chrono::milliseconds(750));
    }
  }
}

TEST(ModemSimTest, ARuleForTheFirstDialsLeavesTheLaterOnesUnanswered) {
  ScratchDir dir;
  // The fifth value limits the rule to two dials; the third below gets its echo and nothing more,
  // although the wait is ten times the rule's delay.
  ModemSim modem(dir.path(), {{"555", "BUSY", 0.1, false, 2}});
  Line line(modem.link());
  ASSERT_TRUE(line.ok());
  for (int dial = 1; dial <= 2; ++dial) {
    SCOPED_TRACE(dial);
    line.Forget();
    line.Send("ATDT555\r");
    EXPECT_EQ(line.ReadUntil("BUSY\r\n"), "ATDT555\r\r\nBUSY\r\n");
  }
  line.Forget();
  line.Send("ATDT555\r");
  EXPECT_EQ(line.ReadUntil("BUSY", std::chrono::seconds(1)), "ATDT555\r");
}

TEST(ModemSimTest, SplitsTheAnswerOverTwoWrites) {
  ScratchDir dir;
  ModemSim modem(dir.path(), {{"555", "BUSY", 0.1, true}});
  Line line(modem.link());
  ASSERT_TRUE(line.ok());
  line.Send("ATDT555\r\r");
  // Stops at the first half of the answer. Nothing is forgotten in between, so the next ReadUntil
  // returns the echo and both halves together.
  std::string first = line.ReadUntil("\r\nBU");
  ASSERT_NE(first.find("\r\nBU"), std::string::npos);
  EXPECT_EQ(first.find("BUSY"), std::string::npos);  // the rest comes ~0.3 s later
  EXPECT_EQ(line.ReadUntil("BUSY\r\n"), "ATDT555\r\r\r\nBUSY\r\n");
}

TEST(ModemSimTest, TranscriptRecordsReadsLinesAndTheDialersOpenAndClose) {
  ScratchDir dir;
  ModemSim modem(dir.path());
  {
    Line line(modem.link());
    ASSERT_TRUE(line.ok());
    // The control character and the backslash must come back from the transcript unchanged, as
    // must the empty line that the second return makes.
    for (char c : std::string("ATDT5,\x01\\\r\r")) line.Send(std::string(1, c));
    ASSERT_TRUE(modem.WaitForReceived("ATDT5,\x01\\\r\r"));
    EXPECT_FALSE(modem.LineClosedByDialer());
  }
  TerminalSession idle(Shell("sleep 10"));
  EXPECT_TRUE(idle.WaitUntil([&] { return modem.LineClosedByDialer(); }));
  Line inner(modem.link());  // the dialer opens the line again for each dial
  ASSERT_TRUE(inner.ok());
  inner.Send("AT\r");
  EXPECT_NE(inner.ReadUntil("OK\r\n").find("OK"), std::string::npos);
  EXPECT_EQ(modem.Received(), "ATDT5,\x01\\\r\rAT\r");
  auto lines = modem.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].second, "ATDT5,\x01\\");
  EXPECT_EQ(lines[1].second, "");
  EXPECT_EQ(lines[2].second, "AT");
  // Equal times are allowed, since two lines may arrive in one read.
  EXPECT_LE(lines[0].first, lines[1].first);
  EXPECT_LE(lines[1].first, lines[2].first);
  auto transcript = modem.Transcript();
  ASSERT_FALSE(transcript.empty());
  EXPECT_GE(transcript.front().seconds, 0.0);
}

TEST(ModemSimTest, NoticesTheDialerClosingItsSide) {
  ScratchDir dir;
  ModemSim modem(dir.path());
  Line line(modem.link());
  ASSERT_TRUE(line.ok());
  line.Send("AT\r");
  ASSERT_TRUE(modem.WaitForReceived("AT\r"));
  EXPECT_FALSE(modem.LineClosedByDialer());
  // The dialer takes the port exclusively; a closed line must not stay
  // taken, or its next dial could not open it.
  ASSERT_EQ(ioctl(line.fd(), TIOCEXCL), 0);
  line.Close();
  TerminalSession idle(Shell("sleep 10"));  // waits on the modem go through sessions too
  EXPECT_TRUE(idle.WaitUntil([&] { return modem.LineClosedByDialer(); }));
  Line again(modem.link());
  // A privileged process may open a terminal that is taken, so a successful open proves little and
  // the flag itself is read below. Starting from -1 keeps an unwritten result from passing as 0.
  ASSERT_TRUE(again.ok());
  int exclusive = -1;
  ASSERT_EQ(ioctl(again.fd(), TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);
}

TEST(ModemSimTest, DisappearingModemLeavesADeadLine) {
  ScratchDir dir;
  ModemSim modem(dir.path());
  Line line(modem.link());
  ASSERT_TRUE(line.ok());
  modem.Disappear();
  EXPECT_FALSE(dir.Exists("modem"));
  char c;
  pollfd p{line.fd(), POLLIN, 0};
  // poll reports a hang-up even though only POLLIN was asked for, so this returns without data.
  // The read may then give end of file or an error, and both count as dead.
  EXPECT_GT(poll(&p, 1, 2000), 0);
  EXPECT_LE(read(line.fd(), &c, 1), 0);
  EXPECT_LT(write(line.fd(), "AT\r", 3), 0);
}

TEST(ModemSimTest, RemovesItsLinkWhenStopped) {
  ScratchDir dir;
  {
    // The modem lives in an inner block so that the directory outlasts it and can still be asked
    // about the link.
    ModemSim modem(dir.path());
    EXPECT_TRUE(dir.Exists("modem"));
  }
  EXPECT_FALSE(dir.Exists("modem"));
}

// --- The dialer through the harness -----------------------------------------

TEST(DialerThroughHarnessTest, BackgroundPatternFillsTheUncoveredTopRow) {
  ScratchDir dir;
  dir.Write("tavlik.cnf", DefaultSettingsBytes());
  dir.Write("tavlik.lst", ListFileBytes({{"Busy Bakery", "Bread", "5551234", 0}}));
  SessionOptions options;
  // Only the directory is set; the program stays at its default, the dialer.
  options.dir = dir.path();
  TerminalSession s(options);
  std::string shade;
  for (int i = 0; i < 80; ++i) shade += "\u2591";
  ASSERT_TRUE(s.WaitForRow(1, shade)) << s.ScreenText();
  ASSERT_TRUE(s.WaitForText("Busy Bakery")) << s.ScreenText();
  // The text match above says nothing about colours, so each cell is checked for bright white on
  // light grey.
  for (int col = 1; col <= 80; ++col) {
    ScreenCell cell = s.Cell(1, col);
    ASSERT_EQ(cell.glyph, U'\u2591') << "column " << col;
    ASSERT_EQ(cell.fg, 15) << "column " << col;
    ASSERT_EQ(cell.bg, 7) << "column " << col;
  }
}

}  // namespace
}  // namespace tavlik::testing
