/*
 * Cuts date and time texts at fixed positions and rebuilds them for display. Short or malformed
 * input does not throw: missing digits count as 0 and a missing piece is empty. The display texts
 * pass through ZeroToLetterO as their last step, while LogDateText keeps its zeros and takes its
 * month from the table ShortMonthNumber searches.
 */
#include "calls/time_texts.h"

#include <array>
#include <cstdio>

namespace tavlik {
namespace {

constexpr std::array<const char*, 12> kLongMonths = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<const char*, 12> kShortMonths = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The number the text holds from position pos on: its leading digits.
int DigitsAt(std::string_view text, std::size_t pos) {
  // At most four digits are taken, so value cannot pass 9999; "07-04-1993" from position 3 gives
  // 4, stopping at the dash.
  int value = 0;
  for (std::size_t i = pos;
       i < text.size() && i < pos + 4 && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

std::string_view Piece(std::string_view text, std::size_t pos, std::size_t length) {
  // substr throws when pos lies past the end, hence the test.
  return pos < text.size() ? text.substr(pos, length) : std::string_view{};
}

// Months outside 2 to 12 take January's name.
std::size_t MonthIndex(std::string_view dateText) {
  const int month = DigitsAt(dateText, 0);
  return month >= 2 && month <= 12 ? static_cast<std::size_t>(month - 1) : 0;
}

}  // namespace

std::string ZeroToLetterO(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c == '0') c = 'O';
  }
  return result;
}

std::string ClockText(std::string_view timeText) {
  const int hours = DigitsAt(timeText, 0);
  const char* marker = hours >= 12 ? "pm" : "am";
  // Hour 0 shows as 12 am, 12 stays 12 pm, and 17 becomes 5 pm.
  const int shown = hours == 0 ? 12 : (hours > 12 ? hours - 12 : hours);
  char hour[8];
  // The remainder keeps the hour to two characters even for a malformed four-digit one; a single
  // digit gets a leading blank.
  std::snprintf(hour, sizeof hour, "%2d", shown % 100);
  return ZeroToLetterO(std::string(hour) + ":" + std::string(Piece(timeText, 3, 5)) +
                       " " + marker);
}

std::string LongDateText(std::string_view dateText) {
  return ZeroToLetterO(std::string(kLongMonths[MonthIndex(dateText)]) + " " +
                       std::to_string(DigitsAt(dateText, 3)) + ", " +
                       std::string(Piece(dateText, 6, 4)));
}

std::string LogDateText(std::string_view dateText) {
  char day[8];
  std::snprintf(day, sizeof day, "%2d", DigitsAt(dateText, 3) % 100);
  return std::string(kShortMonths[MonthIndex(dateText)]) + " " + day + ", " +
         std::string(Piece(dateText, 6, 4));
}

std::string ElapsedText(long seconds) {
  if (seconds < 0) seconds = 0;
  char text[32];
  // Hours are not wrapped into days: 3725 gives "O1:O2:O5" and 360000 gives "1OO:OO:OO".
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  return ZeroToLetterO(text);
}

int ShortMonthNumber(std::string_view name) {
  for (std::size_t m = 0; m < kShortMonths.size(); ++m) {
    // The match is exact, capitals included: "jan" gives 0.
    if (name == kShortMonths[m]) return static_cast<int>(m + 1);
  }
  return 0;
}

}  // namespace tavlik
