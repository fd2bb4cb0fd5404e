/*
 * Writes a call as a fixed-column log line with its note lines, and reads such a line back.
 * LogRecord and ReadLogRecord rest on the same column offsets, so a change of layout must be made
 * in both. Reading checks the blanks between the columns, then hands each column to its own
 * reader, which must use it up to the end; one failure makes the line no record.
 */
#include "calls/call_log.h"

#include "calls/time_texts.h"

namespace tavlik {
namespace {

// Where the record line's columns begin (from 0): " " + name + 5 blanks,
// the date, 3 blanks, the clock time, 3 blanks, the length.
constexpr std::size_t kDateAt = 42, kDateWidth = 12;
constexpr std::size_t kTimeAt = 57, kTimeWidth = 11;
constexpr std::size_t kLengthAt = 71;

// Reads the digits of text from pos, the letter O taken as 0: at least
// `least`, at most `most` of them. Blanks before them are skipped when
// `padded`. Advances pos past what was read.
std::optional<long> NumberAt(std::string_view text, std::size_t& pos, std::size_t least,
                             std::size_t most, bool padded = false) {
  // Each blank uses up one place of the width: with least and most at 2, " 5" skips one blank and
  // then takes exactly one digit. Blanks alone leave count at 0, which is refused below.
  if (padded) {
    while (pos < text.size() && text[pos] == ' ' && least > 0) {
      ++pos;
      --least;
      --most;
    }
  }
  long value = 0;
  std::size_t count = 0;
  while (pos < text.size() && count < most) {
    const char c = text[pos];
    if (c != 'O' && (c < '0' || c > '9')) break;
    value = value * 10 + (c == 'O' ? 0 : c - '0');
    ++pos;
    ++count;
  }
  if (count < least || count == 0) return std::nullopt;
  return value;
}

// On a mismatch pos stays where it was, which lets ReadTime try " pm" and then " am" at the same
// place.
bool TakeText(std::string_view text, std::size_t& pos, std::string_view expected) {
  if (text.substr(pos, expected.size()) != expected) return false;
  pos += expected.size();
  return true;
}

// "Jan  5, 2OO1".
bool ReadDate(std::string_view column, LogRecordLine& record) {
  record.month = ShortMonthNumber(column.substr(0, 3));
  std::size_t pos = 3;
  if (record.month == 0 || !TakeText(column, pos, " ")) return false;
  const auto day = NumberAt(column, pos, 2, 2, true);
  if (!day || !TakeText(column, pos, ", ")) return false;
  const auto year = NumberAt(column, pos, 4, 4);
  if (!year || pos != column.size() || *day < 1 || *day > 31) return false;
  record.day = static_cast<int>(*day);
  record.year = static_cast<int>(*year);
  return true;
}

// " 9:O5:O7 pm".
bool ReadTime(std::string_view column, LogRecordLine& record) {
  std::size_t pos = 0;
  const auto hour = NumberAt(column, pos, 2, 2, true);
  if (!hour || *hour < 1 || *hour > 12 || !TakeText(column, pos, ":")) return false;
  const auto minute = NumberAt(column, pos, 2, 2);
  if (!minute || *minute > 59 || !TakeText(column, pos, ":")) return false;
  const auto second = NumberAt(column, pos, 2, 2);
  if (!second || *second > 59) return false;
  const bool pm = TakeText(column, pos, " pm");
  if (!pm && !TakeText(column, pos, " am")) return false;
  if (pos != column.size()) return false;
  // 12 % 12 is 0, so 12 am becomes hour 0 and 12 pm hour 12, while 9 pm becomes 21.
  record.hour = static_cast<int>(*hour % 12 + (pm ? 12 : 0));
  record.minute = static_cast<int>(*minute);
  record.second = static_cast<int>(*second);
  return true;
}

// "OO:1O:O5", the hours as wide as they grew.
bool ReadLength(std::string_view column, LogRecordLine& record) {
  std::size_t pos = 0;
  const auto hours = NumberAt(column, pos, 2, 9);
  if (!hours || !TakeText(column, pos, ":")) return false;
  const auto minutes = NumberAt(column, pos, 2, 2);
  if (!minutes || *minutes > 59 || !TakeText(column, pos, ":")) return false;
  const auto seconds = NumberAt(column, pos, 2, 2);
  if (!seconds || *seconds > 59) return false;
  while (pos < column.size() && column[pos] == ' ') ++pos;  // trailing blanks
  if (pos != column.size()) return false;
  // "OO:1O:O5" gives 0 + 600 + 5 = 605.
  record.lengthSeconds = *hours * 3600 + *minutes * 60 + *seconds;
  return true;
}

}  // namespace

// The words stand over the middle of their columns: "Date" starts at 46, over a column that runs
// from 42 to 53.
std::string LogHeader() {
  std::string header = " Name" + std::string(41, ' ') + "Date" + std::string(11, ' ') +
                       "Time" + std::string(7, ' ') + "Length\r\n";
  header += " " + std::string(78, '\xCD') + "\r\n";
  return header;
}

std::string LogRecord(std::string_view logName, std::string_view startDate,
                      std::string_view startTime, std::string_view lengthText,
                      const CallNotes& notes) {
  // Cut or padded to exactly 36 characters, so that the date starts at 42 whatever the name's
  // length.
  std::string name(logName.substr(0, kLogNameWidth));
  name.resize(kLogNameWidth, ' ');
  std::string record = " " + name + "     ";
  if (logName.size() > kLogNameWidth) record[39] = '>';  // position 40
  record += ZeroToLetterO(LogDateText(startDate)) + "   " + ClockText(startTime) + "   " +
            ZeroToLetterO(lengthText) + "\r\n";

  // Only the empty notes at the end are dropped: with text in the first and third, written is 3
  // and the empty second still gets its line, so the third keeps its place.
  std::size_t written = 0;  // note lines up to the last one that holds text
  for (std::size_t i = notes.size(); i > 0; --i) {
    if (!notes[i - 1].empty()) {
      written = i;
      break;
    }
  }
  for (std::size_t i = 0; i < written; ++i) record += "   " + notes[i] + "\r\n";
  return record;
}

// The line must come without its CR LF, as ReadLength accepts nothing but blanks after the
// seconds.
std::optional<LogRecordLine> ReadLogRecord(std::string_view line) {
  // With more than 71 characters each fixed offset below is in range. Note lines start with a
  // blank too, so the later checks have to tell them from a record.
  if (line.size() <= kLengthAt || line[0] != ' ') return std::nullopt;
  // The blanks between the columns; a name cut to fit has ">" at position 40.
  for (std::size_t i = kLogNameWidth + 1; i < kDateAt; ++i) {
    if (line[i] != ' ' && !(i == 39 && line[i] == '>')) return std::nullopt;
  }
  if (line.substr(kDateAt + kDateWidth, 3) != "   " ||
      line.substr(kTimeAt + kTimeWidth, 3) != "   ") {
    return std::nullopt;
  }
  LogRecordLine record;
  if (!ReadDate(line.substr(kDateAt, kDateWidth), record) ||
      !ReadTime(line.substr(kTimeAt, kTimeWidth), record) ||
      !ReadLength(line.substr(kLengthAt), record)) {
    return std::nullopt;
  }
  // A name that was cut comes back as its first 36 characters, without the mark.
  std::string_view name = line.substr(1, kLogNameWidth);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  record.name = std::string(name);
  return record;
}

}  // namespace tavlik
