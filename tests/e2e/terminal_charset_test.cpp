// Where the glyphs come from: without a UTF-8 locale the frames and the
// shaded background come from the terminal's alternate character set
// (which the emulator shows as line drawing), and inside tmux the screen
// arrives whole in either locale.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "list_screens_helpers.h"

namespace tavlik::testing {
namespace {

// The line-drawing glyphs of the alternate character set, as the emulator
// shows them.
constexpr char32_t kCheckerboard = U'\u2592';
constexpr char32_t kHorizontal = U'\u2500';
constexpr char32_t kVertical = U'\u2502';
constexpr char32_t kTopLeft = U'\u250C';
constexpr char32_t kTopRight = U'\u2510';
constexpr char32_t kBottomLeft = U'\u2514';
constexpr char32_t kLeftTee = U'\u251C';

// The key help of the add screen, the first item of the options menu.
constexpr std::string_view kAddHelp = "F1=Save    ESC=Abort";

// One cell to check. Row and column count from 1, so the corners of the screen are 1, 1 and 25,
// 80. The text in what only labels a failure.
struct Glyph {
  const char* what;
  int row, col;
  char32_t glyph;
  int bg;
};

// The checks are EXPECTs, so one wrong cell does not hide the others. Glyphs are compared as
// numbers so that a failure prints code points, even where the character itself cannot be shown.
// The foreground is not compared here.
void ExpectGlyphs(const TerminalSession& s, std::initializer_list<Glyph> cells) {
  for (const Glyph& g : cells) {
    const ScreenCell cell = s.Cell(g.row, g.col);
    EXPECT_EQ(static_cast<uint32_t>(cell.glyph), static_cast<uint32_t>(g.glyph))
        << g.what;
    EXPECT_EQ(cell.bg, g.bg) << g.what;
  }
}

TEST(TerminalCharset, TheEmulatorPutsTheCharacterAfterARepeatInTheLastColumn) {
  // ncurses draws a row of equal characters as one and a repeat; a real
  // terminal puts the next character in column 80, not on the next row.
  ScratchDir dir;
  SessionOptions options;
  options.dir = dir.path();
  options.program = "/bin/sh";
  // CSI n b repeats the last character n times. X and 78 repeats fill columns 1-79, which leaves
  // column 80 for Y. On row 2, Z and 77 repeats make 78, and AB takes columns 79 and 80. Row 3
  // must stay blank: a character there would mean that a full row had wrapped.
  options.args = {"-c", "printf 'X\\033[78bY\\033[2;1HZ\\033[77bAB'"};
  TerminalSession s(options);
  ASSERT_NE(s.WaitExit(), -1);
  EXPECT_EQ(s.RowText(1), std::string(79, 'X') + "Y");
  EXPECT_EQ(s.RowText(2), std::string(78, 'Z') + "AB");
  EXPECT_EQ(s.RowText(3), std::string(80, ' '));
}

TEST(TerminalCharset, WithoutUtf8FramesAndShadesComeFromTheAlternateSet) {
  for (const char* lang : {"C", "POSIX"}) {
    SCOPED_TRACE(lang);
    ScratchDir dir;
    dir.Write("tavlik.cnf", DefaultSettingsBytes());
    // The bytes 0x82 and 0x88 are accented e's in code page 437. This locale has no such letters,
    // so the rows below must show them as plain e: "Cafe Rene" and "creme".
    dir.Write("tavlik.lst", ListFileBytes({{"Caf\x82 Ren\x82", "cr\x88me", "1", 0},
                                           {"Second", "note", "2", 0}}));
    SessionOptions options;
    options.dir = dir.path();
    options.lang = lang;
    TerminalSession s(options);
    ASSERT_TRUE(MainListShows(s, 2)) << s.ScreenText();

    // The raw bytes the program sent, not the screen made from them: the emulator's cells alone
    // could not tell line drawing from UTF-8.
    const std::string& out = s.Output();
    // Without the cast, a signed char would make 0x82 the value -126, which is below 0x80 and
    // would pass.
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](char c) {
      return static_cast<unsigned char>(c) < 0x80;
    })) << "a byte the terminal cannot read in this locale";
    // ESC ( 0 selects the line-drawing set, in which plain ASCII letters stand for frame pieces.
    // That is how a frame can appear while each byte stays below 0x80.
    EXPECT_NE(out.find("\x1b(0"), std::string::npos) << "no alternate character set";
    ExpectGlyphs(s, {
                        {"background", 1, 1, kCheckerboard, 7},
                        {"background, last column", 1, 80, kCheckerboard, 7},
                        {"background beside the list", 15, 80, kCheckerboard, 7},
                        {"frame corner", 9, 2, kTopLeft, 1},
                        {"frame top", 9, 20, kHorizontal, 1},
                        {"frame corner", 9, 41, kTopRight, 1},
                        {"frame side", 12, 2, kVertical, 1},
                        {"separator joint", 11, 2, kLeftTee, 1},
                        {"frame corner", 22, 2, kBottomLeft, 1},
                        {"info line bar", 25, 63, kVertical, 1},
                    });
    // A question mark is the usual substitute for a character that cannot be converted. The list
    // rows contain none, so one on the screen would be a lost glyph.
    EXPECT_EQ(s.ScreenText().find('?'), std::string::npos) << s.ScreenText();
    EXPECT_NE(s.RowText(12).find("Cafe Rene"), std::string::npos) << s.RowText(12);
    EXPECT_NE(s.RowText(25).find("creme"), std::string::npos) << s.RowText(25);

