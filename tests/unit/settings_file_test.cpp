/*
 * Checks how the program's modem settings pass between text and a Settings object: reading
 * numbers, writing and parsing the file, filling defaults, refusing bad values and preparing a
 * save. Most tests start from Defaults() or an empty Settings, change a few fields and compare
 * either single fields or the whole text FormatSettings gives. ParseSettings reports whether the
 * file was whole but keeps the lines it did read, so tests look at both its result and the fields.
 * Tests that must hold for whatever rows the table has walk SettingRows() and reach the fields
 * through TextOf.
 */
#include "dialing/settings_file.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "base/number_value.h"
#include "dialing/settings_table.h"

namespace tavlik {
namespace {

// The filled lines are port, speed, viewer, dial mode, pause, init string and hang-up command, in
// that order. An empty setting still has its own CR LF, since a line left out would count as
// missing.
const std::string kDefaultFile =
    "1\r\n1200\r\nTYPE\r\nT\r\n2\r\nAT S7=45 M1 X4 V1 Q0 L3\r\nATH0\r\n" +
    std::string("\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");

Settings Defaults() {
  Settings s;
  GiveDefaults(s);
  return s;
}

// The first n lines of a CR LF file, with their line ends.
std::string FirstLines(const std::string& bytes, int n) {
  // The text must hold at least n CR LF pairs: a failed find returns npos, and npos + 2 wraps
  // round to 1, which would cut at a wrong place. With n = 0 the result is empty.
  std::size_t end = 0;
  for (int i = 0; i < n; ++i) end = bytes.find("\r\n", end) + 2;
  return bytes.substr(0, end);
}

// Reading stops at the first character that cannot continue the number, so "1,5" gives 1, and "2E"
// gives 2 because no digits follow the E. A text that begins with no number gives 0. Halves round
// to the even neighbour: 2.5 to 2, but 3.5 to 4.
TEST(NumericValue, ReadsTheNumberATextBeginsWith) {
  const struct {
    const char* text;
    double number;
    int rounded;
  } cases[] = {
      {"2", 2, 2},
      {"  9600", 9600, 9600},
      {"1200 baud", 1200, 1200},
      {"2.5", 2.5, 2},
      {"3.5", 3.5, 4},
      {"-2.5", -2.5, -2},
      {".5", 0.5, 0},
      {"1.6", 1.6, 2},
      {"+7x", 7, 7},
      {"1e3", 1000, 1000},
      {"2E", 2, 2},
      {"", 0, 0},
      {"abc", 0, 0},
      {"-", 0, 0},
      {"1 2", 1, 1},
      {"0012", 12, 12},
      {"1,5", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(NumberValue(c.text), c.number);
    EXPECT_EQ(NumericValue(c.text), c.rounded);
  }
  // Numbers too large for an int stop at its limits instead of wrapping.
  EXPECT_EQ(NumericValue("1e999"), INT_MAX);
  EXPECT_EQ(NumericValue("-99999999999"), INT_MIN);
}

// Beyond a double's range the mantissa and the exponent together decide
// between an infinity and 0, whatever the exponent's sign alone says.
TEST(NumericValue, OutOfRangeGoesByTheWholeNumber) {
  const double inf = std::numeric_limits<double>::infinity();
  // This is 1e320, so "e-1" still leaves 1e319, above a double's largest value of about 1.8e308:
  // infinity in spite of the negative exponent.
  const std::string ones = "1" + std::string(320, '0');
  // The 1 stands in decimal place 401, so even "e5" leaves 1e-396, far below the smallest double
  // above 0.
  const std::string tiny = "0." + std::string(400, '0') + "1";
  const struct {
    std::string text;
    double number;
    int rounded;
  } cases[] = {
      {ones + "e-1", inf, INT_MAX},
      {"-" + ones + "e-5", -inf, INT_MIN},
      {ones + ".5e-2", inf, INT_MAX},
      {tiny + "e5", 0, 0},
      {tiny, 0, 0},
      {"1e-99999", 0, 0},
      {"0.001e99999", inf, INT_MAX},
      {"0e99999", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 12) + "... " + std::to_string(c.text.size()));
    // Compared exactly: EXPECT_DOUBLE_EQ would also accept the largest finite double in place of
    // infinity.
    EXPECT_EQ(NumberValue(c.text), c.number);
    EXPECT_EQ(NumericValue(c.text), c.rounded);
  }
}

TEST(SettingsFile, DefaultsWriteTheDocumentedBytes) {
  EXPECT_EQ(FormatSettings(Defaults()), kDefaultFile);
}

TEST(SettingsFile, ReadsTheDocumentedFileWithAnyLineEnd) {
  std::string lfOnly = kDefaultFile;
  for (std::size_t at; (at = lfOnly.find('\r')) != std::string::npos;)
    lfOnly.erase(at, 1);
  for (const std::string& bytes : {kDefaultFile, lfOnly}) {
    Settings s;
    ASSERT_TRUE(ParseSettings(bytes, s));
    Settings expected = Defaults();
    EXPECT_EQ(FormatSettings(s), FormatSettings(expected));
    EXPECT_EQ(s.PortNumber(), 1);
    EXPECT_EQ(s.PauseLength(), 2);
  }
}

// Leading spaces, quotes, commas and the two characters ^M must come back as they were, so nothing
// is trimmed or split. The pause keeps its text " 3.5" and becomes 4 only when PauseLength()
// rounds it.
TEST(SettingsFile, ValuesAreTakenWholeAndRoundTrip) {
  Settings s = Defaults();
  s.comPort = "2";
  s.pauseSeconds = " 3.5";
  s.initString = "  AT, \"quoted\" ^MATZ";
  s.ignoreDigits = "1-999-";
  s.macros = {"9~", "1A", "", "", "", "", "", "", "", "(555) 0-J"};
  Settings read;
  ASSERT_TRUE(ParseSettings(
      FormatSettings(s) + "a line after the last is ignored\r\nand 2\r\n", read));
  EXPECT_EQ(FormatSettings(read), FormatSettings(s));
  EXPECT_EQ(read.PortNumber(), 2);
  EXPECT_EQ(read.PauseLength(), 4);
}

TEST(SettingsFile, ViewerAndDialModeComeInCapitals) {
  Settings s;
  std::string file = "1\r\n1200\r\nless\r\np\r\n2\r\nat z\r\nath0\r\n";
  // Seven lines are given above; empty ones from the eighth on make the file just long enough to
  // be whole.
  for (int line = 8; line <= kRequiredLines; ++line) file += "\r\n";
  ASSERT_TRUE(ParseSettings(file, s));
  EXPECT_EQ(s.fileViewer, "LESS");
  EXPECT_EQ(s.dialMode, "P");
  EXPECT_EQ(s.initString, "at z");  // the reader changes nothing else
  EXPECT_EQ(s.hangUpCommand, "ath0");
}

TEST(SettingsFile, StopsAtTheFirstMissingLine) {
  Settings s;
  s.macros[0] = "kept";
  s.ignoreDigits = "old";
  // Eight lines, as a file written before there were macros.
  EXPECT_FALSE(ParseSettings("2\r\n2400\r\nmore\r\nt\r\n5\r\nATZ\r\nATH\r\n\r\n", s));
  EXPECT_EQ(s.comPort, "2");
  EXPECT_EQ(s.fileViewer, "MORE");
  EXPECT_EQ(s.dialMode, "T");
  EXPECT_EQ(s.PortNumber(), 2);
  EXPECT_EQ(s.PauseLength(), 5);
  // The eighth line is there but empty, so it replaces "old"; the first macro's line is not there
  // at all, so "kept" stays.
  EXPECT_EQ(s.ignoreDigits, "");
  EXPECT_EQ(s.macros[0], "kept");

  // Three lines: only those change; the pause after line 5 keeps its value.
  Settings partial;
  partial.pauseSeconds = "9";
  // The third line has no line end, yet it counts and is put in capitals.
  EXPECT_FALSE(ParseSettings("1\r\n300\r\nview", partial));
  EXPECT_EQ(partial.fileViewer, "VIEW");
  EXPECT_EQ(partial.dialMode, "");
  EXPECT_EQ(partial.PauseLength(), 9);

  // All lines but the last that every file holds, each ended by CR LF: that
  // line is missing, not empty.
  Settings oneShort;
  EXPECT_FALSE(ParseSettings(FirstLines(kDefaultFile, kRequiredLines - 1), oneShort));
  Settings empty;
  EXPECT_FALSE(ParseSettings("", empty));
  EXPECT_EQ(empty.comPort, "");
}

// A file as written before the rows after the first kRequiredLines were
// added: it is whole, so no configure screen opens, and each later row
// takes its default.
TEST(SettingsFile, AFileWithoutTheOptionalRowsIsWholeAndGivesThemTheirDefaults) {
  Settings saved = Defaults();
  saved.comPort = "2";
  saved.macros[9] = "J";
  for (const SettingRow& row : SettingRows()) {
    // These texts lie past the cut made below, so none of them may turn up in what is read.
    if (IsOptional(row)) TextOf(saved, row) = "not its default";
  }
  const std::string older = FirstLines(FormatSettings(saved), kRequiredLines);
  // The second text lacks the final CR LF: a last line closed by the end of the file must count
  // too.
  for (const std::string& bytes : {older, older.substr(0, older.size() - 2)}) {
    Settings read = Defaults();
    // Marks every field, so a row that the parser skips shows up, whether it should come from the
    // file or from its default.
    for (const SettingRow& row : SettingRows()) TextOf(read, row) = "untouched";
    ASSERT_TRUE(ParseSettings(bytes, read));
    for (const SettingRow& row : SettingRows()) {
      SCOPED_TRACE(row.line);
      // A row without a default text falls back to empty.
      const char* fallback = row.defaultText != nullptr ? row.defaultText : "";
      EXPECT_EQ(TextOf(read, row), IsOptional(row) ? fallback : TextOf(saved, row));
    }
  }
}

TEST(SettingsFile, GiveDefaultsFillsOnlyEmptySettings) {
  Settings s;
  s.baudRate = "9600";
  s.macros[3] = "77";
  GiveDefaults(s);
  EXPECT_EQ(s.comPort, "1");
  EXPECT_EQ(s.baudRate, "9600");
  EXPECT_EQ(s.dialMode, "T");
  EXPECT_EQ(s.fileViewer, "TYPE");
  EXPECT_EQ(s.pauseSeconds, "2");
  EXPECT_EQ(s.initString, "AT S7=45 M1 X4 V1 Q0 L3");
  EXPECT_EQ(s.hangUpCommand, "ATH0");
  EXPECT_EQ(s.ignoreDigits, "");
  EXPECT_EQ(s.macros[3], "77");
  EXPECT_EQ(s.macros[0], "");
}

// Only the first S8 setting goes, so "S8=3" stays in the third case, and one that ends the text is
// left alone. A ^M at the end is cut only when it is the only one in the text; with another before
// it the string stays whole.
TEST(SettingsFile, PauseRegisterAndTrailingSeparator) {
  const struct {
    const char* in;
    const char* withoutRegister;
  } registers[] = {
      {"AT S7=45 S8=2 M1", "AT S7=45 M1"},
      {"AT S8=2", "AT S8=2"},
      {"AT S7=45 S8=2 M1 S8=3 X4", "AT S7=45 M1 S8=3 X4"},
      {"ATS8=5V1", "ATV1"},
      {"AT Z", "AT Z"},
  };
  for (const auto& c : registers) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(RemovePauseRegister(c.in), c.withoutRegister);
  }
  const struct {
    const char* in;
    const char* out;
  } separators[] = {
      {"ATZ^M", "ATZ"},
      {"ATZ^MAT M1^M", "ATZ^MAT M1^M"},
      {"ATZ^MAT M1", "ATZ^MAT M1"},
      {"ATZ", "ATZ"},
  };
  for (const auto& c : separators) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(CutTrailingSeparator(c.in), c.out);
  }
}

