/*
 * Converts a call log to CSV one line at a time, holding one record in memory. A record line
 * completes the record before it, so AddLine returns the previous row, or "" when there is none;
 * the note lines that follow gather in notes_. Finish must be called after the last line, or the
 * last record is lost.
 */
#include "contacts/log_export.h"

#include <algorithm>
#include <cstdio>

#include "base/cp437.h"
#include "base/line_reader.h"
#include "base/text_rules.h"
#include "calls/call_log.h"
#include "contacts/list_export.h"

namespace tavlik::contacts {
namespace {

std::string Trimmed(std::string_view text) { return std::string(TrimBlanks(text)); }

bool IsHeaderLine(std::string_view line) {
  return line.starts_with(" Name ") || line.starts_with(" \xCD");
}

std::string Utf8Field(std::string_view cp437) { return CsvCell(cp437); }

}  // namespace

std::string LogCsvWriter::Header() const { return "Name,Date,Start,Length,Notes\r\n"; }

std::string LogCsvWriter::AddLine(std::string_view line) {
  if (IsHeaderLine(line)) return "";
  const std::optional<LogRecordLine> record = ReadLogRecord(line);
  if (!record) {
    // A note line ("   " and its text) of the record before it.
    if (inRecord_ && notes_.size() < kMostNoteLines &&
        !(Trimmed(line).empty() && !line.starts_with("   "))) {
      // Up to three leading blanks are taken off and deeper indentation stays: five blanks leave
      // two. A line of blanks alone gets here just when it has at least three, so substr never
      // starts past the end.
      notes_.emplace_back(line.substr(
          std::min<std::size_t>(3, line.find_first_not_of(' ')), kMostLineBytes));
    }
    return "";
  }
  // Has to come before record_ is overwritten: the old row still needs it, and taking it clears
  // the notes for the new record.
  std::string done = TakeRecord();
  char date[32];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", record->year, record->month,
                record->day);
  char start[32];
  std::snprintf(start, sizeof start, "%02d:%02d:%02d", record->hour, record->minute,
                record->second);
  record_ = Utf8Field(record->name) + "," + Utf8Field(date) + "," + Utf8Field(start) +
            "," + Utf8Field(std::to_string(record->lengthSeconds));
  inRecord_ = true;
  return done;
}

std::string LogCsvWriter::Finish() { return TakeRecord(); }

std::string LogCsvWriter::TakeRecord() {
  if (!inRecord_) return "";
  while (!notes_.empty() && Trimmed(notes_.back()).empty()) notes_.pop_back();
  std::string notes;
  for (std::size_t i = 0; i < notes_.size(); ++i) {
    // Blank lines at the end are gone by now; those between notes stay, and the line breaks make
    // CsvField quote the cell.
    if (i > 0) notes += '\n';
    notes += Cp437ToUtf8(notes_[i]);  // each line: a line end is no picture
  }
  std::string row = record_ + "," + CsvField(ToSpreadsheetCell(notes)) + "\r\n";
  notes_.clear();
  inRecord_ = false;
  return row;
}

std::string FormatLogCsv(std::string_view logBytes) {
  LogCsvWriter writer;
  std::string out = writer.Header();
  const ByteSource source = BytesOf(logBytes);
  LineReader lines(source);
  while (const std::optional<std::string> line = lines.Next(LogCsvWriter::kMostLineBytes))
    out += writer.AddLine(*line);
  return out + writer.Finish();
}

}  // namespace tavlik::contacts
