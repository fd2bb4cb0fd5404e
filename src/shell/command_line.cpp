#include "shell/command_line.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "base/text_rules.h"
#include "contacts/contact_formats.h"

namespace tavlik {
namespace {

constexpr std::size_t kListNameLength = 8;

// Puts single blanks between the words, so that a list name with a blank needs no quotes: the
// words my and list give "my list".
std::string JoinWords(const std::vector<std::string>& words) {
  std::string tail;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += words[i];
  }
  return tail;
}

// Adds the program's name, so messages are passed in without it. A refused result carries no
// options at all.
CommandLineResult Refused(std::string message) {
  return CommandLineResult{std::nullopt, "tavlik: " + std::move(message)};
}

// The value of an option given as "--name VALUE" or "--name=VALUE"; none
// when it is missing.
std::optional<std::string> OptionValue(const std::vector<std::string>& args,
                                       std::size_t& i, std::string_view name) {
  // Needs an arg that IsOption has accepted, since it takes the character after the name to be "="
  // without looking. "--export=" therefore gives an empty value, not a missing one.
  const std::string& arg = args[i];
  if (arg.size() > name.size()) return arg.substr(name.size() + 1);
  // Moves the caller's i on to the value, so that the loop in TakeArguments does not read it
  // again. The next word is taken whatever it begins with, which lets "--import -" name standard
  // input.
  if (i + 1 < args.size()) return args[++i];
  return std::nullopt;
}

// The character after the name must be "=", so "--export-log" does not pass for "--export" and the
// order in which the two are tried does not matter.
bool IsOption(std::string_view arg, std::string_view name) {
  return arg == name ||
         (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=');
}

using contacts::ContactFormat;

// --import, --export, --export-log, --plus, --keep-macros and --with-fax;
// nothing when arg is none of
// them, else the error ("" when it was taken).
std::optional<std::string> TransferOption(const std::vector<std::string>& args,
                                          std::size_t& i, Options& options) {
  const std::string& arg = args[i];
  const auto setTransfer = [&](Transfer transfer) -> std::string {
    if (options.transfer != Transfer::None)
      return "--import, --export and --export-log go one at a time";
    options.transfer = transfer;
    return "";
  };
  if (IsOption(arg, "--import")) {
    const auto file = OptionValue(args, i, "--import");
    if (!file || file->empty())
      return "--import needs a file, such as --import contacts.vcf";
    options.importFile = *file;
    return setTransfer(Transfer::Import);
  }
  if (IsOption(arg, "--export")) {
    const auto word = OptionValue(args, i, "--export");
    options.exportFormat = word ? contacts::ExportFormat(*word) : nullptr;
    if (options.exportFormat != nullptr) return setTransfer(Transfer::Export);
    return "--export needs " +
           contacts::Listed(&ContactFormat::exportWord, ", ", " or ") +
           ", such as --export " +
           std::string(contacts::ExportFormats().front()->exportWord);
  }
  if (IsOption(arg, "--export-log")) {
    const auto format = OptionValue(args, i, "--export-log");
    if (format == "csv") return setTransfer(Transfer::ExportLogCsv);
    return "--export-log needs csv, such as --export-log csv";
  }
  if (IsOption(arg, "--plus")) {
    const auto digits = OptionValue(args, i, "--plus");
    if (!digits || digits->empty() || digits->size() > 8 ||
        digits->find_first_not_of("0123456789") != std::string::npos)
      return "--plus needs the digits of the international prefix, such as --plus=00";
    options.plusPrefix = *digits;
    return "";
  }
  if (arg == "--keep-macros" || arg == "--with-fax") {
    (arg == "--keep-macros" ? options.keepMacros : options.withFax) = true;
    return "";
  }
  return std::nullopt;
}

}  // namespace

// Capitals first, then the cut at the first full stop, then the cut to length. "phone.lst" becomes
// "PHONE" and "customers" becomes "CUSTOMER". Blanks at the end are trimmed last because the cut
// can leave one: "my long name" is cut to "MY LONG " and ends as "MY LONG". Only the default name
// stays in small letters.
std::string ListNameFromTail(std::string_view tail) {
  const std::string_view words = TrimLeadingBlanks(tail);
  if (words.empty()) return "tavlik";
  std::string name = InCapitals(words);
  if (const std::size_t stop = name.find('.'); stop != std::string::npos)
    name.resize(stop);
  return std::string(TrimTrailingBlanks(Utf8Prefix(name, kListNameLength)));
}

namespace {

struct ParseState {
  Options options;
  std::vector<std::string> words;
  bool optionsEnded = false;
  std::string importOnly;  // an option given that only an import uses
  int line = 0;            // the options file's line being taken; 0: the command line
  // Each option given, by its name (up to any "="), with where it was given
  // last: its line in the options file, or 0 for the command line.
  std::map<std::string, int, std::less<>> givenAt;
};

// Options that cannot go together, and why. Given on the command line, one
// of them wins over the other remembered in the options file for that run.
struct Clash {
  std::string_view first;
  std::string_view second;
  std::string_view why;
};
constexpr Clash kClashes[] = {
    {"--sip", "--caller-id",
     "--caller-id watches a modem; on the SIP line (--sip) callers show anyway"},
};

// "FILE line N", for a message about a line of the options file.
std::string FileLine(std::string_view file, int line) {
  return std::string(file) + " line " + std::to_string(line);
}

// Where each of a clash's two options was given, when both were.
std::optional<std::pair<int, int>> ClashingLines(const ParseState& state,
                                                 const Clash& clash) {
  const auto first = state.givenAt.find(clash.first);
  const auto second = state.givenAt.find(clash.second);
  if (first == state.givenAt.end() || second == state.givenAt.end()) return std::nullopt;
  return std::pair{first->second, second->second};
}

// --dir, --use-data-dir; nothing when arg is neither, else the error ("" when
// it was taken).
std::optional<std::string> FolderOption(const std::vector<std::string>& args,
                                        std::size_t& i, Options& options) {
  const std::string& arg = args[i];
  if (arg == "--use-data-dir") {
    options.useDataDir = true;
    return "";
  }
  // No value here makes TakeOption return no value too, and TakeArguments then reports an unknown
  // option; this is the last taker asked.
  if (!IsOption(arg, "--dir")) return std::nullopt;
  const auto dir = OptionValue(args, i, "--dir");
  if (!dir || dir->empty()) return "--dir needs a folder, such as --dir ~/phone";
  options.dir = *dir;
  return "";
}

// --caller-id and --caller-id=COMMAND: nothing when arg is neither, else the
// error ("" when it was taken).
std::optional<std::string> CallerIdOption(const std::string& arg, Options& options) {
  if (arg != "--caller-id" && !arg.starts_with("--caller-id=")) return std::nullopt;
  options.callerId = true;
  // "--caller-id" has 11 characters, so a longer arg has the "=" at index 11 and its command from
  // index 12. The bare form leaves callerIdCommand alone, so it keeps the default or a command set
  // by an earlier argument.
  if (arg.size() <= 11) return "";
  const std::string command = arg.substr(12);
  // Blanks are allowed, but control characters are not: a carriage return inside the text would
  // end the modem command early.
  const bool printable = std::all_of(command.begin(), command.end(),
                                     [](char c) { return c >= 0x20 && c < 0x7f; });
  if (command.empty() || !printable) {
    return "--caller-id= needs a modem command of printable characters, "
           "such as --caller-id=AT#CID=1";
  }
  options.callerIdCommand = command;
  return "";
}

// --com1 and --com2 with a device, as the next word or after "=": nothing
// when arg is neither, else the error ("" when it was taken).
std::optional<std::string> PortOption(const std::vector<std::string>& args,
                                      std::size_t& i, Options& options) {
  const std::string& arg = args[i];
  if (arg != "--com1" && arg != "--com2" && !arg.starts_with("--com1=") &&
      !arg.starts_with("--com2="))
    return std::nullopt;
  std::string device;
  // "--com1" has 6 characters: in "--com1=/dev/ttyUSB0" the device starts at index 7, and the
  // port's digit is at index 5 in both forms.
  if (arg.size() > 6) {
    device = arg.substr(7);
  } else if (i + 1 < args.size()) {
    device = args[++i];
  } else {
    return arg + " needs a device name, such as " + arg + " /dev/ttyUSB0";
  }
  // Reached by "--com1=" and by an empty next word. The message takes the first 6 characters, so
  // it names the option without its "=".
  if (device.empty()) return arg.substr(0, 6) + " needs a device name";
  (arg[5] == '1' ? options.com1 : options.com2) = device;
  return "";
}

// "--", --help and --version; false for any other argument.
bool TakeFlag(const std::string& arg, ParseState& state) {
  // The flags only set state and reading goes on, so a bad option after --help is still refused.
  // After "--" the later arguments are words, even those beginning with "-".
  if (arg == "--") {
    state.optionsEnded = true;
  } else if (arg == "--help" || arg == "-h") {
    state.options.help = true;
  } else if (arg == "--version") {
    state.options.version = true;
  } else {
    return false;
  }
  return true;
}

// An option with a value or a check of its own: nothing when arg is none of
// them, else the error ("" when it was taken).
std::optional<std::string> TakeOption(const std::vector<std::string>& args,
                                      std::size_t& i, ParseState& state) {
  Options& options = state.options;
  const std::string& arg = args[i];
  // An error with a value ends the search even when its text is empty, since that means the option
  // was taken. Testing the text instead would send a taken option on to the other takers.
  if (auto error = CallerIdOption(arg, options)) return error;
  if (arg == "--sip") {
    options.sip = true;
    return "";
  }
  if (auto error = PortOption(args, i, options)) return error;
  if (auto error = TransferOption(args, i, options)) {
    // Remembers the option's name for Finished, which can only tell whether --import was given
    // once all arguments are read.
    if (error->empty() && (arg == "--keep-macros" || arg == "--with-fax"))
      state.importOnly = arg;
    return error;
  }
  return FolderOption(args, i, options);
}

// The arguments into state; the refusal's message, or "".
std::string TakeArguments(const std::vector<std::string>& args, ParseState& state) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (state.optionsEnded || arg.size() < 2 || arg[0] != '-') {
      state.words.push_back(arg);
      continue;
    }
    if (!TakeFlag(arg, state)) {
      const std::optional<std::string> error = TakeOption(args, i, state);
      if (!error) return "unknown option " + arg + " (try --help)";
      if (!error->empty()) return *error;
    }
    state.givenAt[arg.substr(0, arg.find('='))] = state.line;
  }
  return "";
}

