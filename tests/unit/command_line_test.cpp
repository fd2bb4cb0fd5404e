/*
 * Checks how the words of a command line become an Options value or a one-line refusal. Words that
 * belong to no option are joined with blanks and cut by the same rule as ListNameFromTail, so the
 * first test fixes names that the later ones rely on. The last test walks the option table and
 * holds parser, options file and usage text against each row. It takes its sample values from the
 * parser's own refusals, so a new row is covered without a new case here.
 */
#include "program/command_line.h"

#include <gtest/gtest.h>

#include <sstream>

#include "program/option_table.h"
#include "program/options_file.h"

namespace tavlik {
namespace {

// Leading blanks are skipped, the text ends at its first dot, and at most eight characters remain.
// "two words" is cut to "two word" and so becomes "TWO WORD". An empty or blank tail gives the
// default name, but ".lst" gives an empty one. Characters are counted, not bytes: one letter, a
// two-byte and a three-byte character leave room for five digits.
TEST(ListNameFromTail, FollowsTheCommandTailRule) {
  const struct {
    const char* tail;
    const char* name;
  } cases[] = {
      {"", "tavlik"},
      {"   ", "tavlik"},
      {"  mylist.lst", "MYLIST"},
      {"phonebook1", "PHONEBOO"},
      {"two words", "TWO WORD"},
      {"abcdefg h", "ABCDEFG"},  // cut to 8, then the trailing blank goes
      {".lst", ""},
      {"a.b.c", "A"},
      {"Mixed9", "MIXED9"},
      {"\x84x", "\x84X"},  // only a to z become capitals
      // Eight characters, however many bytes each takes.
      {"abcdefg\xC3\xA9", "ABCDEFG\xC3\xA9"},
      {"n\xC3\xA9\xE2\x82\xAC"
       "1234567",
       "N\xC3\xA9\xE2\x82\xAC"
       "12345"},
      {"abcdefgh\xC3\xA9", "ABCDEFGH"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    EXPECT_EQ(ListNameFromTail(c.tail), c.name);
  }
}

// The list words need not stand together: "two" and "words" are joined with a blank although an
// option follows them, then cut to eight characters. A device may follow its option as the next
// word or after "=".
TEST(ParseCommandLine, TakesDevicesAndJoinsTheListWords) {
  const CommandLineResult result =
      ParseCommandLine({"--com1", "/dev/ttyACM0", "two", "words", "--com2=/dev/ttyUSB1"});
  ASSERT_TRUE(result.options) << result.error;
  EXPECT_EQ(result.options->com1, "/dev/ttyACM0");
  EXPECT_EQ(result.options->com2, "/dev/ttyUSB1");
  EXPECT_EQ(result.options->listName, "TWO WORD");
  EXPECT_FALSE(result.options->help);
  EXPECT_FALSE(result.options->version);
}

TEST(ParseCommandLine, DefaultsAndFlags) {
  const CommandLineResult none = ParseCommandLine({});
  ASSERT_TRUE(none.options);
  EXPECT_EQ(none.options->listName, "tavlik");
  EXPECT_EQ(none.options->com1, "/dev/ttyS0");
  EXPECT_EQ(none.options->com2, "/dev/ttyS1");

  // Parsing only records the two flags, so giving both is no error.
  const CommandLineResult flags = ParseCommandLine({"--help", "--version"});
  ASSERT_TRUE(flags.options);
  EXPECT_TRUE(flags.options->help);
  EXPECT_TRUE(flags.options->version);

  // After "--" a word that looks like an option is a list name.
  const CommandLineResult dashed = ParseCommandLine({"--", "-odd"});
  ASSERT_TRUE(dashed.options) << dashed.error;
  EXPECT_EQ(dashed.options->listName, "-ODD");
}

// A refusal leaves options empty and always brings a message. A slash anywhere in the list words
// is refused, whether it leads upwards, starts at the root or ends a folder name.
TEST(ParseCommandLine, RefusesWithOneLineMessage) {
  const std::vector<std::vector<std::string>> refused = {
      {"--colour"}, {"-x", "list"}, {"--com1"},  // no device
      {"--com2="},  {"../other"},   {"/etc/passwd"}, {"lists/", "x"},
  };
  for (const auto& args : refused) {
    SCOPED_TRACE(args.front());
    const CommandLineResult result = ParseCommandLine(args);
    EXPECT_FALSE(result.options);
    EXPECT_FALSE(result.error.empty());
    EXPECT_EQ(result.error.find('\n'), std::string::npos);
  }
}

TEST(ParseCommandLine, CallerIdWithTheDefaultOrAGivenCommand) {
  struct Case {
    std::vector<std::string> args;
    bool on;
    std::string command;
  };
  const std::vector<Case> cases = {
      {{}, false, "AT+VCID=1"},
      {{"--caller-id"}, true, "AT+VCID=1"},
      {{"--caller-id=AT#CID=1", "home"}, true, "AT#CID=1"},
  };
  for (const Case& c : cases) {
    const CommandLineResult result = ParseCommandLine(c.args);
    ASSERT_TRUE(result.options) << result.error;
    EXPECT_EQ(result.options->callerId, c.on);
    EXPECT_EQ(result.options->callerIdCommand, c.command);
  }
  // An empty command is refused. So is one with a CR inside, since CR ends a modem command and ATZ
  // would run as a second one. "--caller-idx" shows that an option's name must match whole.
  for (const std::string arg : {"--caller-id=", "--caller-id=AT\rATZ", "--caller-idx"}) {
    const CommandLineResult result = ParseCommandLine({arg});
    EXPECT_FALSE(result.options) << arg;
    EXPECT_EQ(result.error.find('\n'), std::string::npos);
  }
  EXPECT_NE(UsageText().find("--caller-id"), std::string::npos);
}

TEST(ParseCommandLine, SipTakesTheLineAndLeavesCallerIdToIt) {
  // The line is set even without --sip; the modem's row has an empty option name, so callers can
  // read it without a test for null.
  EXPECT_EQ(ParseCommandLine({}).options->line->option, "");
  const CommandLineResult sip = ParseCommandLine({"--sip", "home"});
  ASSERT_TRUE(sip.options) << sip.error;
  EXPECT_EQ(sip.options->line->option, "--sip");
  EXPECT_EQ(sip.options->listName, "HOME");
  const CommandLineResult both = ParseCommandLine({"--sip", "--caller-id"});
  EXPECT_FALSE(both.options);
  EXPECT_NE(both.error.find("--caller-id"), std::string::npos);
  for (const char* word : {"--sip", "sip-account", "baresip-config", "chmod 600"}) {
    EXPECT_NE(UsageText().find(word), std::string::npos) << word;
  }
}

TEST(UsageText, NamesOptionsFilesAndKeys) {
  const std::string usage = UsageText();
  for (const char* word : {"--com1", "--com2", "--help", "--version", ".lst", ".log",
                           "tavlik.cnf", "ENTER", "F1", "ESC"}) {
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  }
}

// The words of an example command line.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Every row of the table, as the usage spells it: taken with and without
// "=" where it may be; a missing or empty value refused with an example
// that is itself taken; in the options file only when it sets up the run.
TEST(OptionTable, EachRowIsTakenAsTheUsageSpellsIt) {
  for (const OptionRow& row : OptionRows()) {
    SCOPED_TRACE(row.name);
    ASSERT_NE(row.take, nullptr);
    // The word list and the Words completion go together: a row has both or neither.
    EXPECT_EQ(row.words != nullptr, row.completion == OptionCompletion::Words);
    const std::string name(row.name);
    // An option that goes only beside another is given beside it.
    std::vector<std::string> partner;
    // The partner's words are cut out of the refusal it gives when its value is missing, so an
    // option named in goesWith must be one that needs a value. The 10 is the length of ", such as
    // ".
    if (const OptionRow* other = FindOption(row.goesWith); other != nullptr) {
      const std::string refusal = ParseCommandLine({std::string(other->name)}).error;
      partner = Words(refusal.substr(refusal.find(", such as ") + 10));
    }
    const auto taken = [&](std::vector<std::string> args) {
      args.insert(args.end(), partner.begin(), partner.end());
      const CommandLineResult parsed = ParseCommandLine(args);
      EXPECT_TRUE(parsed.options) << args.front() << ": " << parsed.error;
    };
    std::string remembered = name;
    if (row.argument == OptionArgument::None ||
        row.argument == OptionArgument::Optional) {
      taken({name});
      if (!row.alias.empty()) taken({std::string(row.alias)});
    }
    if (row.argument != OptionArgument::None) {
      // An option with an optional value is accepted bare, so its refusal has to be provoked with
      // "name=" instead.
      const bool alone = row.argument == OptionArgument::Optional;
      const std::string refusal = ParseCommandLine({alone ? name + "=" : name}).error;
      EXPECT_TRUE(refusal.starts_with("tavlik: " + name + (alone ? "=" : "") + " needs "))
          << refusal;
      const std::size_t example = refusal.find(", such as ");
      ASSERT_NE(example, std::string::npos) << refusal;
      const std::vector<std::string> words = Words(refusal.substr(example + 10));
      taken(words);
      // The example is either two words, such as "--com1 /dev/ttyUSB0", or one word with "=". In
      // the second form the value starts one character after the name, past the "=".
      const std::string value =
          words.size() == 2 ? words[1] : words[0].substr(name.size() + 1);
      taken({name + "=" + value});
      if (!alone) taken({name, value});
      // An empty value is refused for both sorts of argument, also where the option may stand
      // without one.
      EXPECT_FALSE(ParseCommandLine({name + "="}).options);
      remembered += "=" + value;
    }
    // The row is tried as a line of the options file without its partner, so a setting such as
    // --with-fax must be accepted there alone.
    const CommandLineResult file =
        ParseCommandLine({}, RememberedLines(remembered + "\n", ""), "F");
    if (row.kind == OptionKind::Setting) {
      EXPECT_TRUE(file.options) << file.error;
    } else {
      EXPECT_EQ(file.error, "tavlik: F line 1: " + name +
                                " is for one run, not for the "
                                "options file");
    }
    const std::string usage = UsageText();
    // The usage spells a row in brackets as an option of the normal start, or after the program's
    // name as a form of its own.
    EXPECT_TRUE(usage.find("[" + OptionSpelling(row) + "]") != std::string::npos ||
                usage.find("tavlik " + OptionSpelling(row) + " ") != std::string::npos);
  }
}

}  // namespace
}  // namespace tavlik
