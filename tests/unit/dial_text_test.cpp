/*
 * Checks the path from a stored phone number and the modem settings to the text a modem is sent. A
 * number has its macros expanded or an ignored sequence cut, then becomes single characters with a
 * wait in seconds. The settings become command lines that are sent before a dial, each with a wait
 * and a part. Most tests run a table of cases in a loop and name the case in the failure output.
 * Two further tests cover comparing numbers and accepting a typed one.
 */
#include "dialing/dial_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "dialing/settings_file.h"

namespace tavlik {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PreparationCommand and outside the unnamed one. The last character is cut unseen and shown as
// \r, which is right only for lines that end in a carriage return.
void PrintTo(const PreparationCommand& command, std::ostream* out) {
  *out << "{\"" << command.line.substr(0, command.line.size() - 1) << "\\r\", "
       << command.waitSeconds << " s, part " << static_cast<int>(command.part) << "}";
}

namespace {

// Builds a table from the letters a case names; the others keep an empty text. A letter's index is
// its distance from 'A', so 'J' goes to 9. Nothing checks the range, and a letter given twice
// keeps its last text.
MacroTable Macros(std::initializer_list<std::pair<char, std::string>> set) {
  MacroTable table;
  for (const auto& [letter, text] : set)
    table[static_cast<std::size_t>(letter - 'A')] = text;
  return table;
}

// The size check is an EXPECT because an ASSERT returns void and cannot be used in a function that
// returns a string.
std::string Joined(const DialCharacters& dial) {
  std::string joined;
  for (const std::string& piece : dial.pieces) {
    EXPECT_EQ(piece.size(), 1u);  // one character per send
    joined += piece;
  }
  return joined;
}

// Replacement goes on inside replaced text: with A as "9~" and B as "1A", "B555" becomes "1A555"
// and then "19~555". A cycle matters only when the number reaches it, so "C" expands although A
// and B name each other.
TEST(ExpandMacros, ReplacesLettersUntilNoneIsLeft) {
  const struct {
    const char* what;
    MacroTable macros;
    const char* number;
    const char* expanded;
  } cases[] = {
      {"a macro naming another", Macros({{'A', "9~"}, {'B', "1A"}}), "B555", "19~555"},
      {"every occurrence", Macros({{'A', "1"}, {'B', "A-2"}}), "BB", "1-21-2"},
      {"an empty macro drops its letter", Macros({{'C', "7"}}), "A5C", "57"},
      {"small letters are not macros", Macros({{'A', "9"}}), "a5A", "a59"},
      {"T and letters after J stay", Macros({{'A', "9"}}), "TKZ", "TKZ"},
      {"the tenth letter", Macros({{'J', "(555) 0"}}), "J-1", "(555) 0-1"},
      {"nothing to expand", MacroTable{}, "555-1234", "555-1234"},
      {"an unused cycle does no harm", Macros({{'A', "B"}, {'B', "A"}, {'C', "3"}}), "C",
       "3"},
      {"a shared macro is expanded each time",
       Macros({{'A', "BB"}, {'B', "CC"}, {'C', "1"}}), "AA", "11111111"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<std::string> expanded = ExpandMacros(c.number, c.macros);
    // Stops the test before an empty optional is dereferenced below.
    ASSERT_TRUE(expanded);
    EXPECT_EQ(*expanded, c.expanded);
  }
}

TEST(ExpandMacros, RefusesWhatCouldNeverEnd) {
  MacroTable chain;  // A holds 70 B, B holds 70 C, ...: 70 to the 9th digits
  for (char letter = 'A'; letter < 'J'; ++letter) {
    chain[static_cast<std::size_t>(letter - 'A')] =
        std::string(70, static_cast<char>(letter + 1));
  }
  chain[9] = "1";
  const struct {
    const char* what;
    MacroTable macros;
    const char* number;
  } cases[] = {
      {"two macros holding each other", Macros({{'A', "B"}, {'B', "A"}}), "1A"},
      {"a macro holding its own letter", Macros({{'D', "5D"}}), "D"},
      {"a cycle reached through another macro",
       Macros({{'A', "C"}, {'C', "1E"}, {'E', "C"}}), "A"},
      {"growth beyond any modem", chain, "A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(ExpandMacros(c.number, c.macros));
  }
  // Long but finite expansions stay allowed.
  const MacroTable wide =
      Macros({{'A', std::string(70, 'B')}, {'B', std::string(40, '9')}});
  // 70 letters B of 40 digits each make 2800 characters, so a limit on growth has to lie at or
  // above that.
  const std::optional<std::string> big = ExpandMacros("A", wide);
  ASSERT_TRUE(big);
  EXPECT_EQ(*big, std::string(2800, '9'));
}

// The sequence is matched against the number as written, hyphens and brackets included: cutting
// "999" from "(999)555-12" leaves the empty brackets. An empty sequence, or one longer than the
// number, changes nothing.
TEST(RemoveIgnored, CutsEveryOccurrenceAsStored) {
  const struct {
    const char* number;
    const char* ignore;
    const char* left;
  } cases[] = {
      {"1-999-555-12~~42", "1-999-", "555-12~~42"},
      {"(999)555-12", "999", "()555-12"},
      {"555-1234", "", "555-1234"},
      {"9-9-9-1", "9-", "1"},
      {"11-1-2", "1-", "12"},  // a join that forms the sequence again is cut too
      {"1-999-", "1-999-", ""},
      {"555", "5555", "555"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(RemoveIgnored(c.number, c.ignore), c.left);
  }
}

// Hyphens, brackets and blanks are dropped, and each "~" is sent as a comma. The expected waits
// are 3 s for mode "T" and 10 s for "P", plus the pause for each comma: 3 + 2 * 2 = 7 for
// "555-12~~42", and 10 + 5 = 15 for "9~5".
TEST(BuildDialCharacters, SendsDialableCharactersAndComputesTheWait) {
  const struct {
    const char* number;
    const char* mode;
    int pause;
    const char* sent;
    int wait;
  } cases[] = {
      {"555-12~~42", "T", 2, "55512,,42", 7}, {"(999)555-12", "T", 2, "99955512", 3},
      {"555 1234", "P", 2, "5551234", 10},    {"9~5", "P", 5, "9,5", 15},
      {"#*T12", "T", 2, "#*T12", 3},          {"", "T", 2, "", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    const DialCharacters dial = BuildDialCharacters(c.number, c.mode, c.pause);
    EXPECT_EQ(Joined(dial), c.sent);
    EXPECT_EQ(dial.waitSeconds, c.wait);
  }
}

// The cut has to come first, since "1-999-" contains hyphens that BuildDialCharacters drops. The
// test itself puts "ATDT" in front.
TEST(DialText, TheDialExampleEndToEnd) {
  const std::string number = RemoveIgnored("1-999-555-12~~42", "1-999-");
  const DialCharacters dial = BuildDialCharacters(number, "T", 2);
  EXPECT_EQ("ATDT" + Joined(dial), "ATDT55512,,42");
  EXPECT_EQ(dial.waitSeconds, 7);
}

TEST(ModemCommandSplits, HangUpAndInitialization) {
  using Lines = std::vector<std::string>;
  // "^M" here is a caret and a letter M. It splits only when text follows it, so "ATH0^M" stays
  // whole. A "~" turns into a comma in the last part alone.
  const struct {
    const char* command;
    Lines lines;
  } hangUps[] = {
      {"ATH0^MATZ", {"ATH0", "ATZ"}},
      {"ATH0^M", {"ATH0^M"}},
      {"AT~H^MATH0", {"AT~H", "ATH0"}},
      {"ATH0~", {"ATH0,"}},
      {"ATH0", {"ATH0"}},
      {"A~^MB~^MC~", {"A~", "B~", "C,"}},
  };
  for (const auto& c : hangUps) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(HangUpLines(c.command), c.lines);
  }
  // Unlike in a hang-up command, "~" becomes a comma in every part, and blanks after a separator
  // are dropped. A separator that opens a part stays in it: "ATZ^M^MAT M1" gives "ATZ" and "^MAT
  // M1".
  const struct {
    const char* init;
    Lines lines;
  } inits[] = {
      {"AT S7=45 M1 X4 V1 Q0 L3", {"AT S7=45 M1 X4 V1 Q0 L3"}},
      {"^MATZ", {"^MATZ"}},
      {"A^MTZ", {"A^MTZ"}},  // a separator at character 2 does not split
      {"ATZ^M^MAT M1", {"ATZ", "^MAT M1"}},
      {"ATZ^M   AT M1^MATX4", {"ATZ", "AT M1", "ATX4"}},
      {"AT~Z^MAT~M1", {"AT,Z", "AT,M1"}},
  };
  for (const auto& c : inits) {
    SCOPED_TRACE(c.init);
    EXPECT_EQ(InitLines(c.init), c.lines);
  }
}

// The lines a modem gets before every dial with the configure screen's
// defaults: the one place that states them.
TEST(PreparationCommands, TheDefaultsSendTheDocumentedLines) {
  Settings settings;
  GiveDefaults(settings);
  // The whole list is compared, so a command that is added, dropped or moved fails here.
  EXPECT_EQ(PreparationCommands(settings),
            (std::vector<PreparationCommand>{
                {"ATH0\r", 1, PreparationPart::kHangUp},
                {"AT S8=2\r", 1, PreparationPart::kSetUp},
                {"AT S7=45 M1 X4 V1 Q0 L3\r", 2, PreparationPart::kInit},
            }));
}

// The hang-up command first, the initialization string last, each in its
// lines with their waits, and the pause register between them. The other
// set-up commands are stated by the defaults' test alone.
TEST(PreparationCommands, CommandsInPartsAndTheLastWaitBySpeed) {
  using enum PreparationPart;
  // At 300 and 1200 baud the last command waits 2 s, at 2400 and 9600 it waits 1 s. The blank in
  // the pause " 5" does not reach the S8 line.
  const struct {
    const char* what;
    const char *baud, *pause, *init, *hangUp;
    std::vector<PreparationCommand> hangUpAndInit;
    const char* pauseLine;
  } cases[] = {
      {"a fast line waits one second after the last",
       "2400",
       " 5",
       "ATZ",
       "ATH0",
       {{"ATH0\r", 1, kHangUp}, {"ATZ\r", 1, kInit}},
       "AT S8=5\r"},
      {"300 is slow too",
       "300",
       "2",
       "ATZ",
       "ATH0",
       {{"ATH0\r", 1, kHangUp}, {"ATZ\r", 2, kInit}},
       "AT S8=2\r"},
      {"commands in parts, a pause only in the last part of the hang-up",
       "9600",
       "3",
       "ATZ^M  AT M1~",
       "AT~H^MATH0~",
       {{"AT~H\r", 1, kHangUp},
        {"ATH0,\r", 1, kHangUp},
        {"ATZ\r", 1, kInit},
        {"AT M1,\r", 1, kInit}},
       "AT S8=3\r"},
      {"separators that do not split",
       "1200",
       "2",
       "^MATZ",
       "ATH0^M",
       {{"ATH0^M\r", 1, kHangUp}, {"^MATZ\r", 2, kInit}},
       "AT S8=2\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Settings settings;
    // Defaults go in first, so that the four fields set below are all that differs from them.
    GiveDefaults(settings);
    settings.baudRate = c.baud;
    settings.pauseSeconds = c.pause;
    settings.initString = c.init;
    settings.hangUpCommand = c.hangUp;
    const std::vector<PreparationCommand> commands = PreparationCommands(settings);
    std::vector<PreparationCommand> hangUpAndInit;
    std::vector<std::string> setUp;
    // Separates the set-up lines from the rest. The comparison of neighbouring parts is what
    // proves that they stood between hang-up and initialization, because the split lists no longer
    // show it.
    for (std::size_t i = 0; i < commands.size(); ++i) {
      if (i > 0) {
        EXPECT_LE(commands[i - 1].part, commands[i].part) << "in part order";
      }
      if (commands[i].part == kSetUp) {
        EXPECT_EQ(commands[i].waitSeconds, 1);
        setUp.push_back(commands[i].line);
      } else {
        hangUpAndInit.push_back(commands[i]);
      }
    }
    EXPECT_EQ(hangUpAndInit, c.hangUpAndInit);
    EXPECT_NE(std::find(setUp.begin(), setUp.end(), c.pauseLine), setUp.end());
  }
}

// A "+" stands for the text given as plus: with "011", "+44 20 7946" equals "0114420 7946". A
// shared ending is not enough, and "+12015550123" differs from "12015550123" because the first
// dials "00" as well.
TEST(SameDialledNumber, TheWholeNumberOnceThePlusAndWhatADialPassesOverAreAside) {
  const struct {
    const char* a;
    const char* b;
    const char* plus;
    bool same;
  } cases[] = {
      {"555-0101", "5550101", "00", true},
      {"(555) 010-1", "5550101", "00", true},
      {"+1-201-555-0123", "001 201 555 0123", "00", true},
      {"+1 201 555 0123", "0012015550123", "00", true},
      {"+44 20 7946", "0114420 7946", "011", true},
      {"(+44) 20 7946", "004420 7946", "00", true},
      {"555-0101~12", "5550101~12", "00", true},
      // A near number is another number.
      {"0019005550101", "555-0101", "00", false},
      {"*21*5550101#", "555-0101", "00", false},
      {"1-201-555-0123", "0012015550123", "00", false},
      {"5550101~12", "555-0101", "00", false},
      {"A5550101", "5550101", "00", false},  // a macro dials more
      {"555.0101", "5550101", "00", false},  // "." is sent as it stands
      {"+12015550123", "12015550123", "00", false},
  };
  for (const auto& c : cases) {
    // Asked both ways round, as the answer must not depend on which number comes first.
    EXPECT_EQ(SameDialledNumber(c.a, c.b, c.plus), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(SameDialledNumber(c.b, c.a, c.plus), c.same) << c.b << " / " << c.a;
  }
}

// Stricter than BuildDialCharacters, which sends "#*T12" unchanged. A pause is accepted as "~" but
// not as a comma, and an empty number passes.
TEST(ManualNumberAcceptable, OnlyDialableCharacters) {
  for (const char* good : {"", "555-1234", "(555) 12~~3", "0123456789"}) {
    EXPECT_TRUE(ManualNumberAcceptable(good)) << good;
  }
  for (const char* bad : {"*", "#1", "9T5", "A", "5,5", "5.5", "\x1A"}) {
    EXPECT_FALSE(ManualNumberAcceptable(bad)) << bad;
  }
}

}  // namespace
}  // namespace tavlik