// One line of the options file; the refusal's message, or "".
std::string TakeRememberedLine(const RememberedLine& line, ParseState& state) {
  // What earlier lines have set is already in state, so this line's effect is found by comparing
  // with copies taken before it, not with the defaults.
  const std::size_t wordsBefore = state.words.size();
  const Options before = state.options;
  const std::string importOnlyBefore = state.importOnly;
  if (std::string error = TakeArguments(line.args, state); !error.empty()) return error;
  // Without this a remembered --keep-macros would make Finished refuse each run that has no
  // --import. The option itself stays set; only the demand for an import is dropped.
  state.importOnly = importOnlyBefore;  // a remembered import option waits for its use
  // Only options may be remembered. A line holding a list name or a link adds a word, and "--"
  // sets optionsEnded; both are refused, so the command line starts with no words and with options
  // still allowed. A line without arguments changes nothing and never reaches front().
  if (state.words.size() != wordsBefore || state.optionsEnded) {
    const std::string& first = line.args.front();
    return first + " is no option of tavlik";
  }
  const Options& now = state.options;
  // Refuses help, version and a transfer, which would otherwise take over each later run.
  if (now.help != before.help || now.version != before.version ||
      now.transfer != before.transfer) {
    return line.args.front() + " is for one run, not for the options file";
  }
  return "";
}

