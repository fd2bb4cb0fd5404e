/*
 * Keeps the command-line options as constant rows and derives from them the matching of arguments,
 * the usage lines and the help text. kRows is joined at compile time from the port rows, a row for
 * each kind of line that has an option, and the later rows; its order is the order of the help. A
 * row's take function writes to Options and returns false to refuse a value, while its usage bits
 * decide on which usage lines and in which half of the help it stands. Static assertions stop the
 * build when a row lacks a text or a usage line lacks its transfer.
 */
#include "program/option_table.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

#include "base/text_rules.h"
#include "contacts/contact_formats.h"

namespace tavlik {
namespace {

using contacts::ContactFormat;

// An empty command passes, as all_of is true for no characters; plain --caller-id depends on that.
bool PrintableCommand(const std::string& command) {
  // Space to "~" is let through. A byte of 0x80 or more fails whether char is signed (below 0x20)
  // or not (above 0x7e).
  return std::all_of(command.begin(), command.end(),
                     [](char c) { return c >= 0x20 && c < 0x7f; });
}

// At most eight digits and nothing else. An empty text would pass here, but TakeOption refuses a
// missing value before it calls take.
bool PrefixDigits(const std::string& digits) {
  return digits.size() <= 8 &&
         digits.find_first_not_of("0123456789") == std::string::npos;
}

// What most options do: set a text, or turn a flag on.
template <std::string Options::*text>
bool SetText(Options& options, const std::string& value) {
  // The member is a template argument, so each use is a plain function that a constant row can
  // hold.
  options.*text = value;
  return true;
}
template <bool Options::*flag>
bool SetFlag(Options& options, const std::string& /*value*/) {
  options.*flag = true;
  return true;
}

template <Transfer transfer>
bool StartTransfer(Options& options, const std::string& /*value*/) {
  // The transfer set before, if any, is lost here; TakeOption has by then made sure that there was
  // none.
  options.transfer = transfer;
  return true;
}

// The options before those that choose a line, in --help's order.
constexpr OptionRow kPortRows[] = {
    {.name = "--com1",
     .argument = OptionArgument::Separate,
     .argumentName = "DEVICE",
     .completion = OptionCompletion::Devices,
     .needs = "a device name",
     .example = "/dev/ttyUSB0",
     .take = SetText<&Options::com1>,
     .usage = kDialerLine,
     .brief = "serial device of port 1",
     .help = "serial device for port 1 (default /dev/ttyS0)"},
    {.name = "--com2",
     .argument = OptionArgument::Separate,
     .argumentName = "DEVICE",
     .completion = OptionCompletion::Devices,
     .needs = "a device name",
     .example = "/dev/ttyUSB0",
     .take = SetText<&Options::com2>,
     .usage = kDialerLine,
     .brief = "serial device of port 2",
     .help = "serial device for port 2 (default /dev/ttyS1)"},
    {.name = "--caller-id",
     .argument = OptionArgument::Optional,
     .argumentName = "COMMAND",
     .needs = "a modem command of printable characters",
     .example = "AT#CID=1",
     .take =
         [](Options& o, const std::string& command) {
           o.callerId = true;
           // Without a value the default command of Options stays.
           if (!command.empty()) o.callerIdCommand = command;
           // The check comes after the value is stored, which does no harm: false makes the parser
           // refuse and drop these options.
           return PrintableCommand(command);
         },
     .usage = kDialerLine,
     .brief = "show who is calling; the modem command",
     .help = "show who is calling on the main list: the modem's port\n"
             "stays open there and gets AT+VCID=1 (a voice modem's\n"
             "caller ID); --caller-id=COMMAND sends another command"},
};

// The option of the kind of line in row `kind` of the table of kinds: it
// chooses that line.
template <std::size_t kind>
bool ChooseLine(Options& options, const std::string& /*value*/) {
  // A pointer into the constant table of kinds, so Options owns nothing and may be copied freely.
  options.line = &kLineKinds[kind];
  return true;
}
// The index must be a constant to serve as ChooseLine's template argument, so the rows come from
// expanding a pack of indices and not from a loop. Kinds without an option get a row too, with an
// empty name, which is filtered out when kRows is built.
template <std::size_t... kind>
constexpr std::array<OptionRow, sizeof...(kind)> LineRows(std::index_sequence<kind...>) {
  return {OptionRow{
      .name = kLineKinds[kind].option,
      .take = ChooseLine<kind>,
      .clashes = kLineKinds[kind].clashes,
      // An import brings SIP addresses for a line that calls them.
      .usage = kDialerLine | (kLineKinds[kind].callsSipAddresses ? kImportLine : 0U),
      .brief = kLineKinds[kind].brief,
      .help = kLineKinds[kind].help}...};
}
// A row for each kind that has an option (the first, the modem, has none).
constexpr auto kLineRows = LineRows(std::make_index_sequence<std::size(kLineKinds)>());
// An array's size must be known before it is filled, so the rows to be kept are counted first.
constexpr std::size_t kLineOptions = static_cast<std::size_t>(
    std::count_if(kLineRows.begin(), kLineRows.end(),
                  [](const OptionRow& row) { return !row.name.empty(); }));

// The options after them.
constexpr OptionRow kLaterRows[] = {
    {.name = "--plus",
     .argument = OptionArgument::Joined,
     .argumentName = "DIGITS",
     .needs = "the digits of the international prefix",
     .example = "00",
     .take =
         [](Options& o, const std::string& digits) {
           // Stored before it is checked, as with the caller-ID command: a refused value goes with
           // the refused options.
           o.plusPrefix = digits;
           return PrefixDigits(digits);
         },
     .usage = kDialerLine | kImportLine,
     .brief = "the international prefix a + becomes",
     .help = "the international prefix (default 00): what a modem dials\n"
             "for the + of a number, what a + leading an imported\n"
             "number becomes, and without --sip what a + typed in a\n"
             "number field or leading a link becomes"},
    {.name = "--dir",
     .argument = OptionArgument::Separate,
     .argumentName = "DIR",
     .completion = OptionCompletion::Folders,
     .needs = "a folder",
     .example = "~/phone",
     .take = SetText<&Options::dir>,
     .usage = kDialerLine,
     .brief = "the folder of the lists",
     .help = "the folder of the lists, settings and logs (default: the\n"
             "TAVLIK_DIR variable, else the current folder)"},
    {.name = "--use-data-dir",
     .take = SetFlag<&Options::useDataDir>,
     .usage = kDialerLine,
     .brief = "the data folder, not the current one",
     .help = "without --dir or TAVLIK_DIR use $XDG_DATA_HOME/tavlik\n"
             "(~/.local/share/tavlik, made when missing), not the\n"
             "current folder: the desktop entry's link handler does"},
    {.name = "--help",
     .alias = "-h",
     .kind = OptionKind::Answer,
     .take = SetFlag<&Options::help>,
     .usage = kDialerLine,
     .brief = "show the usage",
     .help = "show this text and exit"},
    {.name = "--version",
     .kind = OptionKind::Answer,
     .take = SetFlag<&Options::version>,
     .usage = kDialerLine,
     .brief = "show the version",
     .help = "show the version and exit"},
    {.name = "--import",
     .kind = OptionKind::Transfer,
     .argument = OptionArgument::Separate,
     .argumentName = "FILE",
     .completion = OptionCompletion::Files,
     .needs = "a file",
     .example = "contacts.vcf",
     .take =
         [](Options& o, const std::string& file) {
           // The file's name is only kept here; it is made absolute later, before the program
           // changes folder.
           o.importFile = file;
           return StartTransfer<Transfer::Import>(o, file);
         },
     .usage = kImportLine,
     .brief = "add the contacts of a {} file",
     .help = "add the contacts of a {} file (- reads standard\n"
             "input) to LIST, one entry per number; entries already in\n"
             "the list (same name, with or without its (type), and\n"
             "the same digits) are skipped; a word such as unknown is\n"
             "no number, an extension (x22) is dialled after a pause;\n"
             "with --sip a vCard's SIP addresses (IMPP:sip:, X-SIP) too",
     .fill = [] { return contacts::Listed(&ContactFormat::name, ", ", " or "); }},
    {.name = "--keep-macros",
     .take = SetFlag<&Options::keepMacros>,
     .goesWith = "--import",
     .usage = kImportLine,
     .brief = "an import keeps the macro letters of own exports",
     .help = "numbers of tavlik's own export keep their macro letters\n"
             "A to J (left off otherwise: an import dials the contact)"},
    {.name = "--with-fax",
     .take = SetFlag<&Options::withFax>,
     .goesWith = "--import",
     .usage = kImportLine,
     .brief = "an import brings fax and pager numbers",
     .help = "fax and pager numbers become entries too"},
    {.name = "--export",
     .kind = OptionKind::Transfer,
     .argument = OptionArgument::Separate,
     .argumentName = "FORMAT",
     .completion = OptionCompletion::Words,
     .words =
         [] {
           // Made from the table of formats on each call, so the words accepted, the spelling in
           // the usage and the help all follow that table when a format is added.
           std::vector<std::string> words;
           for (const ContactFormat* format : contacts::ExportFormats())
             words.emplace_back(format->exportWord);
           return words;
         },
     .take =
         [](Options& o, const std::string& word) {
           // The word has already been found among this row's words, which come from the same
           // formats.
           o.exportFormat = contacts::ExportFormat(word);
           return StartTransfer<Transfer::Export>(o, word);
         },
     .usage = kExportLine,
     .brief = "write the list out",
     .help = "write LIST to standard output as {}\n"
             "(a CSV cell that would begin with = + - @ gets a leading ',\n"
             "which --import takes off again)",
     .fill = [] { return contacts::Listed(&ContactFormat::writtenAs, ", ", " or "); }},
    {.name = "--export-log",
     .kind = OptionKind::Transfer,
     .argument = OptionArgument::Separate,
     .argumentName = "FORMAT",
     .completion = OptionCompletion::Words,
     .words = [] { return std::vector<std::string>{"csv"}; },
     .take = StartTransfer<Transfer::ExportLogCsv>,
     .usage = kExportLogLine,
     .brief = "write the call log out",
     .help = "write LIST's call log to standard output as CSV (with\n"
             "LIST.calls beside it, each call's Direction, Number,\n"
             "Started and Outcome after its other columns)"},
};

// Every row, in --help's order.
constexpr auto kRows = [] {
  // The size must equal what the three copies below write: too small would overrun it, too large
  // would leave rows with empty names at the end.
  std::array<OptionRow, std::size(kPortRows) + kLineOptions + std::size(kLaterRows)>
      rows{};
  auto next = std::copy(std::begin(kPortRows), std::end(kPortRows), rows.begin());
  // This test must stay the same as the one that counts kLineOptions.
  next = std::copy_if(kLineRows.begin(), kLineRows.end(), next,
                      [](const OptionRow& row) { return !row.name.empty(); });
  std::copy(std::begin(kLaterRows), std::end(kLaterRows), next);
  return rows;
}();

// Each row is whole: its texts, an argument's name, and what a refusal of
// its value says (or the words it may be, for the completion to offer).
// Its functions are the unit test's to check: a sanitizer's build takes no
// function's address as a constant.
constexpr bool RowsAreWhole() {
  // A name for the argument must be there exactly when a value is taken. A row that takes one also
  // needs its refusal texts, unless its words stand in for them, and a row that takes none may not
  // offer completions.
  return std::all_of(std::begin(kRows), std::end(kRows), [](const OptionRow& row) {
    const bool value = row.argument != OptionArgument::None;
    const bool words = row.completion == OptionCompletion::Words;
    return !row.help.empty() && !row.brief.empty() && row.usage != 0 &&
           value == !row.argumentName.empty() &&
           (!value || words || (!row.needs.empty() && !row.example.empty())) &&
           (value || row.completion == OptionCompletion::Nothing);
  });
}
// A row that breaks these rules stops the build here, before its gap can show in the help or a
// refusal.
static_assert(RowsAreWhole());

// Each usage line after the dialer's is led by one transfer, shown there
// alone.
constexpr bool EachTransferLeadsItsLine() {
  // UsageLines puts each transfer at the front of its line, so two on one line would both claim
  // that place, and none would leave the line without what it is about.
  for (const unsigned line : {kImportLine, kExportLine, kExportLogLine}) {
    const auto leads = [line](const OptionRow& row) {
      return row.kind == OptionKind::Transfer && (row.usage & line) != 0;
    };
    if (std::count_if(std::begin(kRows), std::end(kRows), leads) != 1) return false;
  }
  return std::all_of(std::begin(kRows), std::end(kRows), [](const OptionRow& row) {
    // True for a single bit: 4 & 3 is 0, while 6 & 5 is 4. No bit at all would pass too, but
    // RowsAreWhole refuses that.
    return row.kind != OptionKind::Transfer || (row.usage & (row.usage - 1)) == 0;
  });
}
static_assert(EachTransferLeadsItsLine());

// --help's lines are at most 79 columns; an option's text goes on in the
// 18th, or, after a label too long for that, in the 24th.
constexpr std::size_t kHelpWidth = 79;
// Counted in blanks before the text, so the text begins one column further on.
constexpr std::size_t kHelpIndent = 17;
constexpr std::size_t kLongLabelIndent = 23;
// The usage lines are filled to 76 columns, going on in the 15th.
constexpr std::size_t kUsageWidth = 76;
constexpr std::size_t kUsageIndent = 14;

// An option's text: its first line, then the lines that go on under it, as
// they were wrapped by hand. Words made from another table may make a line
// too wide: such a line gives its last words to the line after it (or a
// new one), and so on down, so that a text the table keeps within the
// width is given as it was wrapped.
std::string Fitted(std::vector<std::string> lines) {
  // Works from top to bottom in one pass: what a line gives away lands on the next, which is then
  // measured with it.
  const std::string indent(kHelpIndent, ' ');
  // The first line is passed over because it already begins with its label.
  for (std::size_t i = 1; i < lines.size(); ++i) lines[i].insert(0, indent);
  // The size is read again on each turn, since a line added at the end must be measured as well.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // A blank at index 79 will do, as the cut there leaves exactly 79 characters.
    const std::size_t cut = lines[i].rfind(' ', kHelpWidth);
    // A blank inside the indent is no place to cut: the text after it is one long word, which
    // stays too wide rather than move down for ever.
    if (lines[i].size() <= kHelpWidth || cut == std::string::npos || cut <= kHelpIndent)
      continue;
    // Taken before the line is shortened. Of 85 characters with the last fitting blank at index
    // 75, 75 stay and the 9 after the blank move on.
    const std::string rest = lines[i].substr(cut + 1);
    lines[i].resize(cut);
    if (i + 1 == lines.size()) {
      lines.push_back(indent + rest);
    } else {
      // The words go in behind the next line's indent and before its own text, so the reading
      // order is kept.
      lines[i + 1].insert(kHelpIndent, rest + " ");
    }
  }
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The row's --help lines: its label, then its text with "{}" filled.
std::string RowHelp(const OptionRow& row) {
  // An optional value is not shown in the label; the help text of the row has to explain it.
  std::string label =
      "  " + (row.argument == OptionArgument::Optional ? std::string(row.name)
                                                       : OptionSpelling(row));
  // "  --com1 DEVICE" has 15 characters and is filled to 17. "  --export-log csv" has 18, so its
  // text starts after 23. A label of 23 or more gets one blank, so that label and text never
  // touch.
  label.resize(label.size() < kHelpIndent ? kHelpIndent
                                          : std::max(label.size() + 1, kLongLabelIndent),
               ' ');
  std::string text(row.help);
  // Only the first "{}" is filled, and a row without a fill function keeps its text as it stands.
  if (const std::size_t at = text.find("{}"); at != std::string::npos && row.fill)
    text.replace(at, 2, row.fill());
  std::vector<std::string> lines;
  // Going on while start equals the size gives an empty text one empty line, so that lines.front()
  // below exists. The last line ends at the size and puts start one past it, which ends the loop.
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  // Added after the split and before Fitted, which has to count the label in the first line's
  // width.
  lines.front().insert(0, label);
  return Fitted(std::move(lines));
}

// One usage line: "tavlik" after start, then the words, filled.
std::string FilledUsage(std::string_view start, const std::vector<std::string>& words) {
  // Each word is a whole option with its argument, such as "[--com1 DEVICE]", so a line is not
  // broken between the two.
  std::string text;
  std::string line = std::string(start) + "tavlik";
  for (const std::string& word : words) {
    // The 1 is the blank before the word. A line of exactly 76 columns is kept; a word too long
    // for any line gets one to itself, uncut.
    if (line.size() + 1 + word.size() > kUsageWidth) {
      text += line + "\n";
      // One blank short of the indent, because the blank before the word supplies the last.
      line = std::string(kUsageIndent - 1, ' ');
    }
    line += " " + word;
  }
  return text + line + "\n";
}

}  // namespace

// The span looks at a constant array that lasts as long as the program, so callers may keep
// pointers to its rows.
std::span<const OptionRow> OptionRows() { return kRows; }

// Matches a whole name, an alias, or a name followed by "="; null when no row fits. An alias has
// no form with "=", and the start of a name is not enough.
const OptionRow* FindOption(std::string_view arg) {
  for (const OptionRow& row : kRows) {
    if (arg == row.name || (!row.alias.empty() && arg == row.alias)) return &row;
    // The character after the name must be "=", or "--export-log" would be taken for "--export". A
    // flag with a value, such as "--help=x", finds no row and ends as an unknown option.
    if (row.argument != OptionArgument::None && arg.starts_with(row.name) &&
        arg.size() > row.name.size() && arg[row.name.size()] == '=')
      return &row;
  }
  return nullptr;
}

std::vector<std::string> OptionWords(const OptionRow& row) {
  // An empty result means that the value is not limited to fixed words, which is how TakeOption
  // and ValueNeeded read it.
  return row.words == nullptr ? std::vector<std::string>{} : row.words();
}

std::string OptionSpelling(const OptionRow& row) {
  // Where the value is one of fixed words, the words themselves are shown in place of the
  // argument's name.
  const std::string argument = row.words == nullptr ? std::string(row.argumentName)
                                                    : ListedText(row.words(), "|", "|");
  // The forms are "--com1 DEVICE", "--plus=DIGITS" and "--caller-id[=COMMAND]"; an option without
  // a value leaves the switch and gives its bare name.
  switch (row.argument) {
    case OptionArgument::None:
      break;
    case OptionArgument::Separate:
      return std::string(row.name) + " " + argument;
    case OptionArgument::Joined:
      return std::string(row.name) + "=" + argument;
    case OptionArgument::Optional:
      return std::string(row.name) + "[=" + argument + "]";
  }
  return std::string(row.name);
}

// Lets a refusal name all the options of a kind from the table, so that its wording needs no
// change when a row is added.
std::string OptionNames(OptionKind kind) {
  std::vector<std::string_view> names;
  for (const OptionRow& row : kRows) {
    if (row.kind == kind) names.push_back(row.name);
  }
  return ListedText(names, ", ", " and ");
}

std::string UsageLines() {
  std::string text;
  // One pass over the rows for each line; a row with several bits, such as --plus, stands on more
  // than one.
  for (const unsigned line : {kDialerLine, kImportLine, kExportLine, kExportLogLine}) {
    std::vector<std::string> words;
    for (const OptionRow& row : kRows) {
      if ((row.usage & line) == 0) continue;
      // A transfer leads its own line.
      if (row.kind == OptionKind::Transfer) {
        // Put in front even though the table may have options of the line before it, as it has
        // --plus before --import. It gets no brackets, because without it the line would be
        // another command.
        words.insert(words.begin(), OptionSpelling(row));
      } else {
        words.push_back("[" + OptionSpelling(row) + "]");
      }
    }
    if (line == kDialerLine) words.emplace_back("[tel:NUMBER|callto:NUMBER]");
    words.emplace_back("[LIST]");
    // Both starts are seven characters wide, so "tavlik" stands in the same column on each line.
    // With its six letters that makes 13, and words on a continued line fall under the first word
    // after it.
    text += FilledUsage(line == kDialerLine ? "Usage: " : "       ", words);
  }
  return text;
}

// Called once with true and once with false, it gives each row exactly once. An option on the
// dialer's line and a transfer's, such as --plus, is described with the dialer's only.
std::string OptionsHelp(bool dialer) {
  std::string text;
  for (const OptionRow& row : kRows) {
    if (((row.usage & kDialerLine) != 0) == dialer) text += RowHelp(row);
  }
  return text;
}

}  // namespace tavlik
