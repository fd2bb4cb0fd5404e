#pragma once
// The command line's options, one row each (the options that choose a kind
// of line made from the lines' table of kinds): the parser (command_line.cpp),
// --help, the bash and zsh completion (made at build time by
// tools/make_completion.cpp from dist/tavlik.bash.in and dist/_tavlik.in)
// and the manual page's test walk these rows.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lines/line_kinds.h"
#include "program/command_line.h"

namespace tavlik {

// What an option is for.
enum class OptionKind {
  Setting,   // sets up the run; may be remembered in the options file
  Answer,    // answers (--help, --version) and ends: for one run
  Transfer,  // runs instead of the full screen, one at a time: for one run
};

// How an option takes its argument.
enum class OptionArgument {
  None,      // --sip
  Separate,  // --dir DIR, also --dir=DIR
  Joined,    // --plus=DIGITS, also --plus DIGITS
  Optional,  // --caller-id alone, or --caller-id=COMMAND
};

// What the shell completion offers for an option's argument.
enum class OptionCompletion {
  Nothing,  // free text: digits, a modem command
  Files,
  Folders,
  Devices,  // files, /dev/tty... while nothing is typed
  Words,    // the row's words
};

// The usage lines at the top of --help: the dialer's, then one for each
// transfer, led by its option. A row is shown in those its bits name; the
// rows of the dialer's line are --help's "Options:", the others its
// "Contacts in and out".
enum UsageLine : unsigned {
  kDialerLine = 1U << 0U,
  kImportLine = 1U << 1U,
  kExportLine = 1U << 2U,
  kExportLogLine = 1U << 3U,
};

// An option that cannot go with the row's, and why (the refusal's words).
// Both on the command line, or both in the options file, are refused; one
// on the command line leaves the other's remembered line out for that run.
// A line's option takes its clashes from its kind's row (lines/line_kinds.h).
using OptionClash = LineClash;

struct OptionRow {
  std::string_view name = "";   // "--com1"
  std::string_view alias = "";  // a second spelling ("-h"), or ""
  OptionKind kind = OptionKind::Setting;
  OptionArgument argument = OptionArgument::None;
  // The argument as --help, the manual and zsh name it ("DEVICE"); a row
  // with words shows its words instead ("vcf|csv").
  std::string_view argumentName = "";
  OptionCompletion completion = OptionCompletion::Nothing;
  // The only words the argument may be, in the order they are shown; null
  // for any text.
  std::vector<std::string> (*words)() = nullptr;
  // A missing or refused value is answered "NAME needs NEEDS, such as NAME
  // EXAMPLE"; a row with words needs one of them and gives the first.
  std::string_view needs = "";
  std::string_view example = "";
  // Takes the option into options; value is its argument ("" for none).
  // False when the value is not one the option takes.
  bool (*take)(Options& options, const std::string& value) = nullptr;
  std::string_view goesWith = "";  // given only beside this option ("--import"), or ""
  std::span<const OptionClash> clashes = {};
  unsigned usage = 0;           // UsageLine bits
  std::string_view brief = "";  // what zsh's completion says of it
  // --help's text, its lines as wrapped by hand (at "\n"); "{}" in it stands
  // for what fill gives (words made from another table), and a line that
  // grows too wide gives its last words to the next.
  std::string_view help = "";
  std::string (*fill)() = nullptr;
};

// The rows in --help's order.
std::span<const OptionRow> OptionRows();

// The row of the option that arg gives ("--dir", "--dir=x", "-h"); null
// when arg is no option.
const OptionRow* FindOption(std::string_view arg);

// The option with its argument, as the usage and the manual write it:
// "--com1 DEVICE", "--plus=DIGITS", "--caller-id[=COMMAND]",
// "--export vcf|csv".
std::string OptionSpelling(const OptionRow& row);

// The words a row's argument may be; none for a row that takes any text.
std::vector<std::string> OptionWords(const OptionRow& row);

// The names of the rows of a kind, for a sentence: "--import, --export and
// --export-log".
std::string OptionNames(OptionKind kind);

// --help's usage lines, and its lines for the rows shown (or not) in the
// dialer's usage line.
std::string UsageLines();
std::string OptionsHelp(bool dialer);

}  // namespace tavlik