// The link among the words, taken out of them; the refusal's message, or "".
std::string TakeLink(ParseState& state) {
  const auto isLink = [](const std::string& word) { return LooksLikeLink(word); };
  auto& words = state.words;
  const auto found = std::find_if(words.begin(), words.end(), isLink);
  if (found == words.end()) return "";
  if (std::find_if(found + 1, words.end(), isLink) != words.end())
    return "one link at a time";
  if (state.options.transfer != Transfer::None)
    return "a link goes without --import, --export and --export-log";
  // The SIP line calls a global number in its international form.
  const PhoneLinkResult parsed =
      ParsePhoneLink(*found, state.options.sip ? "+" : state.options.plusPrefix);
  if (!parsed.link) return "cannot dial " + *found + ": " + parsed.error;
  if (parsed.link->kind == PhoneLink::Kind::Sip) {
    return "sip: links are not dialled: a SIP address names its own host "
           "(tel: and callto: links dial through the modem, or the SIP line of --sip)";
  }
  state.options.link = parsed.link;
  words.erase(found);
  return "";
}

CommandLineResult Finished(ParseState& state, std::string_view file) {
  if (std::string error = TakeLink(state); !error.empty()) return Refused(error);
  Options& options = state.options;
  if (!state.importOnly.empty() && options.transfer != Transfer::Import)
    return Refused(state.importOnly + " goes with --import");
  for (const Clash& clash : kClashes) {
    const auto lines = ClashingLines(state, clash);
    if (!lines) continue;
    // Both on the command line, or (the command line's having won) both in
    // the file: the later line is the one to mend.
    const int line = std::max(lines->first, lines->second);
    if (line == 0) return Refused(std::string(clash.why));
    return Refused(FileLine(file, line) + ": " + std::string(clash.why));
  }
  const std::string tail = JoinWords(state.words);
  if (tail.find('/') != std::string::npos) {
    return Refused("a list name cannot hold \"/\": lists live in the current directory");
  }
  options.listName = ListNameFromTail(tail);
  for (const auto& [option, line] : state.givenAt) {
    if (line != 0) options.givenIn.emplace(option, FileLine(file, line));
  }
  return CommandLineResult{options, ""};
}

