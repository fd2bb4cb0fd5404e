/*
 * Holds the constant table that ties each line of the settings file to its member, question,
 * default, check and save step, with the lookups over it. Callers walk SettingRows() and reach a
 * row's string through TextOf, which follows either the member pointer or the macro index. Two
 * static_asserts stop a build whose rows break the table's rules.
 */
#include "dialing/settings_table.h"

#include <array>
#include <string_view>
#include <utility>

#include "dialing/settings_file.h"

namespace tavlik {
namespace {

constexpr Letters kAsGiven = Letters::kAsGiven;
constexpr Letters kCapitals = Letters::kCapitals;
constexpr SettingQuestion kNotAsked{};

bool IsWhole(std::string_view text) { return !text.empty(); }
// Rounding comes first, halves to even, so "0.5" counts as 0 and is refused.
bool IsNonZero(std::string_view text) { return NumericValue(text) != 0; }
// The form's allowed "0123469" are just the digits of these four speeds; 1300 can still be typed
// and is refused here.
bool IsSpeed(std::string_view text) {
  const int speed = NumericValue(text);
  return speed == 300 || speed == 1200 || speed == 2400 || speed == 9600;
}
bool IsViewer(std::string_view text) {
  return !text.empty() && text.find('.') == std::string_view::npos;
}
// The pause register is set from the pause seconds before every dial.
std::string InitForSave(std::string init) {
  // The register is cut first: where it stands after a "^M", only its removal can bring that "^M"
  // to the very end, where the second cut looks.
  return CutTrailingSeparator(RemovePauseRegister(std::move(init)));
}

constexpr SettingRow Macro(int index) {
  return {9 + index, nullptr, index,   kAsGiven, kNotAsked,
          kAsGiven,  nullptr, nullptr, nullptr};
}

// clang-format off
constexpr auto kRows = std::to_array<SettingRow>({
    {1, &Settings::comPort, -1, kAsGiven,
     {1, "What COM port does your modem use?", 2, 2, 44, 1, kAsGiven, "12"},
     kAsGiven, "1", IsNonZero, nullptr},
    {2, &Settings::baudRate, -1, kAsGiven,
     {2, "What baud rate do you want to use?", 4, 4, 44, 4, kAsGiven, "0123469"},
     kAsGiven, "1200", IsSpeed, nullptr},
    {3, &Settings::fileViewer, -1, kCapitals,
     {4, "What file viewer do you use?", 8, 8, 44, 8, kAsGiven, ""},
     kAsGiven, "TYPE", IsViewer, nullptr},
    {4, &Settings::dialMode, -1, kCapitals,
     {3, "Do you prefer Pulse or Tone dialing?", 6, 6, 44, 1, kCapitals, "TP"},
     kAsGiven, "T", IsWhole, nullptr},
    {5, &Settings::pauseSeconds, -1, kAsGiven,
     {5, "How many seconds to delay for the ~ sign?", 10, 10, 44, 1, kAsGiven, "123456789"},
     kAsGiven, "2", IsNonZero, nullptr},
    {6, &Settings::initString, -1, kAsGiven,
     {6, "What is your modem's initialization string?", 12, 13, 2, 50, kAsGiven, ""},
     kCapitals, "AT S7=45 M1 X4 V1 Q0 L3", IsWhole, InitForSave},
    {7, &Settings::hangUpCommand, -1, kAsGiven,
     {7, "What is your modem's hang up command?", 15, 16, 2, 50, kAsGiven, ""},
     kCapitals, "ATH0", IsWhole, nullptr},
    {8, &Settings::ignoreDigits, -1, kAsGiven,
     {8, "What numbers to ignore when dialing a phone number?", 18, 19, 2, 50, kAsGiven,
      "0123456789-()"},
     kAsGiven, nullptr, nullptr, nullptr},
    Macro(0), Macro(1), Macro(2), Macro(3), Macro(4),
    Macro(5), Macro(6), Macro(7), Macro(8), Macro(9),
});
// clang-format on

constexpr bool LinesInFileOrder() {
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    if (kRows[i].line != static_cast<int>(i) + 1) return false;
  }
  return true;
}
static_assert(LinesInFileOrder(), "the rows stand in the order of the file's lines");
// Eight settings and ten macros make 18 rows, exactly kRequiredLines, so no row is optional as the
// table stands.
static_assert(kRows.size() >= kRequiredLines, "every file's lines have their rows");

// A check is made where the user can mend it: on the configure screen.
constexpr bool CheckedSettingsAreAsked() {
  for (const SettingRow& row : kRows) {
    if (row.accepts != nullptr && row.question.order == 0) return false;
  }
  return true;
}
static_assert(CheckedSettingsAreAsked(), "every checked setting has a question");

}  // namespace

std::span<const SettingRow> SettingRows() { return kRows; }

const SettingRow& RowOf(std::string Settings::*text) {
  for (const SettingRow& row : kRows) {
    // Macro rows hold nullptr here, so a null text would match macro A's row.
    if (row.text == text) return row;
  }
  // A member without a row gets the COM port's row, not an error.
  return kRows.front();
}

const SettingRow& MacroRow(int macro) {
  for (const SettingRow& row : kRows) {
    // Named settings carry macro -1; the test of text keeps them from matching.
    if (row.text == nullptr && row.macro == macro) return row;
  }
  return kRows.front();
}

// The reference is to the string inside settings, so assigning through it changes the setting.
std::string& TextOf(Settings& settings, const SettingRow& row) {
  if (row.text != nullptr) return settings.*row.text;
  return settings.macros.at(static_cast<std::size_t>(row.macro));
}

const std::string& TextOf(const Settings& settings, const SettingRow& row) {
  if (row.text != nullptr) return settings.*row.text;
  return settings.macros.at(static_cast<std::size_t>(row.macro));
}

}  // namespace tavlik
