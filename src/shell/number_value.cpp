#include "shell/number_value.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace tavlik {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t SkipDigits(std::string_view text, std::size_t i) {
  while (i < text.size() && IsDigit(text[i])) ++i;
  return i;
}

}  // namespace

double LeadingNumberValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::size_t start = i;
  i = SkipDigits(text, i);
  bool anyDigit = i > start;
  if (i < text.size() && text[i] == '.') {
    const std::size_t fraction = i + 1;
    i = SkipDigits(text, fraction);
    anyDigit = anyDigit || i > fraction;
  }
  if (!anyDigit) return 0.0;

  // The mantissa in the form from_chars reads; an exponent counts only when
  // it has digits ("2E" is 2). D is the old double-precision exponent mark.
  std::string number(text.substr(start, i - start));
  if (i < text.size() &&
      (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    std::size_t j = i + 1;
    std::string exponent = "e";
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent += text[j++];
    const std::size_t digits = j;
    j = SkipDigits(text, j);
    if (j > digits) number += exponent + std::string(text.substr(digits, j - digits));
  }

  double value = 0.0;
  const auto [end, error] =
      std::from_chars(number.data(), number.data() + number.size(), value);
  if (error == std::errc::result_out_of_range) {
    // Too small rounds to 0; too large is an infinity. A mantissa that is
    // not 0 with a positive exponent can only overflow.
    const auto e = number.find('e');
    const bool tooLarge = e == std::string::npos || number[e + 1] != '-';
    value = tooLarge ? std::numeric_limits<double>::infinity() : 0.0;
  }
  (void)end;
  if (value == 0.0) return 0.0;  // never -0
  return negative ? -value : value;
}

}  // namespace tavlik
