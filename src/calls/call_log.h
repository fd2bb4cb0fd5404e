#pragma once
// The call log: listName + ".log", two header lines written once, then a
// record line per call and its note lines. CP437, CR LF.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tavlik {

inline constexpr int kNoteLines = 21;
using CallNotes = std::array<std::string, kNoteLines>;

std::string LogHeader();  // both header lines with their CR LF
// The record line and its note lines, each with CR LF.
// The record line's name column: a longer name is cut there, and marked.
inline constexpr std::size_t kLogNameWidth = 36;

std::string LogRecord(std::string_view logName, std::string_view startDate,
                      std::string_view startTime, std::string_view lengthText,
                      const CallNotes& notes);

// A record line read back: what its name, date, time and length columns
// hold, with the letter O read as the digit 0.
struct LogRecordLine {
  std::string name;  // trailing blanks removed
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;  // 24-hour
  long lengthSeconds = 0;
};
// The record that a log line is, when its date, time and length columns
// read as LogRecord writes them; nullopt for a note line, a header line or
// anything else.
std::optional<LogRecordLine> ReadLogRecord(std::string_view line);

}  // namespace tavlik