    // Keys work as in any locale, and the end leaves the usual screen.
    s.Type(keys::kDown);
    // The first entry is on row 12, so a bar on row 13 proves that the Down key was handled before
    // the menu is opened.
    ASSERT_TRUE(s.WaitUntil([&] { return s.Cell(13, 4).bg == 7; }));
    ASSERT_TRUE(OpenMenuItem(s, ""));  // the first item: the add screen
    ASSERT_TRUE(s.WaitForText(kAddHelp)) << s.ScreenText();
    s.Type(keys::kEsc);
    ASSERT_TRUE(MainListShows(s, 2, kAddHelp)) << s.ScreenText();
    s.Type(keys::kEsc);
    const int status = s.WaitExit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(s.RowText(1), std::string(80, ' '));
    EXPECT_EQ(s.CursorRow(), 22);
  }
}

TEST(TerminalCharset, WithoutUtf8TheProblemBoxLeftBehindKeepsItsLineDrawing) {
  ScratchDir dir;
  dir.Write("tavlik.cnf", DefaultSettingsBytes());
  const std::string whole = ListFileBytes(NumberedRows(2));
  // find gives the position of the CR, and + 2 keeps the CR LF pair, so the file ends cleanly
  // after its first line and the rest of the list is gone.
  dir.Write("tavlik.lst", whole.substr(0, whole.find("\r\n") + 2));  // damaged
  SessionOptions options;
  options.dir = dir.path();
  options.lang = "C";
  TerminalSession s(options);
  const int status = s.WaitExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  // Rows start at 1, so 0 can mean "not found yet"; it also ends the search at the first row with
  // a corner.
  int top = 0;
  for (int row = 1; row <= 25 && top == 0; ++row)
    if (ColumnOf(s, row, U"\u250C") != 0) top = row;
  ASSERT_GT(top, 0) << s.ScreenText();
  const int left = ColumnOf(s, top, U"\u250C");
  // Positions are counted from the corner that was found, so the box may move without breaking the
  // test. Its size may not: the bottom corner is expected 8 rows below the top one, a box of 9
  // rows.
  ExpectGlyphs(s, {
                      {"frame top", top, left + 1, kHorizontal, 4},
                      {"frame side", top + 1, left, kVertical, 4},
                      {"frame corner", top + 8, left, kBottomLeft, 4},
                  });
  EXPECT_NE(s.RowText(top + 2).find("PROBLEM!"), std::string::npos) << s.ScreenText();
  const std::string& out = s.Output();
  EXPECT_TRUE(std::all_of(out.begin(), out.end(),
                          [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
  EXPECT_EQ(s.CursorRow(), 22);
}

// Returns the first executable match in PATH order, or an empty string, which callers take as "not
// installed". An empty entry, as between the colons of "/usr/bin::/bin", means the current
// directory.
std::string FindInPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// A tmux server of its own, on a socket in the test's directory, stopped
// with the test.
struct TmuxServer {
  // The private socket keeps the test away from a tmux server the user may have running. The
  // status line is turned off because it would take one of the 25 rows the program needs.
  explicit TmuxServer(const ScratchDir& dir)
      : tmux(FindInPath("tmux")), socket((dir.path() / "tmux.sock").string()) {
    dir.Write("tmux.conf", "set -g status off\n");
  }
  // Declare the server after its ScratchDir, as the test does: locals are destroyed in reverse
  // order, so the server is stopped before the directory object goes.
  ~TmuxServer() {
    if (!tmux.empty()) {
      const std::string stop = tmux + " -S '" + socket + "' kill-server 2>/dev/null";
      // The result does not matter: a tmux server normally ends with its last session, and then
      // there is nothing left to stop.
      [[maybe_unused]] const int ignored = std::system(stop.c_str());
    }
  }
  std::string tmux;
  std::string socket;
};

TEST(TerminalCharset, InsideTmuxTheScreenArrivesWholeInEitherLocale) {
  // The glyphs differ by locale: UTF-8 gives the light shade and double frames, the alternate set
  // a checkerboard and single lines. Positions and background colours are the same in both.
  struct Case {
    const char* lang;
    char32_t shade, corner, side;
  };
  const Case cases[] = {
      {"C.UTF-8", U'\u2591', U'\u2554', U'\u2551'},
      {"C", kCheckerboard, kTopLeft, kVertical},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    ScratchDir dir;
    // A new server for each pass, because tmux reads its -f file only when a server starts, and a
    // server left from the first pass would carry that pass's locale environment.
    TmuxServer server(dir);
    if (server.tmux.empty()) GTEST_SKIP() << "tmux is not installed";
    dir.Write("tavlik.cnf", DefaultSettingsBytes());
    dir.Write("tavlik.lst", ListFileBytes(NumberedRows(3)));
    SessionOptions options;
    options.dir = dir.path();
    options.lang = c.lang;
    options.program = server.tmux;
    options.args = {"-S",          server.socket,
                    "-f",          (dir.path() / "tmux.conf").string(),
                    "new-session", TAVLIK_BINARY};
    TerminalSession s(options);
    ASSERT_TRUE(MainListShows(s, 3)) << s.ScreenText();
    ExpectGlyphs(s, {
                        {"background", 1, 1, c.shade, 7},
                        {"background, last column", 24, 80, c.shade, 7},
                        {"frame corner", 9, 2, c.corner, 1},
                        {"frame side", 12, 2, c.side, 1},
                        {"bar", 12, 4, U'N', 7},
                    });
    EXPECT_NE(s.RowText(25).find("note 1"), std::string::npos) << s.RowText(25);
    EXPECT_EQ(s.ScreenText().find('?'), std::string::npos) << s.ScreenText();

    // Keys pass through tmux: the options menu, back, and the end.
    ASSERT_TRUE(OpenMenuItem(s, ""));
    ASSERT_TRUE(s.WaitForText(kAddHelp)) << s.ScreenText();
    s.Type(keys::kEsc);
    ASSERT_TRUE(MainListShows(s, 3, kAddHelp)) << s.ScreenText();
    s.Type(keys::kEsc);
    // The process waited for is the tmux client, which ends when the program, the only one in its
    // session, has ended.
    EXPECT_NE(s.WaitExit(), -1) << "the program did not end inside tmux";
  }
}

}  // namespace
}  // namespace tavlik::testing
