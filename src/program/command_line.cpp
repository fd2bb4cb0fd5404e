/*
 * Turns the command line, with the options file's lines read before it, into one Options value or
 * a one-line refusal. TakeAll feeds both sources through TakeArguments and TakeOption into a
 * single ParseState, and Finished then takes out a link, checks which options go together and
 * makes the list name from the words left over. When an option of the command line clashes with a
 * remembered one, the whole parse is done a second time from an empty state without the losing
 * lines. Inside, errors travel as texts in which "" means success; Refused turns one into the
 * result with no options.
 */
#include "program/command_line.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "base/text_rules.h"
#include "program/option_table.h"

namespace tavlik {
namespace {

constexpr std::size_t kListNameLength = 8;

// The missing options are what tells a caller of a refusal. Messages come here without the
// program's name, which is put in front once.
CommandLineResult Refused(std::string message) {
  return CommandLineResult{std::nullopt, "tavlik: " + std::move(message)};
}

}  // namespace

// The order of the steps matters: "  phonebook1.lst" becomes "PHONEBOOK1.LST", then "PHONEBOOK1"
// at the full stop, then "PHONEBOO" at eight characters. Trailing blanks go last because either
// cut may leave one at the end, as in "MY LIST .X".
std::string ListNameFromTail(std::string_view tail) {
  const std::string_view words = TrimLeadingBlanks(tail);
  // The default stays in small letters, while a name given by the user is put in capitals.
  if (words.empty()) return "tavlik";
  std::string name = InCapitals(words);
  if (const std::size_t stop = name.find('.'); stop != std::string::npos)
    name.resize(stop);
  return std::string(TrimTrailingBlanks(Utf8Prefix(name, kListNameLength)));
}

namespace {

// What one pass gathers from both sources. A second pass needs a new one, since words and options
// only add up here.
struct ParseState {
  Options options;
  std::vector<std::string> words;
  // Set by "--", after which an argument that begins with "-" is a word of the list name. A
  // remembered line that sets it is refused, so the command line starts with it false.
  bool optionsEnded = false;
  // The last option given on the command line that goes only beside
  // another (--with-fax beside --import); a remembered one waits for its
  // use.
  const OptionRow* waiting = nullptr;
  int line = 0;  // the options file's line being taken; 0: the command line
  // Each option given, by its row's name, with where it was given last: its
  // line in the options file, or 0 for the command line.
  std::map<std::string, int, std::less<>> givenAt;
};

// Two options that cannot go together, and why: the rows' clashes.
struct Clash {
  // Views into the texts of the option table; a Clash owns nothing.
  std::string_view first;
  std::string_view second;
  std::string_view why;
};

// One of the two rows is enough to declare a clash, since ClashingLines looks up both names
// whichever row they came from. The order is the table's, so the first clash found there is the
// one a refusal tells.
std::vector<Clash> Clashes() {
  std::vector<Clash> clashes;
  for (const OptionRow& row : OptionRows()) {
    for (const OptionClash& clash : row.clashes)
      clashes.push_back({row.name, clash.other, clash.why});
  }
  return clashes;
}

// "FILE line N", for a message about a line of the options file.
std::string FileLine(std::string_view file, int line) {
  return std::string(file) + " line " + std::to_string(line);
}

// Where each of a clash's two options was given, when both were.
std::optional<std::pair<int, int>> ClashingLines(const ParseState& state,
                                                 const Clash& clash) {
  // The map's std::less<> lets a string_view be looked up without making a string of it.
  const auto first = state.givenAt.find(clash.first);
  const auto second = state.givenAt.find(clash.second);
  if (first == state.givenAt.end() || second == state.givenAt.end()) return std::nullopt;
  return std::pair{first->second, second->second};
}

// The refusal of an option's missing or wrong value: "--dir needs a
// folder, such as --dir ~/phone".
std::string ValueNeeded(const OptionRow& row) {
  // A row with a fixed set of words needs no text of its own here: the words are listed and the
  // first serves as the example. Other rows give their needs and example texts.
  const std::vector<std::string> words = OptionWords(row);
  const std::string name(row.name);
  const bool joined =
      row.argument == OptionArgument::Joined || row.argument == OptionArgument::Optional;
  // An optional value can be wrong only when "=" was written, so the message shows it:
  // "--caller-id= needs a modem command of printable characters, such as --caller-id=AT#CID=1". A
  // joined one reads "--plus needs the digits of the international prefix, such as --plus=00".
  return name + (row.argument == OptionArgument::Optional ? "=" : "") + " needs " +
         (words.empty() ? std::string(row.needs) : ListedText(words, ", ", " or ")) +
         ", such as " + name + (joined ? "=" : " ") +
         (words.empty() ? std::string(row.example) : words.front());
}

// The option of args[i], the row's, with its value (after "=", else the
// next word where the row takes one) into state; the refusal's message, or
// "".
std::string TakeOption(const OptionRow& row, const std::vector<std::string>& args,
                       std::size_t& i, ParseState& state) {
  // This goes on naming the option's own word after i has moved to its value.
  const std::string& arg = args[i];
  // Only settings may be remembered. The name is cut at "=", so that the message tells the option
  // without its value.
  if (state.line != 0 && row.kind != OptionKind::Setting)
    return arg.substr(0, arg.find('=')) + " is for one run, not for the options file";
  std::string value;
  bool valid = true;
  // FindOption matched neither name nor alias in full, so the argument is the name, "=" and a
  // value. The cut goes by the name's length, not by a search for "=", so "--caller-id=AT#CID=1"
  // gives "AT#CID=1" whole.
  if (arg != row.name && arg != row.alias) {
    value = arg.substr(row.name.size() + 1);
    // "=" with nothing after it is refused, even where the value may be left out.
    valid = !value.empty();
  } else if (row.argument == OptionArgument::Separate ||
             row.argument == OptionArgument::Joined) {
    // The next word is the value even when it begins with "-", which lets "--import -" name
    // standard input. A joined option takes the next word too: "--plus 00" is as good as
    // "--plus=00".
    valid = i + 1 < args.size() && !args[i + 1].empty();
    // Moving i also moves the loop of TakeArguments, which would otherwise take the value for a
    // word of the list name.
    if (i + 1 < args.size()) value = args[++i];
  }
  const std::vector<std::string> words = OptionWords(row);
  if (!words.empty() && std::find(words.begin(), words.end(), value) == words.end())
    valid = false;
  if (!valid) return ValueNeeded(row);
  // This must come before take, which overwrites the transfer. The same transfer given twice is
  // refused as well.
  if (row.kind == OptionKind::Transfer && state.options.transfer != Transfer::None)
    return OptionNames(OptionKind::Transfer) + " go one at a time";
  // A take function may have stored the value before it returns false; the refusal drops the whole
  // state, so nothing of it is used.
  if (!row.take(state.options, value)) return ValueNeeded(row);
  // Only noted here, because the partner may still follow further along the command line; Finished
  // looks for it.
  if (!row.goesWith.empty() && state.line == 0) state.waiting = &row;
  state.givenAt[std::string(row.name)] = state.line;
  return "";
}

// The arguments into state; the refusal's message, or "".
std::string TakeArguments(const std::vector<std::string>& args, ParseState& state) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A single "-" and an empty argument are words, not options. The length test also keeps arg[0]
    // from being read in an empty argument.
    if (state.optionsEnded || arg.size() < 2 || arg[0] != '-') {
      state.words.push_back(arg);
    } else if (arg == "--") {
      state.optionsEnded = true;
    } else if (const OptionRow* row = FindOption(arg); row == nullptr) {
      // This ends the parse at the first unknown option; what follows it is not looked at.
      return "unknown option " + arg + " (try --help)";
    } else if (std::string error = TakeOption(*row, args, i, state); !error.empty()) {
      return error;
    }
  }
  return "";
}

