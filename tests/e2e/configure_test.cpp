// The configure screen on the real binary: what a first start shows, what
// F1 writes, how a refused answer is marked, and that ESC writes nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "call_helpers.h"
#include "dialing/settings_table.h"
#include "terminal_session.h"

namespace tavlik::testing {
namespace {

constexpr std::string_view kTitle = "Configure The Tavlik";

struct Dialer {
  explicit Dialer(const std::string& settings = "", bool writeSettings = false) {
    if (writeSettings) dir.Write("tavlik.cnf", settings);
    SessionOptions options;
    options.dir = dir.path();
    s = std::make_unique<TerminalSession>(options);
  }
  bool ConfigureShows() {
    return s->WaitUntil(
        [&] { return RowHas(*s, 3, kTitle) && RowHas(*s, 24, "F1=Save"); });
  }
  // Presses F1 with the form refusing it: the two beeps come and the screen
  // stays.
  bool RefusedF1() {
    const int before = s->BellCount();
    s->Type(keys::kF1);
    return s->BellsAfter(before, 2) == 2 && RowHas(*s, 3, kTitle);
  }
  // Tabs from field 1 to field n.
  void ToField(int n) {
    for (int i = 1; i < n; ++i) s->Type(keys::kTab);
  }
  // From field 1, types a speed into its field and waits until it shows.
  bool TypeSpeed(const std::string& speed) {
    ToField(2);
    s->Type(speed);
    return s->WaitUntil([&] { return StartsAt(*s, 7, 58, speed + " "); });
  }

