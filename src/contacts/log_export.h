#pragma once
// The call log as CSV: Name,Date,Start,Length,Notes with the date as
// yyyy-mm-dd, the start as hh:mm:ss (24-hour), the length in seconds and
// the notes joined by line breaks in one field. The log's letter O in its
// date, time and length columns is read back as the digit 0.
#include <string>
#include <string_view>
#include <vector>

namespace tavlik::contacts {

// Fed one log line at a time (CP437, without its line end), so a long log
// is never held whole; each call gives the CSV text that is ready.
class LogCsvWriter {
 public:
  // Of a hand-made log, no more than a call's notes could ever hold is
  // kept: the first kMostLineBytes of a line, kMostNoteLines note lines.
  static constexpr std::size_t kMostLineBytes = 4096;
  static constexpr std::size_t kMostNoteLines = 256;

  std::string Header() const;
  std::string AddLine(std::string_view line);
  std::string Finish();

 private:
  std::string TakeRecord();

  bool inRecord_ = false;
  std::string record_;  // the CSV fields of the record before the notes
  std::vector<std::string> notes_;
};

std::string FormatLogCsv(std::string_view logBytes);

}  // namespace tavlik::contacts
