#pragma once
// The call log as CSV: Name,Date,Start,Length,Notes with the date as
// yyyy-mm-dd, the start as hh:mm:ss (24-hour), the length in seconds and
// the notes joined by line breaks in one field. The log's letter O in its
// date, time and length columns is read back as the digit 0.
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/line_reader.h"
#include "calls/call_history.h"
#include "calls/call_log.h"

namespace tavlik::contacts {

// The calls record beside a log, as the last columns of its rows:
// Direction (dialled, answered, missed, declined), Number, Started (ISO
// 8601) and Outcome. A log record takes the first call of the record, in
// order, that began when the record says and was logged (talked, missed or
// declined); the record's logged calls before it have no log record (one
// that could not be appended). Empty columns for a log record with no such
// call among the next kLookAhead logged ones.
class RecordColumns {
 public:
  static constexpr std::size_t kLookAhead = 64;
  // The record's next call; none at its end.
  using NextCall = std::function<std::optional<history::Call>()>;
  explicit RecordColumns(NextCall next) : next_(std::move(next)) {}

  static std::string Header();  // with the comma before it
  std::string For(const LogRecordLine& record);

 private:
  NextCall next_;
  std::deque<history::Call> ahead_;
  bool ended_ = false;
};

// Fed one log line at a time (CP437, without its line end), so a long log
// is never held whole; each call gives the CSV text that is ready.
class LogCsvWriter {
 public:
  // columns, when given, adds the calls record's columns to each row.
  explicit LogCsvWriter(RecordColumns* columns = nullptr) : columns_(columns) {}

  // Of a hand-made log, no more than a call's notes could ever hold is
  // kept: the first kMostLineBytes of a line, kMostNoteLines note lines.
  static constexpr std::size_t kMostLineBytes = 4096;
  static constexpr std::size_t kMostNoteLines = 256;

  std::string Header() const;
  std::string AddLine(std::string_view line);
  std::string Finish();

 private:
  std::string TakeRecord();

  RecordColumns* columns_;
  bool inRecord_ = false;
  std::string record_;  // the CSV fields of the record before the notes
  std::string after_;   // those after them
  std::vector<std::string> notes_;
};

// The log as CSV; with recordBytes, the calls record's columns too.
std::string FormatLogCsv(std::string_view logBytes,
                         std::optional<std::string_view> recordBytes = std::nullopt);
// Each call of a calls record read from source as it is asked for (damaged
// lines passed over).
RecordColumns::NextCall RecordCalls(const ByteSource& source);

}  // namespace tavlik::contacts
