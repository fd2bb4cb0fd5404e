/*
 * Checks the call log's text byte by byte, both written and read back. LogHeader and LogRecord
 * give text whose lines end in CR LF, and Lines cuts it up so that single lines can be compared at
 * fixed columns. The last test hands written lines to ReadLogRecord and expects the same values
 * again. Record lines carry the letter O for a zero in the date, time and length, so the O's in
 * the expected strings are deliberate; a name such as Office 10 keeps its digit.
 */
#include "calls/call_log.h"

#include <gtest/gtest.h>

#include <tuple>

namespace tavlik {
namespace {

// Cuts at each CR LF and leaves the pair out. After the loop start stands just past the last pair,
// so a tail without one is not returned but fails the size check, which lets the test run on.
// Empty input gives no lines, and a caller's at(0) then throws instead of reading past the end.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    lines.push_back(bytes.substr(start, end - start));
  }
  EXPECT_EQ(start, bytes.size()) << "every line ends with CR LF";
  return lines;
}

TEST(CallLog, HeaderLines) {
  const std::vector<std::string> lines = Lines(LogHeader());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            " Name" + std::string(41, ' ') + "Date           Time       Length");
  EXPECT_EQ(lines[0].size(), 78u);
  EXPECT_EQ(lines[0].substr(46, 4), "Date");  // position 47
  // The rule is 79 wide with its leading blank, one more than the header text and as wide as a
  // record line.
  EXPECT_EQ(lines[1], " " + std::string(78, '\xCD'));
}

TEST(CallLog, RecordLineColumns) {
  const CallNotes none{};
  const std::string line =
      Lines(LogRecord("Office 10", "01-05-2001", "09:05:07", "OO:1O:O5", none)).at(0);
  // The name takes 36 columns after the leading blank, here 9 letters and 27 blanks. Five columns
  // later, at index 42, the date starts. Day and hour are padded with a blank to two places, so 09
  // becomes a blank and 9.
  EXPECT_EQ(line, " Office 10" + std::string(27, ' ') +
                      "     Jan  5, 2OO1    9:O5:O7 am   OO:1O:O5");
  EXPECT_EQ(line.size(), 79u);
}

TEST(CallLog, LongNamesAreCutAndMarked) {
  const CallNotes none{};
  // A name of 36 characters just fits. From 37 on the rest is cut and index 39, the 40th position,
  // holds the mark.
  const struct {
    std::string name;
    char at40;
  } cases[] = {
      {std::string(36, 'x'), ' '},
      {std::string(37, 'y'), '>'},
      {std::string(80, 'z'), '>'},
      {"", ' '},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.size());
    const std::string line =
        Lines(LogRecord(c.name, "12-31-1999", "23:59:59", "O1:OO:OO", none)).at(0);
    ASSERT_EQ(line.size(), 79u);
    std::string shown = c.name.substr(0, 36);
    shown.resize(36, ' ');
    EXPECT_EQ(line.substr(1, 36), shown);
    EXPECT_EQ(line[39], c.at40);
    EXPECT_EQ(line.substr(36 + 1, 5), std::string("  ") + c.at40 + "  ");
    EXPECT_EQ(line.substr(42), "Dec 31, 1999   11:59:59 pm   O1:OO:OO");
  }
}

TEST(CallLog, NoteLinesFromFirstToLastWithText) {
  const struct {
    const char* what;
    std::vector<std::pair<int, std::string>> notes;  // line (1-21), text
    std::vector<std::string> written;
  } cases[] = {
      {"no notes", {}, {}},
      {"only line 5", {{5, "call back"}}, {"   ", "   ", "   ", "   ", "   call back"}},
      {"lines 1 and 3", {{1, "a"}, {3, "c"}}, {"   a", "   ", "   c"}},
      {"line 21",
       {{21, "last"}},
       [] {
         std::vector<std::string> lines(20, "   ");
         lines.push_back("   last");
         return lines;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CallNotes notes{};
    for (const auto& [line, text] : c.notes)
      notes[static_cast<std::size_t>(line - 1)] = text;
    std::vector<std::string> lines =
        Lines(LogRecord("Incoming call", "03-04-2024", "12:00:00", "OO:OO:O3", notes));
    // The first line is the record itself. It must exist before it is erased, and what stays is
    // the notes.
    ASSERT_FALSE(lines.empty());
    lines.erase(lines.begin());
    EXPECT_EQ(lines, c.written);
  }
}

TEST(CallLog, ARecordLineReadsBackAndAnythingElseIsNoRecord) {
  const CallNotes none{};
  const auto read = [&](std::string_view name, std::string_view date,
                        std::string_view time, std::string_view length) {
    return ReadLogRecord(Lines(LogRecord(name, date, time, length, none)).at(0));
  };
  const auto office = read("Office 10", "01-05-2001", "09:05:07", "OO:1O:O5");
  ASSERT_TRUE(office);
  EXPECT_EQ(office->name, "Office 10");
  EXPECT_EQ(std::tie(office->year, office->month, office->day), std::tuple(2001, 1, 5));
  EXPECT_EQ(std::tie(office->hour, office->minute, office->second), std::tuple(9, 5, 7));
  // 10 minutes and 5 seconds: 10 * 60 + 5.
  EXPECT_EQ(office->lengthSeconds, 605);
  // Blanks leading the name, a cut name, the hours of a long call.
  const auto blanks = read("  Two blanks", "12-31-2000", "23:59:50", "1OO:OO:O1");
  ASSERT_TRUE(blanks);
  EXPECT_EQ(blanks->name, "  Two blanks");
  EXPECT_EQ(blanks->hour, 23);
  // 100 * 3600 + 1. Three digits of hours make the line one column longer, so the length has no
  // fixed width.
  EXPECT_EQ(blanks->lengthSeconds, 360001);
  const auto cut = read(std::string(40, 'x'), "07-04-1993", "00:00:00", "OO:OO:OO");
  ASSERT_TRUE(cut);
  // The cut mark is not read as part of the name.
  EXPECT_EQ(cut->name, std::string(36, 'x'));
  EXPECT_EQ(cut->hour, 0);

  // The bad lines are made from this one by column: the month starts at index 42, the hour at 57
  // and the length at 71.
  const std::string good =
      Lines(LogRecord("Ann", "01-05-2001", "09:05:07", "OO:OO:O5", none)).at(0);
  const std::vector<std::string> notRecords = {
      "",
      "   A note line that is long enough to reach the columns of a record line at all",
      LogHeader().substr(0, 78),
      good.substr(0, 70),                            // no length
      good.substr(0, 42) + "Foo" + good.substr(45),  // no month
      good.substr(0, 57) + "13" + good.substr(59),   // no such hour
      good.substr(0, 65) + "xm" + good.substr(67),   // neither am nor pm
      good + "x",                                    // more after the length
  };
  for (const std::string& line : notRecords) EXPECT_FALSE(ReadLogRecord(line)) << line;
}

}  // namespace
}  // namespace tavlik
