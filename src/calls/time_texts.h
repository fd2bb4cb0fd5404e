#pragma once
// Date and time texts. Every zero in them is shown as the letter O.
#include <string>
#include <string_view>

namespace tavlik {

std::string ZeroToLetterO(std::string_view text);
// "hh:mm:ss" (24-hour) to the 11-character 12-hour text, e.g. " 5:O5:O9 pm".
std::string ClockText(std::string_view timeText);
// "mm-dd-yyyy" to "July 4, 1993" (zeros as O).
std::string LongDateText(std::string_view dateText);
// "mm-dd-yyyy" to the 12-character "Jul  4, 1993" (zeros kept).
std::string LogDateText(std::string_view dateText);
// Whole seconds to "HH:MM:SS" (zeros as O); negative counts as 0.
std::string ElapsedText(long seconds);
// The month that a short name of LogDateText names ("Jan" 1 ... "Dec" 12);
// 0 for any other text.
int ShortMonthNumber(std::string_view name);

}  // namespace tavlik