// One line of the options file; the refusal's message, or "".
std::string TakeRememberedLine(const RememberedLine& line, ParseState& state) {
  // TakeArguments accepts plain words, which a line of the file may not hold, so a change in their
  // count shows that one was there.
  const std::size_t wordsBefore = state.words.size();
  if (std::string error = TakeArguments(line.args, state); !error.empty()) return error;
  if (state.words.size() != wordsBefore || state.optionsEnded) {
    // There is a first argument here: an empty line could neither add a word nor end the options.
    const std::string& first = line.args.front();
    return first + " is no option of tavlik";
  }
  return "";
}

// The link among the words, taken out of them; the refusal's message, or "".
std::string TakeLink(ParseState& state) {
  // Runs after all arguments are taken, because the result depends on the transfer, the line and
  // the --plus digits, which may stand after the link.
  const auto isLink = [](const std::string& word) { return LooksLikeLink(word); };
  auto& words = state.words;
  const auto found = std::find_if(words.begin(), words.end(), isLink);
  if (found == words.end()) return "";
  // The second search starts behind the first link, so any further one is found.
  if (std::find_if(found + 1, words.end(), isLink) != words.end())
    return "one link at a time";
  if (state.options.transfer != Transfer::None)
    return "a link goes without " + OptionNames(OptionKind::Transfer);
  // The SIP line calls a global number in its international form.
  const PhoneLinkResult parsed = ParsePhoneLink(
      *found, state.options.line->keepsPlus ? "+" : state.options.plusPrefix);
  if (!parsed.link) return "cannot dial " + *found + ": " + parsed.error;
  if (parsed.link->kind == PhoneLink::Kind::Sip) {
    // A link of this kind can be well formed and still be refused, since it is the chosen line
    // that decides whether such addresses can be called.
    if (!state.options.line->callsSipAddresses) {
      return "sip: links are dialled only on the SIP line (--sip): a SIP address "
             "names its own host (tel: and callto: links dial through the modem too)";
    }
    // An empty number marks an address that parsed as a link but is not in a form the line can
    // call.
    if (parsed.link->dialNumber.empty()) {
      return "cannot dial " + *found +
             ": the SIP line calls sip:USER@HOST or sip:USER, of letters, digits, "
             "@ . - _, at most 60 characters (no sips:)";
    }
  }
  state.options.link = parsed.link;
  // The erase comes last because found, used in the messages above, is no longer valid after it.
  // "tel:+1-201-555-0123 mylist" leaves "mylist" for the list name.
  words.erase(found);
  return "";
}

