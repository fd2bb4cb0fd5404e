// What a new user reads before the screen: --help, the manual page, and
// what an install puts in place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>

#include "contacts/contact_formats.h"
#include "program/option_table.h"
#include "terminal_session.h"

namespace tavlik::testing {
namespace {

namespace fs = std::filesystem;

// Found from this source file's own path, two directories up from tests/e2e. If the compiler was
// given a relative path, it is resolved against the working directory.
const fs::path kManPage =
    fs::path(__FILE__).parent_path() / ".." / ".." / "doc" / "tavlik.1";

// The status is what pclose returns, a wait status and not an exit code: take it apart with
// WIFEXITED and WEXITSTATUS. Comparing it with 0 directly works for success. It stays -1 when the
// command could not be started.
struct CommandResult {
  int status = -1;
  std::string out;  // standard output and standard error together
};

// The redirection is appended to the text, so in a list or pipeline it applies to the last command
// only. Output is read to its end before pclose, so a command that prints a lot cannot block on a
// full pipe.
CommandResult RunCommand(const std::string& command) {
  CommandResult run;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  run.status = pclose(pipe);
  return run;
}

bool Have(const std::string& program) {
  return RunCommand("command -v " + program).status == 0;
}

// For paths put into a shell command. Blanks are covered, but the path must not contain a single
// quote, which would end the quoting.
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The text with each run of blanks and line ends as one blank, so that a
// phrase is found wherever the lines were filled.
std::string OneLine(const std::string& page) {
  std::string text;
  for (const char c : page) {
    const bool blank = c == ' ' || c == '\n';
    if (!blank || text.empty() || text.back() != ' ') text += blank ? ' ' : c;
  }
  return text;
}

// The part of text from the first from on, up to the first until after it.
std::string Between(const std::string& text, const std::string& from,
                    const std::string& until) {
  const std::size_t start = text.find(from);
  if (start == std::string::npos) return "";
  return text.substr(start, text.find(until, start) - start);
}

// These three lists are looked for in both the --help text and the manual page, so a word dropped
// from either one fails a test.
const char* const kOptions[] = {"--com1", "--com2", "--help", "--version"};
const char* const kFiles[] = {"tavlik.cnf", "LIST.lst", "LIST.log", "LIST.old",
                              "/var/lock/LCK.."};
const char* const kKeys[] = {"ENTER", "F1", "F5", "TAB", "ESC", "Space"};

TEST(TerminalHelp, HelpTellsOptionsFilesKeysAndARealModemInEightyColumns) {
  ScratchDir dir;
  TerminalSession s(SessionOptions{{"--help"}, dir.path()});
  const int status = s.WaitExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string& help = s.Output();
  EXPECT_EQ(help.find('\x1b'), std::string::npos) << "the screen was set up";
  for (const char* words : kOptions)
    EXPECT_NE(help.find(words), std::string::npos) << words;
  for (const char* words : kFiles)
    EXPECT_NE(help.find(words), std::string::npos) << words;
  for (const char* words : kKeys) EXPECT_NE(help.find(words), std::string::npos) << words;
  EXPECT_NE(help.find("tavlik --com1 /dev/ttyUSB0"), std::string::npos);
  EXPECT_NE(help.find("tavlik(1)"), std::string::npos);

  std::istringstream lines(help);
  std::string line;
  while (std::getline(lines, line)) {
    // getline removes the LF but leaves the CR the terminal added, which would count as one more
    // column.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    EXPECT_LE(line.size(), 79u) << "wraps on an 80-column terminal: " << line;
  }
  // Asking for help must not create a settings or list file in the directory.
  EXPECT_TRUE(dir.Files().empty());

  // Without a terminal too, as in "tavlik --help | less".
  const CommandResult piped =
      RunCommand(std::string(TAVLIK_BINARY) + " --help </dev/null | cat");
  EXPECT_EQ(piped.status, 0);
  // Each CR is erased in place, so the next search starts at the LF that moved into its position.
  std::string onTerminal = help;  // the terminal turned each line end into CR LF
  for (auto at = onTerminal.find("\r\n"); at != std::string::npos;
       at = onTerminal.find("\r\n", at))
    onTerminal.erase(at, 1);
  EXPECT_EQ(piped.out, onTerminal);
}

TEST(TerminalHelp, ATerminalItCannotUseIsRefusedInOneLineWithStatusOne) {
  ScratchDir dir;
  dir.Write("tavlik.cnf", DefaultSettingsBytes());
  const CommandResult piped =
      RunCommand("cd " + Quoted(dir.path()) + " && " + TAVLIK_BINARY + " </dev/null");
  ASSERT_TRUE(WIFEXITED(piped.status)) << piped.status;
  EXPECT_EQ(WEXITSTATUS(piped.status), 1);
  EXPECT_EQ(piped.out, "tavlik: standard input and output must be a terminal\n");

  // These messages pass through a terminal and so end in CR LF; the one above went through a pipe
  // and ends in LF alone.
  const struct {
    const char* term;
    const char* message;
  } cases[] = {
      {"", "tavlik: cannot use the terminal: TERM is not set\r\n"},
      {"no-such-terminal",
       "tavlik: cannot use the terminal type \"no-such-terminal\" (check TERM)\r\n"},
      // It could not place anything: a blank screen taking keys otherwise.
      {"dumb",
       "tavlik: the terminal type \"dumb\" cannot place the cursor (check TERM)\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    SessionOptions options;
    options.dir = dir.path();
    options.term = c.term;
    TerminalSession s(options);
    const int status = s.WaitExit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string& out = s.Output();
    EXPECT_TRUE(out.ends_with(c.message)) << ::testing::PrintToString(out);
    // The first and last occurrence are at the same position only when there is just one; the
    // check before has already shown that there is at least one.
    EXPECT_EQ(out.find("tavlik:"), out.rfind("tavlik:")) << "said more than once";
    // No escape byte at all: the terminal type must be refused before anything is sent to set up
    // the screen.
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << ::testing::PrintToString(out);
  }
}

TEST(TerminalHelp, TheManualPageRendersCleanlyAndSaysWhatHelpSays) {
  ASSERT_TRUE(fs::exists(kManPage)) << kManPage;
  if (!Have("groff")) GTEST_SKIP() << "groff is not installed";
  const CommandResult warnings = RunCommand("groff -ww -man -z " + Quoted(kManPage));
  EXPECT_EQ(warnings.status, 0);
  EXPECT_EQ(warnings.out, "") << "groff warns";

  const CommandResult page = RunCommand("groff -man -Tutf8 -P-cbou " + Quoted(kManPage));
  ASSERT_EQ(page.status, 0) << page.out;
  const std::string text = OneLine(page.out);
  for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS",
                              "FILES", "TRYING IT WITHOUT A MODEM", "EXIT STATUS"}) {
    EXPECT_NE(page.out.find("\n" + std::string(section) + "\n"), std::string::npos)
        << section;
  }
  for (const char* words : kOptions)
    EXPECT_NE(text.find(words), std::string::npos) << words;
  for (const char* words : kFiles)
    EXPECT_NE(text.find(words), std::string::npos) << words;
  for (const char* words : kKeys) EXPECT_NE(text.find(words), std::string::npos) << words;
  for (const char* words : {"tavlik --com1 /dev/ttyUSB0", "modem_sim", "scripts/run.sh",
                            "Lift phone & press ENTER when ringing"}) {
    EXPECT_NE(text.find(words), std::string::npos) << words;
  }
}

// The manual is written by hand; what it says of the contact formats is
// what their table holds: --export's words, and each format the import
// reads and each --export writes.
TEST(TerminalHelp, TheManualPageNamesTheFormatsOfTheTable) {
  if (!Have("groff")) GTEST_SKIP() << "groff is not installed";
  const CommandResult page = RunCommand("groff -man -Tutf8 -P-cbou " + Quoted(kManPage));
  ASSERT_EQ(page.status, 0) << page.out;
  const std::string text = OneLine(page.out);
  using contacts::ContactFormat;
  const std::string words = contacts::Listed(&ContactFormat::exportWord, "|", "|");
  EXPECT_NE(text.find("tavlik --export " + words + " [LIST]"), std::string::npos)
      << words;
  const std::string import = Between(text, "--import FILE Adds", "--plus=DIGITS");
  const std::string exports =
      Between(text, "--export " + words + " Writes", "--export-log");
  ASSERT_NE(import, "");
  ASSERT_NE(exports, "") << words;
  for (const ContactFormat& format : contacts::ContactFormats()) {
    EXPECT_NE(import.find(format.name), std::string::npos) << format.name;
    if (format.write != nullptr) {
      EXPECT_NE(exports.find(format.writtenAs), std::string::npos) << format.writtenAs;
    }
  }
  const std::string refused =
      "neither " + contacts::Listed(&ContactFormat::name, ", ", " nor ");
  EXPECT_NE(text.find(refused), std::string::npos) << refused;
}

// The words of a line of the manual's source: blank-separated, or in
// double quotes.
std::vector<std::string> RoffWords(std::string_view line) {
  std::vector<std::string> words;
  for (std::size_t i = line.find_first_not_of(' '); i < line.size();
       i = line.find_first_not_of(' ', i)) {
    const bool quoted = line[i] == '"';
    const std::size_t start = i + (quoted ? 1 : 0);
    const std::size_t end = std::min(line.find(quoted ? '"' : ' ', start), line.size());
    words.emplace_back(line.substr(start, end - start));
    i = end + (quoted ? 1 : 0);
  }
  return words;
}

// A word as it shows: font changes (\fB, \fI, \fR, \fP) and \c left out,
// \- a hyphen.
std::string Unescaped(const std::string& word) {
  std::string text;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char next = i + 1 < word.size() ? word[i + 1] : '\0';
    if (word[i] != '\\' || (next != '-' && next != 'f' && next != 'c')) {
      text += word[i];
      continue;
    }
    if (next == '-') text += '-';
    i += next == 'f' ? 2 : 1;
  }
  return text;
}

