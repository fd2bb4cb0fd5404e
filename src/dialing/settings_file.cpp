#include "dialing/settings_file.h"

#include <array>
#include <climits>
#include <optional>

#include "base/line_reader.h"
#include "base/number_value.h"
#include "base/text_rules.h"

namespace tavlik {
namespace {

// The settings in file order.
template <class S>
auto Fields(S& s) -> std::array<decltype(&s.comPort), kSettingsLines> {
  return {&s.comPort,    &s.baudRate,      &s.fileViewer,   &s.dialMode,  &s.pauseSeconds,
          &s.initString, &s.hangUpCommand, &s.ignoreDigits, &s.macros[0], &s.macros[1],
          &s.macros[2],  &s.macros[3],     &s.macros[4],    &s.macros[5], &s.macros[6],
          &s.macros[7],  &s.macros[8],     &s.macros[9]};
}

}  // namespace

int NumericValue(std::string_view text) {
  const double rounded = RoundHalfToEven(NumberValue(text));
  if (rounded >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (rounded <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(rounded);
}

int Settings::PortNumber() const { return NumericValue(comPort); }
int Settings::PauseLength() const { return NumericValue(pauseSeconds); }

bool ParseSettings(std::string_view bytes, Settings& settings) {
  const ByteSource source = BytesOf(bytes);
  LineReader reader(source);
  const auto fields = Fields(settings);
  for (int line = 1; line <= kSettingsLines; ++line) {
    const std::optional<std::string> value = reader.Next();
    if (!value) return false;
    std::string& field = *fields[static_cast<std::size_t>(line - 1)];
    field = *value;
    if (line == 3 || line == 4) field = InCapitals(field);  // viewer, dial mode
  }
  return true;
}

std::string FormatSettings(const Settings& settings) {
  std::string bytes;
  for (const std::string* field : Fields(settings)) bytes += *field + "\r\n";
  return bytes;
}

void GiveDefaults(Settings& settings) {
  const auto fill = [](std::string& field, const char* value) {
    if (field.empty()) field = value;
  };
  fill(settings.comPort, "1");
  fill(settings.baudRate, "1200");
  fill(settings.dialMode, "T");
  fill(settings.fileViewer, "TYPE");
  fill(settings.pauseSeconds, "2");
  fill(settings.initString, "AT S7=45 M1 X4 V1 Q0 L3");
  fill(settings.hangUpCommand, "ATH0");
}

std::string RemovePauseRegister(std::string init) {
  const std::size_t start = init.find("S8");
  if (start == std::string::npos) return init;
  for (std::size_t i = start + 2; i < init.size(); ++i) {
    if (init[i] >= 'A' && init[i] <= 'Z') {
      init.erase(start, i - start);
      break;
    }
  }
  return init;
}

std::string CutTrailingSeparator(std::string init) {
  const std::size_t first = init.find("^M");
  if (first != std::string::npos && first + 2 == init.size()) init.resize(first);
  return init;
}

int CheckSettings(Settings& settings) {
  if (settings.PortNumber() == 0) return 1;
  const int speed = NumericValue(settings.baudRate);
  if (speed != 300 && speed != 1200 && speed != 2400 && speed != 9600) return 2;
  if (settings.dialMode.empty()) return 3;
  if (settings.fileViewer.empty()) return 4;
  if (settings.fileViewer.find('.') != std::string::npos) return 4;
  if (settings.PauseLength() == 0) return 5;
  if (settings.initString.empty()) return 6;
  if (settings.hangUpCommand.empty()) return 7;
  return 0;
}

}  // namespace tavlik
