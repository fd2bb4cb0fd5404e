#pragma once
// tavlik [--com1 DEVICE] [--com2 DEVICE] [--caller-id[=COMMAND]] [--sip] [--help]
//        [--version] [LIST...]
//        [--plus=DIGITS] [LIST...]
// tavlik --import FILE [--plus=DIGITS] [--keep-macros] [--with-fax] [LIST...]
// tavlik --export WORD [LIST...]       tavlik --export-log csv [LIST...]
// tavlik [--dir DIR] [--use-data-dir] [OPTIONS] tel:NUMBER|callto:NUMBER [LIST...]
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contacts/contact_formats.h"
#include "dialing/phone_link.h"
#include "lines/line_kinds.h"
#include "lines/modem_channel.h"
#include "phonelist/number_text.h"

namespace tavlik {

// A transfer runs instead of the full screen.
enum class Transfer { None, Import, Export, ExportLogCsv };

struct Options {
  std::string com1{kDefaultPort1};
  std::string com2{kDefaultPort2};
  std::string listName = "tavlik";
  bool callerId = false;  // watch the modem for callers on the main list
  std::string callerIdCommand = "AT+VCID=1";
  // The kind of line dials go out on: the one its option chose, else the
  // first (the modem).
  const LineKind* line = kLineKinds;
  bool help = false;
  bool version = false;
  Transfer transfer = Transfer::None;
  std::string importFile;  // "-": standard input
  // What --export writes: a row of the formats' table that writes lists.
  const contacts::ContactFormat* exportFormat = nullptr;
  std::string plusPrefix{
      kDefaultPlusPrefix};  // what a "+" typed, imported, linked becomes
  bool keepMacros = false;  // an import keeps own exports' macro letters
  bool withFax = false;     // an import brings fax and pager numbers
  // Where the lists live, and what a link handed over.
  std::string dir;                // --dir on the command line
  std::string rememberedDir;      // --dir in the options file
  bool useDataDir = false;        // --use-data-dir: never the current folder
  std::optional<PhoneLink> link;  // tel:, callto: (sip: is refused)
  // The options the options file gave (by name, such as "--com1") and
  // where: "FILE line N", for a later refusal of the value to name.
  std::map<std::string, std::string, std::less<>> givenIn;
};

// One line of the options file as command-line words, with its number.
struct RememberedLine {
  int number = 0;
  std::vector<std::string> args;
};

struct CommandLineResult {
  std::optional<Options> options;  // none: refused
  std::string error;               // the one-line message when refused
};

// The list name from the words after the options, joined by single blanks:
// leading blanks removed, capitals, cut before the first full stop, at most
// 8 characters, trailing blanks removed; empty gives "tavlik".
std::string ListNameFromTail(std::string_view tail);
CommandLineResult ParseCommandLine(const std::vector<std::string>& args);
// The options file's lines (read from file) first, then the command line,
// which wins: a remembered option that cannot go with one given on the
// command line (--caller-id beside --sip) is left out for this run. A line
// that is no option to remember, or two lines that cannot go together, are
// refused, naming file and line.
CommandLineResult ParseCommandLine(const std::vector<std::string>& args,
                                   const std::vector<RememberedLine>& remembered,
                                   std::string_view file);
std::string UsageText();

}  // namespace tavlik
