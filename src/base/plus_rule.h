#pragma once
// One rule for a number's "+": a number whose first dialling character
// (digit, "*" or "#") comes after a "+" is in international form ("+49 30",
// "(+49) 30"). The list keeps the "+" as it was given; the line decides at
// the dial: the SIP line calls sip:+..., a modem dials the international
// prefix digits (--plus) in its place.
#include <string>
#include <string_view>

namespace tavlik {

// Where the "+" of an international number stands; npos when the number
// is not one.
std::size_t InternationalPlus(std::string_view number);

// The number with that "+" written as prefix (unchanged when there is none).
std::string WithPlusAs(std::string_view number, std::string_view prefix);

}  // namespace tavlik
