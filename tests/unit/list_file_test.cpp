/*
 * Checks the phone list's text format in both directions: ParseListFile turns bytes into entries
 * and an End value, FormatListFile turns entries into bytes. An entry is three lines: a name in 36
 * columns followed by its call count, then a note and a number of 60 columns each. Pad and
 * EntryLines build such bytes independently of the writer, and other tests send entries through
 * both functions. The last tests feed the reader from a ByteSource, where neither the size of the
 * pieces nor the length of the input may change the result.
 */
#include "phonelist/list_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/text_rules.h"

namespace tavlik {
namespace {

using End = ListFileContents::End;

// Cuts as well as pads: resize drops whatever lies beyond width.
std::string Pad(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// One entry as the program writes it, its name line's count text given.
std::string EntryLines(const std::string& name, const std::string& countText,
                       const std::string& note = "note",
                       const std::string& number = "555") {
  // The count text brings its own sign column, as " 1" or "-3" does. With two characters of count
  // the lines take 40 + 62 + 62 = 164 bytes.
  return Pad(name, 36) + countText + "\r\n" + Pad(note, 60) + "\r\n" + Pad(number, 60) +
         "\r\n";
}

// No blank follows the colon, because the count text starts with a blank or a minus sign: 7 shows
// as "Calls: 7", -2.5 as "Calls:-2.5".
const char* const kBar = " \xB3 Calls:";

// One count text gives two results. The calls are a whole number of at most 32767, with halves
// going to the even neighbour: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2. The shown text keeps the
// fraction but is written afresh, so 007 becomes " 7", 1.5E2 becomes " 150" and -0 loses its sign.
// Text without a number counts as 0.
TEST(ListFile, NameLineGivesNameCallsAndCountText) {
  const struct {
    std::string nameLine;
    std::string name;
    int calls;
    std::string shown;  // the display line's count text
  } cases[] = {
      {Pad("Office", 36) + " 7", "Office", 7, " 7"},
      {std::string(36, 'N') + " 12", std::string(36, 'N'), 12, " 12"},
      {"Short name   ", "Short name", 0, " 0"},
      {Pad("Big", 36) + " 40000", "Big", 32767, " 32767"},
      {Pad("Half", 36) + " 2.5", "Half", 2, " 2.5"},
      {Pad("Half up", 36) + "3.5", "Half up", 4, " 3.5"},
      {Pad("Minus half", 36) + "-2.5", "Minus half", -2, "-2.5"},
      {Pad("Zeros", 36) + "007", "Zeros", 7, " 7"},
      {Pad("Blanks", 36) + "    12 calls", "Blanks", 12, " 12"},
      {Pad("Sign", 36) + "+5", "Sign", 5, " 5"},
      {Pad("Exponent", 36) + " 1.5E2", "Exponent", 150, " 150"},
      {Pad("Words", 36) + "many", "Words", 0, " 0"},
      {Pad("Minus zero", 36) + "-0", "Minus zero", 0, " 0"},
      {Pad("Lowest", 36) + "-32768", "Lowest", -32768, "-32768"},
      {Pad("Huge", 36) + "1E999", "Huge", 32767, " 32767"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nameLine);
    const ListFileContents read =
        ParseListFile(c.nameLine + "\r\nthe note\r\n555-1234  \r\n");
    ASSERT_EQ(read.end, End::Complete);
    ASSERT_EQ(read.entries.size(), 1u);
    const PhoneEntry& e = read.entries[0];
    EXPECT_EQ(e.name, c.name);
    EXPECT_EQ(e.calls, c.calls);
    EXPECT_EQ(e.number, "555-1234");
    EXPECT_EQ(e.displayLine, Pad("the note", 60) + kBar + c.shown);
  }
}

// Complete means that the bytes stopped between entries, InsideFirst that no entry was finished,
// InsideLater that at least one was; finished entries are kept. A count below -32768 ends the
// reading as if the entry were cut short, even with all three lines present, whereas a count that
// is too high is held at 32767.
TEST(ListFile, WhereTheFileEnds) {
  const std::string one = EntryLines("One", " 1");
  const std::string two = EntryLines("Two", " 2");
  // A lone CR LF after a whole entry is taken as the next entry's name line, so that file ends
  // inside an entry. The last number line needs no line end.
  const struct {
    const char* what;
    std::string bytes;
    std::size_t entries;
    End end;
  } cases[] = {
      {"empty file", "", 0, End::Complete},
      {"two whole entries", one + two, 2, End::Complete},
      {"last line without CR LF", one + two.substr(0, two.size() - 2), 2, End::Complete},
      {"LF-only lines", "One\n\n555\nTwo\nnote\n556\n", 2, End::Complete},
      {"Ctrl-Z where a name line begins", one + "\x1A" + "junk\r\nmore\r\n", 1,
       End::Complete},
      {"Ctrl-Z at the very start", "\x1A" + one, 0, End::Complete},
      {"only a name line", "One 1\r\n", 0, End::InsideFirst},
      {"name and note lines", "One 1\r\nnote\r\n", 0, End::InsideFirst},
      {"ends inside the second entry", one + "Two 2\r\nnote\r\n", 1, End::InsideLater},
      {"an empty line at the very end", one + "\r\n", 1, End::InsideLater},
      {"count below -32768 in entry 1", EntryLines("Low", "-32769"), 0, End::InsideFirst},
      {"count below -32768 later", one + EntryLines("Low", "-1E9"), 1, End::InsideLater},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ListFileContents read = ParseListFile(c.bytes);
    EXPECT_EQ(read.entries.size(), c.entries);
    EXPECT_EQ(read.end, c.end);
  }
}

TEST(ListFile, CtrlZInsideAnEntryIsText) {
  const ListFileContents read = ParseListFile(
      "One 1\r\n\x1A"
      "note\r\n555\r\n");
  ASSERT_EQ(read.end, End::Complete);
  ASSERT_EQ(read.entries.size(), 1u);
  EXPECT_EQ(read.entries[0].note,
            "\x1A"
            "note");
}

TEST(ListFile, ReadsAtMost300Entries) {
  std::string first300;
  for (int i = 1; i <= 300; ++i)
    first300 += EntryLines("Entry " + std::to_string(i), " 0");
  // Whatever follows entry 300 is not looked at, not even a broken entry.
  const ListFileContents read =
      ParseListFile(first300 + EntryLines("Entry 301", " 0") + "Broken\r\n");
  // Reading on to the lone name line "Broken" would have ended inside an entry.
  EXPECT_EQ(read.end, End::Complete);
  ASSERT_EQ(read.entries.size(), 300u);
  EXPECT_EQ(read.entries.back().name, "Entry 300");
  EXPECT_EQ(FormatListFile(read.entries), first300);
}

TEST(ListFile, LongLinesAreCutToWhatTheirFieldsHoldAndBinaryBytesKept) {
  // 254 byte values in rising order. The 36 name bytes are 0 to 37 without 10 and 13, so Ctrl-Z
  // (26) lies inside the name and not at its start, where it would end the list.
  std::string binary;
  for (int i = 0; i < 256; ++i) {
    if (i != '\r' && i != '\n') binary += static_cast<char>(i);
  }
  const std::string longNote(100000, 'x');
  const ListFileContents read = ParseListFile(binary + "\r\n" + longNote + "\r\n" +
                                              binary + std::string(70, ' ') + "\r\n");
  ASSERT_EQ(read.end, End::Complete);
  ASSERT_EQ(read.entries.size(), 1u);
  const PhoneEntry& e = read.entries[0];
  EXPECT_EQ(e.name, binary.substr(0, 36));
  EXPECT_EQ(e.calls, 0);  // the rest of the name line holds no number
  EXPECT_EQ(e.note, std::string(60, 'x'));
  EXPECT_EQ(e.number, binary.substr(0, 60));
  EXPECT_EQ(e.displayLine.substr(0, 60), std::string(60, 'x'));
}

// Only CR LF or LF ends a line: a CR anywhere else, even at the very end
// of a line that its field cuts, is a character of the line.
TEST(ListFile, ALoneCrIsACharacterOfItsLine) {
  // The last two cases differ by one column. After 60 characters the field is full and the first
  // CR is cut off; after 59 that CR is the 60th character and is kept. The second CR belongs to
  // the line end in both.
  struct Case {
    const char* what;
    std::string bytes;
    std::string note;
    std::string number;
  };
  const std::string name = Pad("One", 36) + " 2";
  const std::vector<Case> cases = {
      {"inside a note", name + "\r\nfirst\rsecond\r\n555\r\n", "first\rsecond", "555"},
      {"lines ended by LF", name + "\nnote\r\n555\r\r\n", "note", "555\r"},
      {"a CR alone at the file's end", name + "\r\nnote\n555\r", "note", "555\r"},
      {"CR LF after a cut line", name + "\r\n" + std::string(60, 'n') + "\r\r\n555",
       std::string(60, 'n'), "555"},
      {"CR after 59 characters", name + "\r\n" + std::string(59, 'n') + "\r\r\n555",
       std::string(59, 'n') + "\r", "555"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ListFileContents read = ParseListFile(c.bytes);
    ASSERT_EQ(read.end, End::Complete);
    ASSERT_EQ(read.entries.size(), 1u);
    EXPECT_EQ(read.entries[0].calls, 2);
    EXPECT_EQ(read.entries[0].note, c.note);
    EXPECT_EQ(read.entries[0].number, c.number);
    // What is written reads back the same.
    EXPECT_EQ(ParseListFile(FormatListFile(read.entries)).entries[0].note, c.note);
  }
}

TEST(ListFile, WritesTheFormatExactly) {
  const std::vector<PhoneEntry> entries = {
      MakeEntry("Office", "Main desk", "555-1234", 12),
      MakeEntry("Negative", "", "1", -3),
  };
  // The minus sign of -3 stands where 12 has its blank. An empty note still gets its line of 60
  // blanks, since the reader knows an entry's lines by their order.
  const std::string expected = Pad("Office", 36) + " 12\r\n" + Pad("Main desk", 60) +
                               "\r\n" + Pad("555-1234", 60) + "\r\n" +
                               Pad("Negative", 36) + "-3\r\n" + std::string(60, ' ') +
                               "\r\n" + Pad("1", 60) + "\r\n";
  EXPECT_EQ(FormatListFile(entries), expected);
}

TEST(ListFile, LongFieldsAreCutToTheirWidths) {
  // The fields are set directly and not through MakeEntry, so the cutting seen here is the
  // writer's own.
  PhoneEntry e;
  e.name = std::string(40, 'n');
  e.note = std::string(70, 'o');
  e.number = std::string(65, '5');
  e.calls = 1;
  EXPECT_EQ(FormatListFile({e}), std::string(36, 'n') + " 1\r\n" + std::string(60, 'o') +
                                     "\r\n" + std::string(60, '5') + "\r\n");

  const ListFileContents read =
      ParseListFile("n\r\n" + std::string(70, 'o') + "\r\n5\r\n");
  ASSERT_EQ(read.entries.size(), 1u);
  EXPECT_EQ(read.entries[0].displayLine, std::string(60, 'o') + kBar + " 0");
  EXPECT_EQ(FormatListFile(read.entries), Pad("n", 36) + " 0\r\n" + std::string(60, 'o') +
                                              "\r\n" + Pad("5", 60) + "\r\n");
}

// Texts are written without quoting or escaping, so quotes, commas and leading blanks come back as
// they were. Trailing blanks could not be told from the padding, which is why no text here ends in
// one.
TEST(ListFile, TextsRoundTripUnchanged) {
  const std::vector<PhoneEntry> written = {
      MakeEntry("Smith, \"Bob\"", "  two leading blanks, a comma", "  (555) 123-4567", 3),
      MakeEntry("  Indented", "\"quoted note\"", "9~555,12", 32767),
      MakeEntry("Zero", "\xB3 CP437 \xCD\xDB", "0", 0),
  };
  const ListFileContents read = ParseListFile(FormatListFile(written));
  ASSERT_EQ(read.end, End::Complete);
  ASSERT_EQ(read.entries.size(), written.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    SCOPED_TRACE(written[i].name);
    EXPECT_EQ(read.entries[i].name, written[i].name);
    EXPECT_EQ(read.entries[i].note, written[i].note);
    EXPECT_EQ(read.entries[i].number, written[i].number);
    EXPECT_EQ(read.entries[i].calls, written[i].calls);
    EXPECT_EQ(read.entries[i].displayLine, written[i].displayLine);
  }
}

// Written as it stands, the second name would end the list after "First". It comes back with a
// blank in front instead, and "Last" is still read.
TEST(ListFile, NameBeginningWithCtrlZDoesNotEndTheList) {
  const std::vector<PhoneEntry> written = {MakeEntry("First", "", "1"),
                                           MakeEntry("\x1A"
                                                     "Arrow",
                                                     "", "2"),
                                           MakeEntry("Last", "", "3")};
  const ListFileContents read = ParseListFile(FormatListFile(written));
  EXPECT_EQ(read.end, End::Complete);
  ASSERT_EQ(read.entries.size(), 3u);
  EXPECT_EQ(read.entries[1].name,
            " \x1A"
            "Arrow");
  EXPECT_EQ(read.entries[2].name, "Last");
}

TEST(ListFile, EntriesAndTheirDisplayLines) {
  const PhoneEntry e = MakeEntry("Office   ", "Desk", "555-1234   ", 12);
  EXPECT_EQ(e.name, "Office");
  EXPECT_EQ(e.number, "555-1234");
  EXPECT_EQ(e.calls, 12);
  EXPECT_EQ(e.displayLine, Pad("Desk", 60) + " \xB3 Calls: 12");

  EXPECT_EQ(SignedNumberText(0), " 0");
  EXPECT_EQ(SignedNumberText(32767), " 32767");
  EXPECT_EQ(SignedNumberText(-1), "-1");

  const PhoneEntry sample = SampleEntry();
  EXPECT_FALSE(sample.name.empty());
  EXPECT_FALSE(sample.number.empty());
  EXPECT_LE(sample.note.size(), 60u);
  EXPECT_EQ(sample.calls, 0);
  EXPECT_EQ(sample.displayLine, Pad(sample.note, 60) + " \xB3 Calls: 0");
}

}  // namespace
}  // namespace tavlik

namespace tavlik {
namespace {

// The bytes handed out a few at a time, as a file is read in pieces.
ByteSource InPieces(const std::string& bytes, std::size_t piece) {
  // The position is shared, so copies of the function go on from the same place, and the lambda
  // can move it although its own captures are constant.
  auto at = std::make_shared<std::size_t>(0);
  return [bytes, piece, at](char* buffer, std::size_t size) {
    // The least of the piece size, the room in the buffer and the bytes left. Once nothing is left
    // this is 0, which tells the reader that the input is over.
    const std::size_t n = std::min({piece, size, bytes.size() - *at});
    std::copy_n(bytes.data() + *at, n, buffer);
    *at += n;
    return n;
  };
}

TEST(ListFile, ReadInPiecesGivesWhatReadWholeGives) {
  const std::string bytes = Pad("Office", 36) + " 12\r\n" + Pad("Main desk", 60) +
                            "\r\n555-1234\r\nLF only 3\nnote\n555\rCR inside\r\r\r\n" +
                            "Last\r\nnote\r\n999";
  const ListFileContents whole = ParseListFile(bytes);
  ASSERT_EQ(whole.entries.size(), 3u);
  // Of the three CRs before the LF, two belong to the number and the third to the line end.
  EXPECT_EQ(whole.entries[1].number, "555\rCR inside\r\r");
  // Pieces of 1 part each CR from its LF, so the reader cannot judge a CR before it has the next
  // byte. 65536 is more than the whole text.
  for (const std::size_t piece : {1u, 2u, 7u, 65536u}) {
    SCOPED_TRACE(piece);
    const ListFileContents read = ParseListFile(InPieces(bytes, piece));
    EXPECT_EQ(read.end, whole.end);
    EXPECT_EQ(FormatListFile(read.entries), FormatListFile(whole.entries));
  }
}

// An overlong line is skipped while it is read: the reader asks for the
// whole of it but holds only what the field keeps, and stops reading after
// the 300th entry.
TEST(ListFile, AnOverlongLineAndAnEndlessFileAreReadOnlyAsFarAsNeeded) {
  // The source makes its bytes on demand and counts them here, so the line of 52,428,800 bytes is
  // not held in memory by the test either.
  std::size_t handedOut = 0;
  const std::size_t lineLength = 50u << 20;
  const ByteSource oneLongLine = [&](char* buffer, std::size_t size) {
    const std::string_view tail = "\r\nnote\r\n555\r\n";
    if (handedOut >= lineLength + tail.size()) return std::size_t{0};
    std::size_t n = 0;
    for (; n < size && handedOut < lineLength + tail.size(); ++n, ++handedOut) {
      buffer[n] = handedOut < lineLength ? 'n' : tail[handedOut - lineLength];
    }
    return n;
  };
  const ListFileContents read = ParseListFile(oneLongLine);
  ASSERT_EQ(read.end, End::Complete);
  ASSERT_EQ(read.entries.size(), 1u);
  EXPECT_EQ(read.entries[0].name, std::string(36, 'n'));
  EXPECT_EQ(read.entries[0].number, "555");

  const std::string entry = EntryLines("Again", " 1");
  std::size_t given = 0;
  // This source never returns 0, so the reader must stop by itself. Each call starts again at the
  // head of an entry, so the buffer needs room for all 164 bytes if the entries are to join up.
  const ByteSource endless = [&](char* buffer, std::size_t size) {
    const std::size_t n = std::min(size, entry.size());
    std::copy_n(entry.data(), n, buffer);
    given += n;
    return n;
  };
  const ListFileContents first300 = ParseListFile(endless);
  EXPECT_EQ(first300.entries.size(), 300u);
  // 300 entries are 49,200 bytes and the bound is 49,528. At 164 bytes a call, the reader may
  // fetch one entry too many but not two.
  EXPECT_LT(given, 302 * entry.size()) << "read on past the 300th entry";
}

}  // namespace
}  // namespace tavlik
