#pragma once
// The value of a number text as the program's files have always been read:
// leading blanks skipped, an optional sign, digits with an optional decimal
// point and exponent; reading stops at the first character that cannot
// continue the number, and no number at all gives 0. A value too large for a
// double gives an infinity of the right sign.
#include <string_view>

namespace tavlik {

double NumberValue(std::string_view text);

// The nearest whole number, halves to even (as std::nearbyint rounds by
// default); infinities and NaN stay as they are. The program's own, so that
// it needs no maths library at all.
double RoundHalfToEven(double value);

}  // namespace tavlik
