#pragma once
// The texts of a dial: macro expansion, the ignored sequence, the dial
// command's characters and wait, and the modem command splits.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialing/settings.h"

namespace tavlik {

// What a telephone number may hold as typed: digits, pauses, the dial
// characters and the macro letters A-J.
inline constexpr std::string_view kPhoneCharacters = "~#*()-0123456789ABCDEFGHIJT";
// The same and the "+" of an international number, where the line keeps it
// (SIP); a modem's number fields type the --plus digits for it instead.
inline constexpr std::string_view kPhoneCharactersWithPlus =
    "+~#*()-0123456789ABCDEFGHIJT";

// Replaces macro letters A-J by their texts, lowest letter first, one
// occurrence a round. None when the macros name each other in a cycle (or a
// macro holds its own letter) so that the expansion would never end, or when
// the result would grow unreasonably long.
std::optional<std::string> ExpandMacros(const std::string& number,
                                        const MacroTable& macros);

// Cuts every occurrence of ignore out of number, first one first.
std::string RemoveIgnored(std::string number, std::string_view ignore);

// True for the characters a dial passes over: "-", blank, "(" and ")".
bool PassedOver(char c);
// True when a and b dial the same: an international number's "+" taken as
// plusPrefix, the characters a dial passes over left out, all the rest the
// same (the extension and the macro letters too).
bool SameDialledNumber(std::string_view a, std::string_view b,
                       std::string_view plusPrefix);

// What the modem receives after "ATD" + mode, one character at a time, and
// the wait that follows the dial command.
struct DialCharacters {
  std::vector<std::string> pieces;  // one SendModemText each
  int waitSeconds = 0;              // pauses + 3, + 7 for pulse dialing
};
DialCharacters BuildDialCharacters(std::string_view number, std::string_view dialMode,
                                   int pauseLength);

// The lines SendHangUp sends, in order (each followed by a 1-second wait).
std::vector<std::string> HangUpLines(std::string_view hangUpCommand);
// The lines of the initialization string, in order.
std::vector<std::string> InitLines(std::string_view initString);

// One command of the modem's preparation before a dial: the line that goes
// out (its CR included), the wait that follows it, and which part of the
// preparation it belongs to, which says what ESC in that wait leads to.
enum class PreparationPart {
  kHangUp,  // the hang-up command: the modem is on hook once it is sent
  kSetUp,   // the program's own commands from the settings (the pause length)
  kInit,    // the initialization string: ESC gives the dial up
};
struct PreparationCommand {
  std::string line;
  int waitSeconds = 1;
  PreparationPart part = PreparationPart::kSetUp;
  bool operator==(const PreparationCommand&) const = default;
};
// Everything the modem is sent before the dial command, in order: the
// hang-up command's parts, "AT S8=" with the pause length, and the
// initialization string's commands, the last waited on longer below 2400.
std::vector<PreparationCommand> PreparationCommands(const Settings& settings);

// True when a typed number, after expansion, holds only blanks, "~", digits,
// "-", "(" and ")".
bool ManualNumberAcceptable(std::string_view expanded);

}  // namespace tavlik
