#pragma once
// Numbers from outside (an address book, a paste) as the list's number field
// holds them. The import and the entry screens share these rules, so a
// number means the same whichever way it came in.
#include <string>
#include <string_view>

namespace tavlik {

// What a "+" (the international prefix) becomes unless the user says.
inline constexpr std::string_view kDefaultPlusPrefix = "00";

// A number as the list's number field holds it: digits and # * ( ) - ~
// kept, blanks, dots and slashes dropped, a leading "+" written as
// plusPrefix, letters (vanity numbers) as their keypad digits, "," and ";"
// (pauses) as "~". At most 60 characters.
std::string ListNumber(std::string_view number, std::string_view plusPrefix);

}  // namespace tavlik
