#include "base/number_value.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

namespace tavlik {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t SkipDigits(std::string_view text, std::size_t i) {
  while (i < text.size() && IsDigit(text[i])) ++i;
  return i;
}

// The power of ten of the first significant digit of a number that
// from_chars found out of range ("120e5" gives 7, "0.05" gives -2): its
// mantissa and its exponent together decide whether it overflowed. The
// exponent is held at a bound far beyond any double's range.
long DecimalOrder(std::string_view number) {
  const std::size_t e = number.find('e');
  const std::string_view mantissa = number.substr(0, e);
  long exponent = 0;
  if (e != std::string_view::npos) {
    std::size_t j = e + 1;
    const bool negative = number[j] == '-';
    if (number[j] == '+' || negative) ++j;
    for (; j < number.size(); ++j) {
      exponent = std::min(exponent * 10 + (number[j] - '0'), 1'000'000L);
    }
    if (negative) exponent = -exponent;
  }
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_not_of("0.");
  if (first == std::string_view::npos) return 0;  // all zeros: never out of range
  const long order = first < point ? static_cast<long>(point - first) - 1
                                   : -static_cast<long>(first - point);
  return order + exponent;
}

}  // namespace

double NumberValue(std::string_view text) {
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
    // Too small rounds to 0; too large is an infinity.
    value = DecimalOrder(number) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  (void)end;
  if (value == 0.0) return 0.0;  // never -0
  return negative ? -value : value;
}

double RoundHalfToEven(double value) {
  // From 2^52 on every double is whole. Below it, adding and taking away 2^52
  // leaves the value rounded to a whole number in the default rounding mode,
  // which takes halves to the even neighbour.
  constexpr double kWhole = 4503599627370496.0;  // 2^52
  if (!(value < kWhole && value > -kWhole) || value == 0) return value;
  const double magnitude = value < 0 ? -value : value;
  const double rounded = (magnitude + kWhole) - kWhole;
  return value < 0 ? -rounded : rounded;
}

}  // namespace tavlik