// A null member pointer means that all settings are accepted. The cases with two bad fields fix
// which one is reported first.
TEST(SettingsFile, ConfigureChecksInOrder) {
  const struct {
    const char* what;
    void (*change)(Settings&);
    std::string Settings::*refused;
  } cases[] = {
      {"all defaults", [](Settings&) {}, nullptr},
      {"port emptied", [](Settings& s) { s.comPort = ""; }, &Settings::comPort},
      {"speed 960", [](Settings& s) { s.baudRate = "960"; }, &Settings::baudRate},
      {"speed 0", [](Settings& s) { s.baudRate = "0"; }, &Settings::baudRate},
      {"speed 9600", [](Settings& s) { s.baudRate = "9600"; }, nullptr},
      {"no dial mode", [](Settings& s) { s.dialMode = ""; }, &Settings::dialMode},
      {"no viewer", [](Settings& s) { s.fileViewer = ""; }, &Settings::fileViewer},
      {"viewer LIST.COM", [](Settings& s) { s.fileViewer = "LIST.COM"; },
       &Settings::fileViewer},
      {"no pause", [](Settings& s) { s.pauseSeconds = ""; }, &Settings::pauseSeconds},
      {"no init", [](Settings& s) { s.initString = ""; }, &Settings::initString},
      {"no hang-up", [](Settings& s) { s.hangUpCommand = ""; }, &Settings::hangUpCommand},
      {"empty ignore", [](Settings& s) { s.ignoreDigits = ""; }, nullptr},
      // The dial mode is asked before the viewer, though it is written after.
      {"viewer and dial mode bad",
       [](Settings& s) {
         s.fileViewer = "";
         s.dialMode = "";
       },
       &Settings::dialMode},
      {"speed and viewer bad",
       [](Settings& s) {
         s.baudRate = "1";
         s.fileViewer = "";
       },
       &Settings::baudRate},
      {"pause and hang-up bad",
       [](Settings& s) {
         s.pauseSeconds = "";
         s.hangUpCommand = "";
       },
       &Settings::pauseSeconds},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from settings that pass, so a refusal can only come from its own change.
    Settings s = Defaults();
    s.comPort = "2";
    s.pauseSeconds = "4";
    c.change(s);
    const SettingRow* refused = FirstRefusedSetting(s);
    EXPECT_EQ(refused == nullptr ? nullptr : refused->text, c.refused);
  }
}

