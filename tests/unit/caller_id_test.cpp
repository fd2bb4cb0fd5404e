// Caller ID: the modem's lines, the caller's entry, and the call that rings.
#include "calls/caller_id.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavlik::callerid {
namespace {

using namespace std::chrono_literals;
using Kind = ModemLine::Kind;

// The splitter holds an unfinished line from one Feed to the next. CR and LF each end a line and
// empty lines are not given, so CR LF yields one line and not two. "NMBR=55" waits for "51234" and
// comes out joined, while "NAME" stays held until "=Jo\n" completes it.
TEST(CallerIdLines, SplitAtCrAndLfKeepingPartsAcrossFeeds) {
  LineSplitter splitter;
  EXPECT_TRUE(splitter.Feed("\r\nNMBR=55").empty());
  const auto lines = splitter.Feed("51234\r\n\r\nRING\r\nNAME");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "NMBR=5551234");
  EXPECT_EQ(lines[1].text, "RING");
  EXPECT_EQ(splitter.Feed("=Jo\n").at(0).text, "NAME=Jo");
}

// Memory and output stay bounded when no line end comes. The first feed of 1000 characters gives
// one line cut to kLineLimit with overlong set, and what follows is dropped without another result
// until a line end arrives.
TEST(CallerIdLines, AFloodWithoutLineEndsIsGivenOnceAsOverlongAndDropped) {
  LineSplitter splitter;
  const auto first = splitter.Feed(std::string(1000, 'x'));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_TRUE(first[0].overlong);
  EXPECT_EQ(first[0].text.size(), kLineLimit);
  EXPECT_EQ(ParseLine(first[0]).kind, Kind::Garbage);
  for (int i = 0; i < 1000; ++i) {
    EXPECT_TRUE(splitter.Feed(std::string(1000, 'x')).empty());
  }
  // The leading CR only closes the dropped flood and gives nothing of its own. Without it "RING"
  // would be swallowed as more of the same line.
  const auto lines = splitter.Feed("\rRING\r");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "RING");
  EXPECT_FALSE(lines[0].overlong);
}

// Blanks around the line, the tag and the value are trimmed, and <NONE> reads as an empty value. A
// tag must match whole, so "NAMEX=1" is Other, and Other keeps no value. One control byte, such as
// 0x1B, 0x07 or 0x7F, turns the whole line into Garbage with an empty value, whereas 0xDC passes
// unchanged.
TEST(CallerIdLines, EachLineIsReadAsWhatItSays) {
  struct Case {
    std::string text;
    Kind kind;
    std::string value;
  };
  const std::vector<Case> cases = {
      {"RING", Kind::Ring, ""},
      {" RING ", Kind::Ring, ""},
      {"OK", Kind::Ok, ""},
      {"ERROR", Kind::Error, ""},
      {"DATE=1221", Kind::Date, "1221"},
      {"TIME=0353", Kind::Time, "0353"},
      {"NAME=Modem A", Kind::Name, "Modem A"},
      {"NAME = Ann Lee ", Kind::Name, "Ann Lee"},
      {"NMBR=(555) 000-1234", Kind::Number, "(555) 000-1234"},
      {"NMBR=<NONE>", Kind::Number, ""},
      {"NDID=5551234", Kind::Called, "5551234"},
      {"ANID=<NONE>", Kind::Other, ""},
      {"AT+VCID=1", Kind::Other, ""},
      {"NO CARRIER", Kind::Other, ""},
      {"NAMEX=1", Kind::Other, ""},
      {"NAME=\x1b[2J", Kind::Garbage, ""},
      {"RI\x07NG", Kind::Garbage, ""},
      {"NAME=M\xDCLLER", Kind::Name, "M\xDCLLER"},  // 8-bit: text of the code page
      {"NAME=\x7f", Kind::Garbage, ""},
  };
  for (const Case& c : cases) {
    // The second member is the overlong flag. It stays false here, so a Garbage result comes from
    // the text alone.
    const ModemLine line = ParseLine({c.text, false});
    EXPECT_EQ(line.kind, c.kind) << c.text;
    EXPECT_EQ(line.value, c.value) << c.text;
  }
}

// MatchNumber gives the place in the list counted from 1, and 0 for no match. Punctuation is
// ignored on both sides, and an entry without digits does not match a caller without digits.
TEST(CallerIdMatch, DigitsOnlyAndTheLastSevenWhenBothHaveSeven) {
  const std::vector<std::string> numbers = {
      "1-800-555-0199",  // 1
      "555-1234",        // 2
      "(212) 555-1234",  // 3
      "911",             // 4
      "",                // 5
  };
  struct Case {
    std::string caller;
    int entry;
  };
  // An exact match is sought through the whole list before a last-seven match counts. 2125551234
  // ends like entry 2 but equals entry 3, so 3 wins. "+44 555 1234" equals nothing, and its last
  // seven, 5551234, fit entries 2 and 3, so the earlier one is given.
  const std::vector<Case> cases = {
      {"18005550199", 1},   // the same digits
      {"2125551234", 3},    // exact beats an earlier last-seven match
      {"5551234", 2},       // exact
      {"+44 555 1234", 2},  // last seven, first in list order
      {"4155550199", 1},    // last seven of a longer number
      {"911", 4},           // short numbers only match whole
      {"1911", 0},          // fewer than seven: no tail match
      {"5550000", 0},       // no match
      {"", 0},              // no number
      {"P", 0},             // private: no digits
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchNumber(numbers, c.caller), c.entry) << c.caller;
}