// --help's lines are at most 79 columns; an option's text goes on in the
// 18th.
constexpr std::size_t kHelpWidth = 79;
constexpr std::size_t kHelpIndent = 17;

// An option's text: its first line, then the lines that go on under it, as
// they were wrapped by hand. Words made from the formats' table may make a
// line too wide: such a line gives its last words to the line after it (or
// a new one), and so on down, so that an option the table keeps within the
// width is given as it was wrapped.
std::string Fitted(std::string first, std::vector<std::string> more) {
  const std::string indent(kHelpIndent, ' ');
  std::vector<std::string> lines{std::move(first)};
  for (std::string& line : more) lines.push_back(indent + std::move(line));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t cut = lines[i].rfind(' ', kHelpWidth);
    if (lines[i].size() <= kHelpWidth || cut == std::string::npos || cut <= kHelpIndent)
      continue;
    const std::string rest = lines[i].substr(cut + 1);
    lines[i].resize(cut);
    if (i + 1 == lines.size()) {
      lines.push_back(indent + rest);
    } else {
      lines[i + 1].insert(kHelpIndent, rest + " ");
    }
  }
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::string ExportWordsSynopsis() {
  return contacts::Listed(&ContactFormat::exportWord, "|", "|");
}

std::string ImportHelp() {
  return Fitted("  --import FILE  add the contacts of a " +
                    contacts::Listed(&ContactFormat::name, ", ", " or ") +
                    " file (- reads standard",
                {"input) to LIST, one entry per number; entries already in",
                 "the list (same name, with or without its (type), and",
                 "the same digits) are skipped; a word such as unknown is",
                 "no number, an extension (x22) is dialled after a pause"});
}

std::string ExportHelp() {
  std::string option = "  --export " + ExportWordsSynopsis();
  option.resize(std::max(option.size() + 1, kHelpIndent + 6), ' ');
  return Fitted(option + "write LIST to standard output as " +
                    contacts::Listed(&ContactFormat::writtenAs, ", ", " or "),
                {"(a CSV cell that would begin with = + - @ gets a leading ',",
                 "which --import takes off again)"});
}