// The link goes first, so that its text neither becomes part of the list name nor meets the test
// for "/".
CommandLineResult Finished(ParseState& state, std::string_view file) {
  if (std::string error = TakeLink(state); !error.empty()) return Refused(error);
  Options& options = state.options;
  // The partner counts wherever it stood, before or after the option that waits for it.
  if (state.waiting != nullptr && !state.givenAt.contains(state.waiting->goesWith)) {
    return Refused(std::string(state.waiting->name) + " goes with " +
                   std::string(state.waiting->goesWith));
  }
  for (const Clash& clash : Clashes()) {
    const auto lines = ClashingLines(state, clash);
    if (!lines) continue;
    // Both on the command line, or (the command line's having won) both in
    // the file: the later line is the one to mend.
    const int line = std::max(lines->first, lines->second);
    // The later line is 0 only when both are, so there is no line of the file to name.
    if (line == 0) return Refused(std::string(clash.why));
    return Refused(FileLine(file, line) + ": " + std::string(clash.why));
  }
  // Both separators are one blank, so the arguments "my" and "list" make the same name as the
  // single argument "my list".
  const std::string tail = ListedText(state.words, " ", " ");
  if (tail.find('/') != std::string::npos) {
    return Refused("a list name cannot hold \"/\": lists live in the current directory");
  }
  options.listName = ListNameFromTail(tail);
  for (const auto& [option, line] : state.givenAt) {
    if (line != 0) options.givenIn.emplace(option, FileLine(file, line));
  }
  return CommandLineResult{options, ""};
}

// The options file's lines but those left out, then the command line, into
// state; the refusal's message, or "".
std::string TakeAll(const std::vector<std::string>& args,
                    const std::vector<RememberedLine>& remembered, std::string_view file,
                    const std::set<int>& leftOut, ParseState& state) {
  for (const RememberedLine& line : remembered) {
    // A line left out is not parsed at all, so each option on it goes, not just the one that
    // clashed.
    if (leftOut.contains(line.number)) continue;
    // TakeOption reads this to refuse options meant for one run and to note where each was given.
    state.line = line.number;
    if (std::string error = TakeRememberedLine(line, state); !error.empty())
      return FileLine(file, line.number) + ": " + error;
  }
  state.line = 0;
  // Done between the two sources, so that dir afterwards holds only what the command line gave.
  // ChooseListsFolder needs them apart, because TAVLIK_DIR ranks below the one and above the
  // other.
  state.options.rememberedDir = std::exchange(state.options.dir, "");
  return TakeArguments(args, state);
}

// The options file's lines whose option clashes with one given on the
// command line: the command line wins for its run.
std::set<int> OverriddenLines(const ParseState& state) {
  std::set<int> lines;
  for (const Clash& clash : Clashes()) {
    const auto given = ClashingLines(state, clash);
    if (given && (given->first == 0) != (given->second == 0))
      lines.insert(std::max(given->first, given->second));
  }
  return lines;
}

}  // namespace

CommandLineResult ParseCommandLine(const std::vector<std::string>& args) {
  return ParseCommandLine(args, {}, "");
}