Caller Who(std::string name, std::string number) {
  Caller caller;
  caller.name = std::move(name);
  caller.number = std::move(number);
  return caller;
}

// The shown text puts the number after whichever name was found. The logged text adds it only when
// no list entry matched, and stays empty for a caller of whom nothing is known.
TEST(CallerIdText, WhoCallsFromEntryThenNameThenNumber) {
  struct Case {
    Caller caller;
    std::string entry;
    std::string shown;
    std::string logged;
  };
  // The cuts follow from fixed widths. On screen 15 characters of "Incoming call: ", 55 of name, 2
  // blanks and 7 digits make 79. In the log 27 + 2 + 7 and 23 + 2 + 11 both make 36, so a longer
  // number leaves less of the name.
  const std::vector<Case> cases = {
      {Who("Modem A", "555-0001"), "Aunt Mary", "Incoming call: Aunt Mary  555-0001",
       "Aunt Mary"},
      {Who("Modem A", "5550001"), "", "Incoming call: Modem A  5550001",
       "Modem A  5550001"},
      {Who("Modem A", ""), "", "Incoming call: Modem A", "Modem A"},
      {Who("", "5550001"), "", "Incoming call: 5550001  5550001", "5550001"},
      {Who("", ""), "", "Incoming call: unknown caller", ""},
      // Withheld and unavailable numbers, by the modem's letters or words.
      {Who("P", "P"), "", "Incoming call: withheld number", "withheld number"},
      {Who("", "PRIVATE"), "", "Incoming call: withheld number", "withheld number"},
      {Who("Anonymous", ""), "", "Incoming call: withheld number", "withheld number"},
      {Who("O", "O"), "", "Incoming call: number unavailable", "number unavailable"},
      {Who("", "UNAVAILABLE"), "", "Incoming call: number unavailable",
       "number unavailable"},
      {Who("JOHN DOE", "P"), "", "Incoming call: JOHN DOE  withheld number",
       "JOHN DOE  withheld number"},
      // A long name is cut, never the number: row 25 and the log's name
      // column keep it whole.
      {Who(std::string(80, 'M'), "5557777"), "",
       "Incoming call: " + std::string(55, 'M') + "  5557777",
       std::string(27, 'M') + "  5557777"},
      {Who("Maximilian Alexander von Hohenzollern", "+4930123456"), "",
       "Incoming call: Maximilian Alexander von Hohenzollern  +4930123456",
       "Maximilian Alexander vo  +4930123456"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IncomingText(c.caller, c.entry), c.shown)
        << c.caller.name << c.caller.number;
    EXPECT_EQ(LogNameFor(c.caller, c.entry), c.logged)
        << c.caller.name << c.caller.number;
  }
}

ModemLine Field(Kind kind, std::string value) {
  return ModemLine{kind, std::move(value)};
}
const ModemLine kRing{Kind::Ring, ""};

// CallState takes the time as an argument, so the test moves through a call without waiting.
// Fields that come before a ring are held and join the call which that ring opens.
TEST(CallerIdCall, FieldsBeforeTheFirstRingBelongToTheCallAndOnlyItBeeps) {
  CallState state;
  const TimePoint t0{};
  EXPECT_EQ(state.OnLine(Field(Kind::Name, "Modem A"), t0 + 1s), CallState::Event::None);
  state.OnLine(Field(Kind::Number, "5550001"), t0 + 1s);
  EXPECT_EQ(state.OnLine(kRing, t0 + 2s), CallState::Event::NewCall);
  EXPECT_EQ(state.OnLine(kRing, t0 + 7s), CallState::Event::Ring);
  EXPECT_EQ(state.OnLine(kRing, t0 + 12s), CallState::Event::Ring);
  EXPECT_EQ(state.current().name, "Modem A");
  EXPECT_EQ(state.current().number, "5550001");

  // Shown until 10 s after the last ring; timed within 60 s of it.
  EXPECT_TRUE(state.Showing(t0 + 21s));
  // The last ring was at 12 s, so the showing ends at 22 s and 1000 ms remain at 21 s. The limit
  // itself is already outside: at 22 s there is no time left to report.
  EXPECT_EQ(state.ShowLeft(t0 + 21s), std::chrono::milliseconds(1000));
  EXPECT_FALSE(state.Showing(t0 + 22s));
  EXPECT_FALSE(state.ShowLeft(t0 + 22s));
  // Here the limit still counts: 12 + 60 = 72 s offers the call, 73 s does not.
  ASSERT_TRUE(state.Recent(t0 + 72s));
  EXPECT_EQ(state.Recent(t0 + 72s)->number, "5550001");
  EXPECT_FALSE(state.Recent(t0 + 73s));

  // The next call, long after, starts afresh and beeps again.
  EXPECT_EQ(state.OnLine(kRing, t0 + 100s), CallState::Event::NewCall);
  EXPECT_EQ(state.current().number, "");
}