// The options file's lines but those left out, then the command line, into
// state; the refusal's message, or "".
std::string TakeAll(const std::vector<std::string>& args,
                    const std::vector<RememberedLine>& remembered, std::string_view file,
                    const std::set<int>& leftOut, ParseState& state) {
  for (const RememberedLine& line : remembered) {
    if (leftOut.contains(line.number)) continue;
    state.line = line.number;
    if (std::string error = TakeRememberedLine(line, state); !error.empty())
      return FileLine(file, line.number) + ": " + error;
  }
  state.line = 0;
  state.options.rememberedDir = std::exchange(state.options.dir, "");
  return TakeArguments(args, state);
}

// The options file's lines whose option clashes with one given on the
// command line: the command line wins for its run.
std::set<int> OverriddenLines(const ParseState& state) {
  std::set<int> lines;
  for (const Clash& clash : kClashes) {
    const auto given = ClashingLines(state, clash);
    if (given && (given->first == 0) != (given->second == 0))
      lines.insert(std::max(given->first, given->second));
  }
  return lines;
}

}  // namespace

// With no remembered lines the file name is never used, so an empty one will do.
CommandLineResult ParseCommandLine(const std::vector<std::string>& args) {
  return ParseCommandLine(args, {}, "");
}

CommandLineResult ParseCommandLine(const std::vector<std::string>& args,
                                   const std::vector<RememberedLine>& remembered,
                                   std::string_view file) {
  ParseState state;
  if (std::string error = TakeAll(args, remembered, file, {}, state); !error.empty())
    return Refused(error);
  // Taken again without the lines the command line overrides (leaving a line
  // out cannot make a line or an argument wrong that was right).
  if (const std::set<int> overridden = OverriddenLines(state); !overridden.empty()) {
    state = ParseState{};
    if (std::string error = TakeAll(args, remembered, file, overridden, state);
        !error.empty())
      return Refused(error);
  }
  return Finished(state, file);
}