  ScratchDir dir;
  std::unique_ptr<TerminalSession> s;
};

TEST(ConfigureScreen, FirstStartShowsTheDefaultsAndF1WritesThem) {
  Dialer d;
  ASSERT_TRUE(d.ConfigureShows()) << d.s->ScreenText();
  TerminalSession& s = *d.s;
  s.Settle();

  // The window: double frame at rows 3-24, columns 14-67, on black.
  EXPECT_EQ(s.Cell(3, 14).glyph, U'\u2554');
  EXPECT_EQ(s.Cell(24, 67).glyph, U'\u255D');
  EXPECT_TRUE(StartsAt(s, 3, 30, " Configure The Tavlik "));
  // These two cells lie outside the window, so they show that nothing of the main list is left
  // around it.
  EXPECT_EQ(s.Cell(2, 14).bg, 0);
  EXPECT_EQ(s.Cell(25, 80).bg, 0);
  EXPECT_EQ(s.Cell(5, 16).fg, 15);
  EXPECT_EQ(s.Cell(5, 16).bg, 1);
  EXPECT_TRUE(StartsAt(s, 24, 29, " F1=Save      ESC=Abort "));

  // The questions, and the divider between the port and the modem commands.
  const std::vector<std::pair<int, std::string>> questions = {
      {5, "What COM port does your modem use?"},
      {7, "What baud rate do you want to use?"},
      {9, "Do you prefer Pulse or Tone dialing?"},
      {11, "What file viewer do you use?"},
      {13, "How many seconds to delay for the ~ sign?"},
      {15, "What is your modem's initialization string?"},
      {18, "What is your modem's hang up command?"},
      {21, "What numbers to ignore when dialing a phone number?"},
  };
  for (const auto& [row, text] : questions)
    EXPECT_TRUE(StartsAt(s, row, 16, text)) << row;
  EXPECT_EQ(s.Cell(14, 14).glyph, U'\u255F');
  for (int col = 15; col <= 66; ++col) EXPECT_EQ(s.Cell(14, col).glyph, U'\u2500') << col;
  EXPECT_EQ(s.Cell(14, 67).glyph, U'\u2562');

  // The answers with their defaults, black on grey, the cursor in field 1.
  struct Field {
    // Row and column of the answer's first cell, counted from 1, and the number of cells the field
    // takes up.
    int row, col, width;
    std::string text;
  };
  const std::vector<Field> fields = {
      {5, 58, 1, "1"},      {7, 58, 4, "1200"}, {9, 58, 1, "T"},
      {11, 58, 8, "TYPE"},  {13, 58, 1, "2"},   {16, 16, 50, "AT S7=45 M1 X4 V1 Q0 L3"},
      {19, 16, 50, "ATH0"}, {22, 16, 50, ""},
  };
  for (const Field& f : fields) {
    SCOPED_TRACE(f.text);
    // An answer shorter than its field must be followed by blanks: "TYPE" is compared as eight
    // characters, and the empty last answer as fifty blanks.
    std::string padded = f.text;
    padded.resize(f.width, ' ');
    EXPECT_EQ(Cells(s, f.row, f.col, f.col + f.width - 1), padded);
    EXPECT_EQ(s.Cell(f.row, f.col).fg, 0);
    EXPECT_EQ(s.Cell(f.row, f.col).bg, 7);
    EXPECT_EQ(s.Cell(f.row, f.col + f.width - 1).bg, 7);
    // The cell just past the end has the window's blue again, which pins the width: the viewer
    // field starts at column 58 with width 8, so 65 is grey and 66 is blue.
    EXPECT_EQ(s.Cell(f.row, f.col + f.width).bg, 1);
  }
  EXPECT_EQ(s.CursorRow(), 5);
  EXPECT_EQ(s.CursorCol(), 58);

  s.Type(keys::kF1);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  EXPECT_EQ(d.dir.Read("tavlik.cnf"), DefaultSettingsBytes());
}

TEST(ConfigureScreen, ARefusedSpeedMarksItsFieldAndEscWritesNothing) {
  Dialer d;
  ASSERT_TRUE(d.ConfigureShows()) << d.s->ScreenText();
  TerminalSession& s = *d.s;
  ASSERT_TRUE(d.TypeSpeed("960"));
  d.ToField(5);  // the cursor leaves the faulty field before F1
  ASSERT_TRUE(d.RefusedF1()) << s.ScreenText();
  EXPECT_EQ(s.CursorRow(), 7);
  EXPECT_EQ(s.CursorCol(), 58);
  EXPECT_FALSE(d.dir.Exists("tavlik.cnf"));

  s.Type(keys::kEsc);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  EXPECT_FALSE(d.dir.Exists("tavlik.cnf"));

  // Until the next restart the refused answers are what the settings hold.
  s.Type(keys::kF1);
  ASSERT_TRUE(s.WaitForText(kMenuTitle));
  s.Type("C");
  s.Type(keys::kEnter);
  ASSERT_TRUE(d.ConfigureShows()) << s.ScreenText();
  EXPECT_TRUE(s.WaitUntil([&] { return StartsAt(s, 7, 58, "960 "); })) << s.ScreenText();
  EXPECT_FALSE(d.dir.Exists("tavlik.cnf"));
}

// Row `row` (from 1) of a screen as ScreenText gives it.
std::string RowOf(const std::string& screen, int row) {
  std::size_t at = 0;
  for (int i = 1; i < row && at != std::string::npos; ++i) at = screen.find('\n', at) + 1;
  return screen.substr(at, screen.find('\n', at) - at);
}

// The two beeps of a refused F1 come a quarter second apart, so that a
// terminal sounds both, and hold up neither the screen nor the keys: a
// digit typed with the F1 is in the field before the second beep.
TEST(ConfigureScreen, TheTwoBeepsOfARefusedF1SoundApartAndHoldNothingUp) {
  Dialer d;
  ASSERT_TRUE(d.ConfigureShows()) << d.s->ScreenText();
  TerminalSession& s = *d.s;
  ASSERT_TRUE(d.TypeSpeed("960"));
  s.Settle();
  const int before = s.BellCount();
  s.Type(std::string(keys::kF1) + "1");
  ASSERT_EQ(s.BellsAfter(before, 2), 2);
  const std::vector<double> gaps = s.BellGaps(before);
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_GE(gaps[0], 0.2);
  EXPECT_NE(RowOf(s.ScreenAtBell(before), 7).find("960"), std::string::npos);
  const std::string second = RowOf(s.ScreenAtBell(before + 1), 7);
  EXPECT_NE(second.find("use?        1   "), std::string::npos) << second;
  EXPECT_TRUE(StartsAt(s, 7, 58, "1   "));
}

TEST(ConfigureScreen, AShortSettingsFileOpensItAndF1WritesAllLines) {
  std::vector<std::string> lines = {"2", "2400", "less", "p", "3", "ATZ", "ATH", "1-"};
  Dialer d(Crlf(lines), true);
  ASSERT_TRUE(d.ConfigureShows()) << d.s->ScreenText();
  TerminalSession& s = *d.s;
  // What the file held, read as the settings reader reads it.
  EXPECT_TRUE(s.WaitUntil([&] {
    return StartsAt(s, 5, 58, "2") && StartsAt(s, 7, 58, "2400") &&
           StartsAt(s, 9, 58, "P") && StartsAt(s, 11, 58, "LESS ") &&
           StartsAt(s, 22, 16, "1- ");
  })) << s.ScreenText();

  s.Type(keys::kF1);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  // The settings it did not hold get their defaults.
  Settings written = DefaultSettings();
  written.comPort = "2";
  written.baudRate = "2400";
  written.fileViewer = "LESS";
  written.dialMode = "P";
  written.pauseSeconds = "3";
  written.initString = "ATZ";
  written.hangUpCommand = "ATH";
  written.ignoreDigits = "1-";
  EXPECT_EQ(d.dir.Read("tavlik.cnf"), SettingsFileBytes(written));
}

// A file written before the rows after the first kRequiredLines lines were
// added: no configure screen at the start, those rows dial with their
// defaults, and the file stays as it is.
TEST(ConfigureScreen, ASettingsFileOfAnOlderVersionOpensNoConfigureScreen) {
  const std::vector<std::string> lines = CrlfLines(DefaultSettingsBytes());
  const std::string older =
      Crlf(std::vector<std::string>(lines.begin(), lines.begin() + kRequiredLines));
  DialerOnModem d(ListFileBytes({{"Office", "", "5550101", 0}}), older);
  TerminalSession& s = *d.s;
  EXPECT_FALSE(RowHas(s, 3, kTitle)) << s.ScreenText();
  s.Type(keys::kEnter);
  ASSERT_TRUE(d.WaitSent(PreparationBytes() + "ATDT5550101\r")) << d.sim->Received();
  s.Type(keys::kEsc);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  EXPECT_EQ(d.dir.Read("tavlik.cnf"), older);
}

TEST(ConfigureScreen, ASettingsFileThatCannotBeWrittenEndsInTheFilesProblemBox) {
  Dialer d(DefaultSettingsBytes(), true);
  // Nobody may write the file now, its owner included. Root is not held by these bits, so the test
  // needs an ordinary user.
  std::filesystem::permissions(d.dir.path() / "tavlik.cnf",
                               std::filesystem::perms::owner_read |
                                   std::filesystem::perms::group_read |
                                   std::filesystem::perms::others_read);
  TerminalSession& s = *d.s;
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  s.Type(keys::kF1);
  ASSERT_TRUE(s.WaitForText(kMenuTitle));
  s.Type("C");
  s.Type(keys::kEnter);
  ASSERT_TRUE(d.ConfigureShows()) << s.ScreenText();
  // Changes the port from 1 to 2, so a save that got through would show in the comparison with the
  // default bytes at the end.
  s.Type("2");
  s.Type(keys::kF1);
  const int status = s.WaitExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(s.ScreenText().find("PROBLEM!  You are either in the wrong"),
            std::string::npos)
      << s.ScreenText();
  EXPECT_EQ(s.CursorRow(), 22);
  EXPECT_EQ(d.dir.Read("tavlik.cnf"), DefaultSettingsBytes());
}

TEST(ConfigureScreen, SavedAnswersAreCleanedUp) {
  Dialer d;
  ASSERT_TRUE(d.ConfigureShows()) << d.s->ScreenText();
  TerminalSession& s = *d.s;
  d.ToField(4);
  s.TypeText("less");
  s.Type(keys::kTab);
  s.Type(keys::kTab);
  s.TypeText("at s7=45 s8=2 m1");
  s.Type(keys::kTab);
  s.TypeText("ath0^m");
  ASSERT_TRUE(s.WaitUntil([&] { return StartsAt(s, 19, 16, "ath0^m "); }))
      << s.ScreenText();
  s.Type(keys::kF1);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();

  Settings expected = DefaultSettings();
  expected.fileViewer = "less";         // as typed; the reader turns it into capitals
  expected.initString = "AT S7=45 M1";  // the pause register is the program's own
  expected.hangUpCommand = "ATH0^M";
  EXPECT_EQ(d.dir.Read("tavlik.cnf"), SettingsFileBytes(expected));
}

}  // namespace
}  // namespace tavlik::testing
