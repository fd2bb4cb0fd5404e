#pragma once
// tavlik [--com1 DEVICE] [--com2 DEVICE] [--caller-id[=COMMAND]] [--help]
//        [--version] [LIST...]
//        [--plus=DIGITS] [LIST...]
// tavlik --import FILE [--plus=DIGITS] [--keep-macros] [--with-fax] [LIST...]
// tavlik --export vcf|csv [LIST...]    tavlik --export-log csv [LIST...]
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "phonelist/number_text.h"

namespace tavlik {

// A transfer runs instead of the full screen.
enum class Transfer { None, Import, ExportVcf, ExportCsv, ExportLogCsv };

struct Options {
  std::string com1 = "/dev/ttyS0";
  std::string com2 = "/dev/ttyS1";
  std::string listName = "tavlik";
  bool callerId = false;  // watch the modem for callers on the main list
  std::string callerIdCommand = "AT+VCID=1";
  bool help = false;
  bool version = false;
  Transfer transfer = Transfer::None;
  std::string importFile;                      // "-": standard input
  std::string plusPrefix{kDefaultPlusPrefix};  // what a "+" typed or imported becomes
  bool keepMacros = false;  // an import keeps own exports' macro letters
  bool withFax = false;     // an import brings fax and pager numbers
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
std::string UsageText();

}  // namespace tavlik
