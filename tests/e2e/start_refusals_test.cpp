// Command lines refused at start: the program's own terminal named as a
// modem, and outside text in a message shown without its control bytes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>

#include "terminal_session.h"

namespace tavlik::testing {
namespace {

int ExitStatusOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// The one line the program wrote, checked to be all it wrote: no screen
// set up, no control byte but the line end (CR LF through the terminal).
std::string OnlyLine(const TerminalSession& s) {
  std::string out = s.Output();
  EXPECT_TRUE(out.ends_with("\r\n")) << out;
  out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  if (!out.empty() && out.back() == '\n') out.pop_back();
  for (const char c : out) {
    EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
        << "control byte " << static_cast<int>(c) << " in " << out;
  }
  return out;
}

TEST(StartRefusals, TheOwnTerminalIsRefusedAsAModem) {
  struct Case {
    std::string script;  // run by sh with the program as $0
    std::string device;  // as the message names it; "" = the terminal's path
  };
  const Case cases[] = {
      {"exec \"$0\" --com1 /dev/tty", "--com1 /dev/tty"},
      {"exec \"$0\" --com1 /dev/stdin", "--com1 /dev/stdin"},
      {"exec \"$0\" --com2 /proc/self/fd/0 mylist", "--com2 /proc/self/fd/0"},
      {"exec \"$0\" --com1 \"$(tty)\"", ""},
      {"ln -s \"$(tty)\" modem && exec \"$0\" --com1=modem", "--com1 modem"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ScratchDir dir;
    SessionOptions options;
    options.dir = dir.path();
    options.program = "/bin/sh";
    options.args = {"-c", c.script, TAVLIK_BINARY};
    TerminalSession s(options);
    EXPECT_EQ(ExitStatusOf(s.WaitExit()), 2);
    const std::string line = OnlyLine(s);
    EXPECT_TRUE(line.starts_with(
        "tavlik: " + (c.device.empty() ? "--com1 /dev/pts/" : c.device + " ")))
        << line;
    EXPECT_TRUE(line.ends_with(" is the terminal tavlik runs on, not a modem")) << line;
    EXPECT_EQ(s.BellCount(), 0);
    const std::vector<std::string> files = dir.Files();
    EXPECT_TRUE(files.empty() || files == std::vector<std::string>{"modem"});
  }
}

TEST(StartRefusals, ControlCharactersInAnOptionAreShownVisibly) {
  struct Case {
    std::string arg;
    std::string shown;
  };
  const Case cases[] = {
      {"--x\x1b[2J\x1b]0;owned\a", "--x^[[2J^[]0;owned^G"},
      {"--del\x7f\x01", "--del^?^A"},
      {"--line\nbreak", "--line^Jbreak"},
      {"--c1\xC2\x9B"
       "31m",
       "--c1M-^[31m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    ScratchDir dir;
    TerminalSession s(SessionOptions{{c.arg}, dir.path()});
    EXPECT_EQ(ExitStatusOf(s.WaitExit()), 2);
    EXPECT_EQ(OnlyLine(s), "tavlik: unknown option " + c.shown + " (try --help)");
    EXPECT_EQ(s.BellCount(), 0);
    EXPECT_EQ(s.RowText(1).substr(0, 8), "tavlik: ");
  }
}

}  // namespace
}  // namespace tavlik::testing
