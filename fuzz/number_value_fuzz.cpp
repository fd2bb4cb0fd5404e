// The numeric value of a text (the settings' port and pause, the list's call
// counts) against the C library's own conversion of the same number.
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/number_value.h"
#include "dialing/settings_file.h"
#include "fuzz_check.h"

namespace {

// The number a text begins with, as strtod reads it: blanks skipped, sign,
// digits with a decimal point, an exponent (also written D) only when it has
// digits. 0 when there is no number.
double ReferenceValue(std::string_view text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return 0.0;
  std::string number;
  if (text[i] == '+' || text[i] == '-') number += text[i++];
  std::size_t digits = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
       ++i, ++digits)
    number += text[i];
  if (i < text.size() && text[i] == '.') {
    number += text[i++];
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
         ++i, ++digits)
      number += text[i];
  }
  if (digits == 0) return 0.0;
  if (i < text.size() &&
      (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
    std::size_t j = i + 1;
    std::string exponent = "e";
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent += text[j++];
    const std::size_t first = j;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
    if (j > first) number += exponent + std::string(text.substr(first, j - first));
  }
  const double value = std::strtod(number.c_str(), nullptr);
  return value == 0.0 ? 0.0 : value;
}

int ReferenceNumeric(std::string_view text) {
  const double rounded = std::nearbyint(ReferenceValue(text));
  if (rounded >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (rounded <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(rounded);
}

void CheckNumberValue(std::string_view text) {
  const double value = tavlik::NumberValue(text);
  const double reference = ReferenceValue(text);
  FUZZ_CHECK(value == reference);
  FUZZ_CHECK(tavlik::NumericValue(text) == ReferenceNumeric(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckNumberValue(tavlik::fuzz::AsText(data, size));
  return 0;
}
