// The settings reader on arbitrary bytes, the writer's round trip, and the
// numeric value of a text against the C library's own conversion.
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "dialing/settings_file.h"
#include "fuzz_check.h"

namespace {

using tavlik::Settings;

// No value read from a file can hold a line end, so this marks a field that
// the reader has not touched.
const std::string kUntouched = "untouched\n";

Settings Untouched() {
  Settings settings;
  for (std::string* field :
       {&settings.comPort, &settings.baudRate, &settings.fileViewer, &settings.dialMode,
        &settings.pauseSeconds, &settings.initString, &settings.hangUpCommand,
        &settings.ignoreDigits}) {
    *field = kUntouched;
  }
  for (std::string& macro : settings.macros) macro = kUntouched;
  settings.portNumber = -7;
  settings.pauseLength = -7;
  return settings;
}

bool SameTexts(const Settings& a, const Settings& b) {
  return a.comPort == b.comPort && a.baudRate == b.baudRate &&
         a.fileViewer == b.fileViewer && a.dialMode == b.dialMode &&
         a.pauseSeconds == b.pauseSeconds && a.initString == b.initString &&
         a.hangUpCommand == b.hangUpCommand && a.ignoreDigits == b.ignoreDigits &&
         a.macros == b.macros;
}

bool HasSmallLetter(std::string_view text) {
  return text.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string_view::npos;
}

// The number a text begins with, as strtod reads it: blanks skipped, sign,
// digits with a decimal point, an exponent (also written D) only when it has
// digits. 0 when there is no number.
double ReferenceValue(std::string_view text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return 0.0;
  std::string number;
  if (text[i] == '+' || text[i] == '-') number += text[i++];
  std::size_t digits = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits)
    number += text[i];
  if (i < text.size() && text[i] == '.') {
    number += text[i++];
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
         ++i, ++digits)
      number += text[i];
  }
  if (digits == 0) return 0.0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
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
  const std::string_view bytes = tavlik::fuzz::AsText(data, size);
  CheckNumberValue(bytes.substr(0, bytes.find_first_of("\r\n")));

  Settings read = Untouched();
  const bool whole = tavlik::ParseSettings(bytes, read);
  // Line 18 is the last one read: it is set exactly when all were there.
  FUZZ_CHECK(whole == (read.macros[9] != kUntouched));
  if (read.fileViewer != kUntouched) FUZZ_CHECK(!HasSmallLetter(read.fileViewer));
  if (read.dialMode != kUntouched) FUZZ_CHECK(!HasSmallLetter(read.dialMode));
  if (read.comPort != kUntouched) {
    FUZZ_CHECK(read.portNumber == tavlik::NumericValue(read.comPort));
  }
  if (read.pauseSeconds != kUntouched) {
    FUZZ_CHECK(read.pauseLength == tavlik::NumericValue(read.pauseSeconds));
    CheckNumberValue(read.pauseSeconds);
  }
  if (!whole) return 0;

  const std::string written = tavlik::FormatSettings(read);
  Settings again;
  FUZZ_CHECK(tavlik::ParseSettings(written, again));
  FUZZ_CHECK(SameTexts(read, again));
  FUZZ_CHECK(again.portNumber == read.portNumber && again.pauseLength == read.pauseLength);
  FUZZ_CHECK(tavlik::FormatSettings(again) == written);
  // 18 lines, each ended by CR LF, with no other line end inside.
  std::size_t lines = 0;
  for (std::size_t at = 0; at < written.size(); ++lines) {
    const std::size_t end = written.find_first_of("\r\n", at);
    FUZZ_CHECK(end != std::string::npos && written.compare(end, 2, "\r\n") == 0);
    at = end + 2;
  }
  FUZZ_CHECK(lines == 18);
  return 0;
}
