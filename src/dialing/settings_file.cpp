/*
 * Carries settings between the bytes of a file, the answers a user gives and a Settings object,
 * with one table of rows driving each pass. The row order is the line order of the file, so
 * reading and writing must walk the same table. FormatSettings writes the texts as they stand, so
 * PrepareForSave has to run before it for the onSave changes to reach the file.
 */
#include "dialing/settings_file.h"

#include <climits>
#include <optional>

#include "base/line_reader.h"
#include "base/number_value.h"
#include "base/text_rules.h"
#include "dialing/settings_table.h"

namespace tavlik {
namespace {

std::string Turned(std::string_view text, Letters letters) {
  return letters == Letters::kCapitals ? InCapitals(text) : std::string(text);
}

}  // namespace

int NumericValue(std::string_view text) {
  const double rounded = RoundHalfToEven(NumberValue(text));
  // Clamped before the cast, since converting a double outside the range of int is undefined.
  if (rounded >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (rounded <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(rounded);
}

int Settings::PortNumber() const { return NumericValue(comPort); }
int Settings::PauseLength() const { return NumericValue(pauseSeconds); }

bool ParseSettings(std::string_view bytes, Settings& settings) {
  const ByteSource source = BytesOf(bytes);
  LineReader reader(source);
  for (const SettingRow& row : SettingRows()) {
    const std::optional<std::string> value = reader.Next();
    if (value) {
      TextOf(settings, row) = Turned(*value, row.onRead);
    } else if (IsOptional(row)) {
      TextOf(settings, row) = row.defaultText != nullptr ? row.defaultText : "";
    } else {
      // Rows already read stay overwritten in settings when a required line is missing.
      return false;
    }
  }
  return true;
}

std::string FormatSettings(const Settings& settings) {
  std::string bytes;
  for (const SettingRow& row : SettingRows()) bytes += TextOf(settings, row) + "\r\n";
  return bytes;
}

void GiveDefaults(Settings& settings) {
  for (const SettingRow& row : SettingRows()) {
    std::string& text = TextOf(settings, row);
    // Only an empty text is filled, so a value already present survives.
    if (row.defaultText != nullptr && text.empty()) text = row.defaultText;
  }
}

void TakeAnswer(Settings& settings, const SettingRow& row, std::string_view answer) {
  TextOf(settings, row) = Turned(answer, row.onAnswer);
}

void PrepareForSave(Settings& settings) {
  for (const SettingRow& row : SettingRows()) {
    if (row.onSave != nullptr) TextOf(settings, row) = row.onSave(TextOf(settings, row));
  }
}

std::string RemovePauseRegister(std::string init) {
  const std::size_t start = init.find("S8");
  if (start == std::string::npos) return init;
  // Cuts up to the next capital letter: "ATS8=4X1" becomes "ATX1". With no capital after the "S8",
  // the text stays whole.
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
  // Only the first "^M" counts: "ATZ^M" becomes "ATZ", but "ATZ^MATX1^M" is kept whole.
  if (first != std::string::npos && first + 2 == init.size()) init.resize(first);
  return init;
}

const SettingRow* FirstRefusedSetting(const Settings& settings) {
  const SettingRow* refused = nullptr;
  for (const SettingRow& row : SettingRows()) {
    if (row.accepts == nullptr || row.accepts(TextOf(settings, row))) continue;
    // Picks the lowest question order, not the first row; on a tie the earlier row stays.
    if (refused == nullptr || row.question.order < refused->question.order)
      refused = &row;
  }
  return refused;
}

}  // namespace tavlik