// A line of the manual's source as the text it shows: a font macro's words
// (.B and .I blank-separated, .BR and the like run together).
std::string RoffText(std::string_view line) {
  bool spaced = true;
  if (line.starts_with('.')) {
    const std::size_t blank = std::min(line.find(' '), line.size());
    spaced = blank == 2;  // .B, .I
    line.remove_prefix(blank);
  }
  std::string text;
  for (const std::string& word : RoffWords(line)) {
    if (!text.empty() && spaced) text += ' ';
    text += Unescaped(word);
  }
  return text;
}

// The tags of the manual's OPTIONS section (its subsections too): what
// each .TP puts before its paragraph.
std::vector<std::string> OptionsSectionTags() {
  std::ifstream source(kManPage);
  std::vector<std::string> tags;
  bool inOptions = false;
  bool tagNext = false;
  for (std::string line; std::getline(source, line);) {
    if (line.starts_with(".SH ")) inOptions = line == ".SH OPTIONS";
    if (!inOptions) continue;
    if (tagNext) tags.push_back(RoffText(line));
    tagNext = line == ".TP";
  }
  return tags;
}

// The manual is written by hand; its OPTIONS section names each option of
// the program's table with its argument, as the usage spells it, and no
// option the table lacks.
TEST(TerminalHelp, TheManualPageGivesEachOptionOfTheTable) {
  std::set<std::string> table;
  for (const OptionRow& row : OptionRows()) {
    table.insert(OptionSpelling(row) +
                 (row.alias.empty() ? "" : ", " + std::string(row.alias)));
  }
  std::set<std::string> manual;
  std::set<std::string> operands;
  for (const std::string& tag : OptionsSectionTags()) {
    // "--" ends the options; it is no option of the table.
    (tag.starts_with('-') && tag != "--" ? manual : operands).insert(tag);
  }
  EXPECT_EQ(manual, table);
  EXPECT_EQ(operands, (std::set<std::string>{"--", "LINK", "LIST"}));
}

