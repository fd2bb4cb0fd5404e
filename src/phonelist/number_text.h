#pragma once
// Numbers from outside (an address book, a paste) as the list's number field
// holds them. The import and the entry screens share these rules, so a
// number means the same whichever way it came in.
#include <string>
#include <string_view>

namespace tavlik {

// What a "+" (the international prefix) becomes unless the user says.
inline constexpr std::string_view kDefaultPlusPrefix = "00";

// A number as the list's number field holds it, so that it dials the
// contact and nothing else:
// - digits and # * ( ) - ~ kept; blanks, dots and slashes dropped; "," and
//   ";" (pauses) and a lone p or w between digits written "~";
// - a leading "+" written as plusPrefix, and "(0)" after a country code
//   dropped ("+49 (0)30 1234" -> "0049301234");
// - an extension ("x22", "ext. 22", "extension 22", ";ext=22") written as a
//   pause and its digits ("~22");
// - letters become their keypad digits only in a vanity number, one that
//   is otherwise all digits and separators and begins with one
//   ("1-800-FLOWERS"); a macro letter never comes out.
// "" when the text is no number: a word ("unknown", "n/a"), no digit at
// all, or letters that are neither. Not cut: a result longer than the
// field is for the caller to skip.
std::string ListNumber(std::string_view number, std::string_view plusPrefix);

// The digits (and # *) of a number: two numbers with the same are the same
// number however they were written.
std::string NumberDigits(std::string_view number);
// The same for a number that may be a SIP address: its digits, or the
// address in small letters (its digits alone would make alice and bob one).
std::string SameNumberKey(std::string_view number);

}  // namespace tavlik