std::string UsageText() {
  return "Usage: tavlik [--com1 DEVICE] [--com2 DEVICE] [--caller-id[=COMMAND]]\n"
         "              [--sip] [--plus=DIGITS] [--dir DIR] [--use-data-dir] [--help]\n"
         "              [--version] [tel:NUMBER|callto:NUMBER] [LIST]\n"
         "       tavlik --import FILE [--plus=DIGITS] [--keep-macros] [--with-fax]\n"
         "              [LIST]\n" +
         ("       tavlik --export " + ExportWordsSynopsis() + " [LIST]\n") +
         "       tavlik --export-log csv [LIST]\n"
         "\n"
         "A full-screen telephone dialer for a Hayes-command modem. Run it in the\n"
         "folder that holds your lists, in a terminal of at least 80 x 25.\n"
         "\n"
         "Options:\n"
         "  --com1 DEVICE  serial device for port 1 (default /dev/ttyS0)\n"
         "  --com2 DEVICE  serial device for port 2 (default /dev/ttyS1)\n"
         "  --caller-id    show who is calling on the main list: the modem's port\n"
         "                 stays open there and gets AT+VCID=1 (a voice modem's\n"
         "                 caller ID); --caller-id=COMMAND sends another command\n"
         "  --sip          dial over a SIP account instead of the modem, through\n"
         "                 baresip (see \"A SIP line\" below)\n"
         "  --plus=DIGITS  the international prefix (default 00): what a modem dials\n"
         "                 for the + of a number, what a + leading an imported\n"
         "                 number becomes, and without --sip what a + typed in a\n"
         "                 number field or leading a link becomes\n"
         "  --dir DIR      the folder of the lists, settings and logs (default: the\n"
         "                 TAVLIK_DIR variable, else the current folder)\n"
         "  --use-data-dir without --dir or TAVLIK_DIR use $XDG_DATA_HOME/tavlik\n"
         "                 (~/.local/share/tavlik, made when missing), not the\n"
         "                 current folder: the desktop entry's link handler does\n"
         "  --help         show this text and exit\n"
         "  --version      show the version and exit\n"
         "  LIST           the list to open (default tavlik): capitals, up to the\n"
         "                 first full stop, at most 8 characters\n"
         "\n"
         "Contacts in and out (no full screen; one line of what was done):\n" +
         ImportHelp() +
         "  --keep-macros  numbers of tavlik's own export keep their macro letters\n"
         "                 A to J (left off otherwise: an import dials the contact)\n"
         "  --with-fax     fax and pager numbers become entries too\n" +
         ExportHelp() +
         "  --export-log csv     write LIST's call log to standard output as CSV\n"
         "For example: tavlik --import phone.vcf mylist\n"
         "             tavlik --export csv mylist > mylist.csv\n"
         "\n"
         "Links: tavlik tel:+1-201-555-0123 (also callto:) opens the list with the\n"
         "entry of that number highlighted and the number on row 25; ENTER dials\n"
         "it, moving the bar or a double click forgets it. The call is an entry's\n"
         "only when the entry's whole number is the link's. A leading + becomes\n"
         "--plus (default 00; with --sip it stays); ;ext= and ;postd= are dialled\n"
         "after a pause. sip: links are not dialled.\n"
         "\n"
         "Remembered options: $XDG_CONFIG_HOME/tavlik/options (~/.config/tavlik/\n"
         "options) holds options one a line (--com1 /dev/ttyUSB0, --caller-id,\n"
         "--dir ~/phone; # begins a comment), read before the command line, which\n"
         "wins. A line that is no option stops the start with status 2.\n"
         "\n"
         "A real modem: name its device, for example a USB modem on port 1:\n"
         "  tavlik --com1 /dev/ttyUSB0\n"
         "and choose that port and its speed on the configure screen (F1, then\n"
         "\"Configure The Tavlik\"). The port is locked while it is in use, with\n"
         "/var/lock/LCK..NAME where that folder can be written (TAVLIK_LOCK_DIR\n"
         "names another folder).\n"
         "\n"
         "A SIP line (--sip): tavlik runs its own baresip for the account in\n"
         "$XDG_CONFIG_HOME/tavlik/sip-account (~/.config/tavlik/sip-account),\n"
         "which only you may read (chmod 600), one setting a line:\n"
         "  address = sip:alice@sip.example.net\n"
         "  password = s3cret            (also: user, proxy "
         "sip:HOST[:PORT][;transport=],\n"
         "                                transport udp|tcp|tls, register = no for no\n"
         "                                registrar, register_interval SECONDS,\n"
         "                                user_phone = yes for ;user=phone)\n"
         "A number is called as sip:DIGITS@sip.example.net (one that begins with\n"
         "+ as sip:+DIGITS@..., and a + typed stays); what follows a ~ is\n"
         "sent as keypad tones once the call is answered, and the call timer then\n"
         "starts by itself. Calls that come in show on the main list; ENTER\n"
         "answers. Sound goes through ALSA's default device; another device, or\n"
         "another sound, codec, SIP or network setting of baresip's (the README lists\n"
         "them), goes in $XDG_CONFIG_HOME/tavlik/baresip-config in baresip's own\n"
         "form, such as: audio_player alsa,plughw:1,0\n"
         "               audio_source alsa,plughw:1,0\n"
         "\n"
         "Files (all in the lists folder, names matched in any case):\n"
         "  tavlik.cnf     the settings and the dialing macros A to J (the file\n"
         "                 viewer may take options: less -N)\n"
         "  LIST.lst       the telephone list\n"
         "  LIST.log       the call log\n"
         "  LIST.old       the list as it was before the last sort\n"
         "\n"
         "Keys on the main list:\n"
         "  ENTER dial   F1 options menu   F5 narrow search   TAB number or note\n"
         "  / find a text in names, numbers and notes (/ and ENTER: the next)\n"
         "  + or Insert tag   - or Delete untag   Space tag all or none   ESC quit\n"
         "While it dials, ENTER cuts a wait short and ESC gives up. When the line\n"
         "rings, lift the phone and press ENTER; F5 then takes notes and ESC ends\n"
         "the call.\n"
         "\n"
         "Exit status: 0 when it ends (after a problem box too), 1 when it cannot\n"
         "start or a transfer cannot be done, 2 for a refused command line. More in\n"
         "tavlik(1).\n";
}

}  // namespace tavlik
