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

// True when a typed number, after expansion, holds only blanks, "~", digits,
// "-", "(" and ")".
bool ManualNumberAcceptable(std::string_view expanded);

}  // namespace tavlik
