#pragma once
// "tavlik.cnf": 18 CP437 lines, one value each, CR LF, no keys:
// comPort, baudRate, fileViewer, dialMode, pauseSeconds, initString,
// hangUpCommand, ignoreDigits, then the macros A to J.
#include <string>
#include <string_view>

#include "base/number_value.h"
#include "dialing/settings.h"

namespace tavlik {

inline constexpr const char* kSettingsFileName = "tavlik.cnf";
inline constexpr int kSettingsLines = 18;

// NumberValue of the text rounded to the nearest whole number (halves to
// even), held within the range of an int.
int NumericValue(std::string_view text);

// Fills settings line by line as read (viewer and dial mode in capitals, the
// two numbers derived). Returns true when all 18 lines were there; otherwise
// the fields read so far hold their new values and the others are untouched.
bool ParseSettings(std::string_view bytes, Settings& settings);
std::string FormatSettings(const Settings& settings);

// The configure screen's defaults for the empty settings.
void GiveDefaults(Settings& settings);
// Cuts the first "S8" register out of an initialization string.
std::string RemovePauseRegister(std::string init);
// Cuts a first "^M" that stands at the very end.
std::string CutTrailingSeparator(std::string init);
// The configure screen's eight checks; 0 when all pass, else the faulty
// field (1-8).
int CheckSettings(Settings& settings);

}  // namespace tavlik
