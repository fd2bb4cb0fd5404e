#pragma once
// "tavlik.cnf": CP437 lines, one value each, CR LF, no keys, in the order of
// the settings table's rows (dialing/settings_table.h).
#include <string>
#include <string_view>

#include "dialing/settings.h"
#include "dialing/settings_table.h"

namespace tavlik {

inline constexpr const char* kSettingsFileName = "tavlik.cnf";

// NumberValue of the text rounded to the nearest whole number (halves to
// even), held within the range of an int.
int NumericValue(std::string_view text);

// Fills settings line by line as read (viewer and dial mode in capitals).
// Returns true when the kRequiredLines lines were there, an optional row
// that the file ends before taking its default; otherwise the fields read
// so far hold their new values and the others are untouched.
[[nodiscard]] bool ParseSettings(std::string_view bytes, Settings& settings);
std::string FormatSettings(const Settings& settings);

// The configure screen's defaults for the empty settings.
void GiveDefaults(Settings& settings);
// A configure screen's answer as the value of its setting.
void TakeAnswer(Settings& settings, const SettingRow& row, std::string_view answer);
// The checked answers as they are saved (the initialization string without
// its pause register and a trailing "^M").
void PrepareForSave(Settings& settings);
// Cuts the first "S8" register out of an initialization string.
std::string RemovePauseRegister(std::string init);
// Cuts a first "^M" that stands at the very end.
std::string CutTrailingSeparator(std::string init);
// The configure screen's checks, in the order of its questions: the first
// setting refused, or nullptr when all pass.
[[nodiscard]] const SettingRow* FirstRefusedSetting(const Settings& settings);

}  // namespace tavlik