// Modem commands are put in capitals when the answer is taken, while viewer and macro stay as
// typed. PrepareForSave then drops both the S8 setting and the closing ^M: "AT S7=45 S8=2 M1^M"
// becomes "AT S7=45 M1".
TEST(SettingsFile, AnswersAreTakenAndSavedByTheirRows) {
  Settings s;
  TakeAnswer(s, RowOf(&Settings::initString), "at s7=45 s8=2 m1^m");
  TakeAnswer(s, RowOf(&Settings::hangUpCommand), "ath0");
  TakeAnswer(s, RowOf(&Settings::fileViewer), "less");
  TakeAnswer(s, MacroRow(9), "1a~");
  EXPECT_EQ(s.initString, "AT S7=45 S8=2 M1^M");
  EXPECT_EQ(s.hangUpCommand, "ATH0");
  EXPECT_EQ(s.fileViewer, "less");  // capitals only when read back
  EXPECT_EQ(s.macros[9], "1a~");
  PrepareForSave(s);
  EXPECT_EQ(s.initString, "AT S7=45 M1");
  EXPECT_EQ(s.hangUpCommand, "ATH0");
}

}  // namespace
TEST(NumberValue, RoundsHalvesToEvenAsTheMathsLibraryDoes) {
  // From 2^52 = 4503599627370496 on, every double is whole. 4503599627370495.5 is the last half
  // below it and goes up to that even number; 4503599627370497.0 must come back unchanged.
  for (const double value :
       {0.0, -0.0, 0.4, 0.5, 1.5, 2.5, -2.5, -3.5, 2.4999999999999996, 32767.5, -32768.5,
        1e15 + 0.5, 4503599627370495.5, 4503599627370497.0, 1e300, -1e300,
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(RoundHalfToEven(value), std::nearbyint(value));
    // 0.0 and -0.0 compare equal, so only the sign bit shows whether -0.0 kept its sign.
    EXPECT_EQ(std::signbit(RoundHalfToEven(value)), std::signbit(std::nearbyint(value)));
  }
  // NaN equals nothing, not even itself, so it cannot go in the list above.
  EXPECT_TRUE(std::isnan(RoundHalfToEven(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace tavlik