TEST(TerminalHelp, InstallPutsTheProgramAndItsManualPage) {
  if (!Have("cmake")) GTEST_SKIP() << "cmake is not installed";
  ScratchDir prefix;
  const fs::path build = fs::path(TAVLIK_BINARY).parent_path();
  const CommandResult install = RunCommand("cmake --install " + Quoted(build) +
                                           " --prefix " + Quoted(prefix.path()));
  ASSERT_EQ(install.status, 0) << install.out;
  const fs::path binary = prefix.path() / "bin" / "tavlik";
  struct stat info {};
  ASSERT_EQ(stat(binary.c_str(), &info), 0) << install.out;
  EXPECT_TRUE(info.st_mode & S_IXUSR);
  // Compressed, as Debian keeps manual pages.
  const fs::path page = prefix.path() / "share" / "man" / "man1" / "tavlik.1.gz";
  ASSERT_TRUE(fs::exists(page)) << install.out;
  std::ifstream source(kManPage, std::ios::binary);
  std::stringstream text;
  text << source.rdbuf();
  EXPECT_EQ(RunCommand("zcat " + Quoted(page)).out, text.str());
  const CommandResult version = RunCommand(Quoted(binary) + " --version");
  EXPECT_EQ(version.out, "tavlik 2.30\n");
}

}  // namespace
}  // namespace tavlik::testing