TEST(CallerIdCall, FieldsBetweenRingsUpdateTheRingingCall) {
  CallState state;
  const TimePoint t0{};
  EXPECT_EQ(state.OnLine(kRing, t0), CallState::Event::NewCall);
  EXPECT_EQ(state.current().number, "");
  // A field that comes while the phone rings changes the current call in place, and the ring 6 s
  // after the first is still the same call.
  state.OnLine(Field(Kind::Number, "5551234"), t0 + 2s);
  EXPECT_EQ(state.OnLine(kRing, t0 + 6s), CallState::Event::Ring);
  EXPECT_EQ(state.current().number, "5551234");
}

TEST(CallerIdCall, StaleFieldsAndATakenCallAreNotOfferedAgain) {
  CallState state;
  const TimePoint t0{};
  state.OnLine(Field(Kind::Number, "5550001"), t0);
  EXPECT_EQ(state.OnLine(kRing, t0 + 30s), CallState::Event::NewCall);
  EXPECT_EQ(state.current().number, "");  // the fields were too old for it
  ASSERT_TRUE(state.Recent(t0 + 31s));
  // Only 1 s has passed since the ring, so it is Forget and not the clock that ends both Recent
  // and Showing.
  state.Forget();
  EXPECT_FALSE(state.Recent(t0 + 31s));
  EXPECT_FALSE(state.Showing(t0 + 31s));
}

TEST(CallerIdCall, ACallNotTakenIsMissedOnceAndATakenOneNever) {
  CallState state;
  const TimePoint t0{};
  state.OnLine(Field(Kind::Number, "5550001"), t0);
  ASSERT_EQ(state.OnLine(kRing, t0 + 1s), CallState::Event::NewCall);
  state.Stamp("12-21-2026", "12:00:01");
  // The ring was at 1 s, so 61 s is the last moment at which Recent would still offer the call. It
  // turns missed just past that, which is why MissedLeft gives 1 ms and not 0.
  EXPECT_TRUE(state.TakeMissed(t0 + 61s, false).empty());  // may still be timed
  EXPECT_EQ(state.MissedLeft(t0 + 61s), std::chrono::milliseconds(1));
  const std::vector<Caller> missed = state.TakeMissed(t0 + 62s, false);
  ASSERT_EQ(missed.size(), 1u);
  EXPECT_EQ(missed[0].number, "5550001");
  EXPECT_EQ(missed[0].time, "12:00:01");
  // TakeMissed hands a call over once; asking again later gives nothing, so the caller must keep
  // what it received.
  EXPECT_TRUE(state.TakeMissed(t0 + 100s, false).empty());
  EXPECT_FALSE(state.Recent(t0 + 62s));

  // Timed: never missed.
  state.OnLine(kRing, t0 + 200s);
  state.Forget();
  // Even with true, which also collects calls still within their 60 s, a forgotten call is not
  // reported.
  EXPECT_TRUE(state.TakeMissed(t0 + 300s, true).empty());
  EXPECT_FALSE(state.MissedLeft(t0 + 300s));
}

TEST(CallerIdCall, ACallFollowedByAnotherOrByTheEndIsMissed) {
  CallState state;
  const TimePoint t0{};
  state.OnLine(Field(Kind::Number, "5550001"), t0);
  state.OnLine(kRing, t0 + 1s);
  // This field comes 19 s after the first ring and must not overwrite the first call's number. It
  // waits for the ring at 21 s, which opens a new call because 20 s lie between the rings.
  state.OnLine(Field(Kind::Number, "5550002"), t0 + 20s);
  ASSERT_EQ(state.OnLine(kRing, t0 + 21s), CallState::Event::NewCall);
  // The first call is only 21 s old, but the new one has replaced it, so it is due at once instead
  // of after its 60 s.
  EXPECT_EQ(state.MissedLeft(t0 + 22s), std::chrono::milliseconds(0));
  std::vector<Caller> missed = state.TakeMissed(t0 + 22s, false);
  ASSERT_EQ(missed.size(), 1u);
  EXPECT_EQ(missed[0].number, "5550001");
  // The program ends while the second may still be timed.
  missed = state.TakeMissed(t0 + 23s, true);
  ASSERT_EQ(missed.size(), 1u);
  EXPECT_EQ(missed[0].number, "5550002");
}

}  // namespace
}  // namespace tavlik::callerid