// The first pass takes everything, since which lines are overridden is known only once the whole
// command line has been read. A line that is wrong in itself is therefore refused even when a
// second pass would leave it out.
CommandLineResult ParseCommandLine(const std::vector<std::string>& args,
                                   const std::vector<RememberedLine>& remembered,
                                   std::string_view file) {
  ParseState state;
  if (std::string error = TakeAll(args, remembered, file, {}, state); !error.empty())
    return Refused(error);
  // Taken again without the lines the command line overrides (leaving a line
  // out cannot make a line or an argument wrong that was right).
  if (const std::set<int> overridden = OverriddenLines(state); !overridden.empty()) {
    // Without a fresh state the second pass would add to the first: "mylist" would become "mylist
    // mylist", a transfer would be refused as a second one, and the overridden option would still
    // be set.
    state = ParseState{};
    if (std::string error = TakeAll(args, remembered, file, overridden, state);
        !error.empty())
      return Refused(error);
  }
  return Finished(state, file);
}

// The usage lines and both option lists come from the option table, so a new row shows up here by
// itself. The rest is wrapped by hand and must be kept in step with the code when a key, a file or
// an exit status changes.
std::string UsageText() {
  return UsageLines() +
         "\n"
         "A full-screen telephone dialer for a Hayes-command modem. Run it in the\n"
         "folder that holds your lists, in a terminal of at least 80 x 25.\n"
         "\n"
         "Options:\n" +
         OptionsHelp(true) +
         "  LIST           the list to open (default tavlik): capitals, up to the\n"
         "                 first full stop, at most 8 characters\n"
         "\n"
         "Contacts in and out (no full screen; one line of what was done):\n" +
         OptionsHelp(false) +
         "For example: tavlik --import phone.vcf mylist\n"
         "             tavlik --export csv mylist > mylist.csv\n"
         "\n"
         "Links: tavlik tel:+1-201-555-0123 (also callto:) opens the list with the\n"
         "entry of that number highlighted and the number on row 25; ENTER dials\n"
         "it, moving the bar or a double click forgets it. The call is an entry's\n"
         "only when the entry's whole number is the link's. A leading + becomes\n"
         "--plus (default 00; with --sip it stays); ;ext= and ;postd= are dialled\n"
         "after a pause. sip: links are dialled only with --sip, as the address\n"
         "they name (sip:alice@example.org, its parameters left off).\n"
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
         "starts by itself. A call that comes in is told on row 25 of every\n"
         "screen with one beep; on the main list ENTER answers the one shown and\n"
         "ESC declines it (logged as declined), and one that comes during a call\n"
         "is offered when the call ends. In the call timer digits, * and # go to\n"
         "the far end as keypad tones, shown on row 25. A number may be a SIP\n"
         "address, sip:alice@example.org or sip:alice at the account's host:\n"
         "after sip: the number field takes letters as typed, digits, @ . - _;\n"
         "it is called as it stands, no macros (without --sip such an entry is\n"
         "not dialled). --sip --import brings a vCard's IMPP:sip: and X-SIP\n"
         "addresses as entries. The account's address and whether it is\n"
         "registered (or why not) stand in the version box and atop the\n"
         "configure screen. Sound goes through ALSA's default device; another\n"
         "device, or another sound, codec, SIP or network setting of baresip's\n"
         "(the README lists them), goes in $XDG_CONFIG_HOME/tavlik/baresip-config\n"
         "in baresip's own form, such as:\n"
         "               audio_player alsa,plughw:1,0\n"
         "               audio_source alsa,plughw:1,0\n"
         "\n"
         "Files (all in the lists folder, names matched in any case):\n"
         "  tavlik.cnf     the settings and the dialing macros A to J (the file\n"
         "                 viewer may take options: less -N)\n"
         "  LIST.lst       the telephone list\n"
         "  LIST.log       the call log\n"
         "  LIST.calls     with --sip or --caller-id: one line a call (direction,\n"
         "                 number, name, ISO 8601 start, seconds, outcome; tab-\n"
         "                 separated UTF-8), for F2 and --export-log\n"
         "  LIST.old       the list as it was before the last sort\n"
         "\n"
         "Keys on the main list:\n"
         "  ENTER dial   F1 options menu   F5 narrow search   TAB number or note\n"
         "  / find a text in names, numbers and notes (/ and ENTER: the next)\n"
         "  + or Insert tag   - or Delete untag   Space tag all or none   ESC quit\n"
         "  F2 (with --sip or --caller-id) the recent calls, newest first; the\n"
         "     version box counts those missed since: ENTER calls the highlighted\n"
         "     one back (an entry's number dials the entry), F1 adds it to the list\n"
         "While it dials, ENTER cuts a wait short and ESC gives up. When the line\n"
         "rings, lift the phone and press ENTER; F5 then takes notes and ESC ends\n"
         "the call.\n"
         "\n"
         "Exit status: 0 when it ends (after a problem box too), 1 when it cannot\n"
         "start or a transfer cannot be done, 2 for a refused command line. More in\n"
         "tavlik(1).\n";
}

}  // namespace tavlik
