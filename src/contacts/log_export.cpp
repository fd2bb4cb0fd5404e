/*
 * Turns the log's lines into CSV rows. AddLine only opens a row; the note lines that follow are
 * gathered, and the row leaves through TakeRecord when the next record begins or Finish is called,
 * so the last row is lost without Finish. With a calls record given, RecordColumns pairs each log
 * record with a call. It reads the calls forward only and drops those it has passed, so log lines
 * must come in file order.
 */
#include "contacts/log_export.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

#include "base/cp437.h"
#include "base/line_reader.h"
#include "base/text_rules.h"
#include "calls/call_log.h"
#include "contacts/list_export.h"

namespace tavlik::contacts {
namespace {

std::string Trimmed(std::string_view text) { return std::string(TrimBlanks(text)); }

// The column titles, or the rule under them: CP437 byte CD is a double horizontal line. AddLine
// must test this first, or such a line after a record would be kept as a note.
bool IsHeaderLine(std::string_view line) {
  return line.starts_with(" Name ") || line.starts_with(" \xCD");
}

std::string Utf8Field(std::string_view cp437) { return CsvCell(cp437); }

bool Logged(const history::Call& call) {
  return call.outcome == history::Outcome::Talked ||
         call.outcome == history::Outcome::Missed ||
         call.outcome == history::Outcome::Declined;
}

bool BeganAt(const history::Call& call, const LogRecordLine& record) {
  const std::optional<history::LocalTime> t = history::LocalStart(call.start);
  return t && *t == history::LocalTime{record.year, record.month,  record.day,
                                       record.hour, record.minute, record.second};
}

}  // namespace

std::string RecordColumns::Header() { return ",Direction,Number,Started,Outcome"; }

// Looks among the calls already waiting, then reads on until one matches. A match also drops the
// calls before it: if A, B and C wait and the record fits C, found is 2, three are erased, and the
// next record starts after C.
std::string RecordColumns::For(const LogRecordLine& record) {
  const auto matches = [&](const history::Call& call) { return BeganAt(call, record); };
  // An index, as a deque's iterators do not outlast a push.
  std::size_t found = static_cast<std::size_t>(
      std::find_if(ahead_.begin(), ahead_.end(), matches) - ahead_.begin());
  while (found == ahead_.size() && !ended_ && ahead_.size() < kLookAhead) {
    std::optional<history::Call> call = next_();
    if (!call) {
      ended_ = true;
      break;
    }
    // A call that was not logged (a failed try) has no record to wait for.
    if (!Logged(*call)) continue;
    ahead_.push_back(std::move(*call));
    // The call just pushed is the last, so found moves to the new end only when it does not match.
    // On a match found stays on it, which ends the loop.
    if (!BeganAt(ahead_.back(), record)) ++found;
  }
  // Four empty fields keep the row as wide as the header. The waiting calls stay, so a later
  // record can still take one.
  if (found == ahead_.size()) return ",,,,";
  const history::Call call = ahead_[found];
  ahead_.erase(ahead_.begin(), ahead_.begin() + static_cast<std::ptrdiff_t>(found) + 1);
  return "," + Utf8Field(std::string(history::ShownDirection(call))) + "," +
         Utf8Field(call.number) + "," + Utf8Field(call.start) + "," +
         Utf8Field(std::string(history::OutcomeWord(call.outcome)));
}

RecordColumns::NextCall RecordCalls(const ByteSource& source) {
  // Shared pointers let the lambda be copied, as std::function demands, and make every copy read
  // on from the same place.
  auto lines = std::make_shared<LineReader>(source, LineEnds::CrLfOrLf);
  auto reader = std::make_shared<history::CallReader>();
  return [lines, reader]() -> std::optional<history::Call> {
    // One byte over the limit is asked for, so that a line too long shows as such and is skipped
    // instead of being taken cut short.
    while (const std::optional<std::string> line =
               lines->Next(history::CallReader::kMostLineBytes + 1)) {
      if (line->size() > history::CallReader::kMostLineBytes) continue;
      if (std::optional<history::Call> call = reader->Take(*line)) return call;
    }
    return std::nullopt;
  };
}

std::string LogCsvWriter::Header() const {
  return std::string("Name,Date,Start,Length,Notes") +
         (columns_ != nullptr ? RecordColumns::Header() : "") + "\r\n";
}

std::string LogCsvWriter::AddLine(std::string_view line) {
  if (IsHeaderLine(line)) return "";
  const std::optional<LogRecordLine> record = ReadLogRecord(line);
  if (!record) {
    // A note line ("   " and its text) of the record before it.
    if (inRecord_ && notes_.size() < kMostNoteLines &&
        !(Trimmed(line).empty() && !line.starts_with("   "))) {
      // At most three blanks go: five before the text leave two. A line of blanks alone gives
      // npos, so min picks 3; it has at least three, as shorter blank lines were refused above.
      notes_.emplace_back(line.substr(
          std::min<std::size_t>(3, line.find_first_not_of(' ')), kMostLineBytes));
    }
    return "";
  }
  // The row before must be taken out first, as record_, after_ and the notes are about to be used
  // for the new record.
  std::string done = TakeRecord();
  char date[32];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", record->year, record->month,
                record->day);
  char start[32];
  std::snprintf(start, sizeof start, "%02d:%02d:%02d", record->hour, record->minute,
                record->second);
  record_ = Utf8Field(record->name) + "," + Utf8Field(date) + "," + Utf8Field(start) +
            "," + Utf8Field(std::to_string(record->lengthSeconds));
  after_ = columns_ != nullptr ? columns_->For(*record) : "";
  inRecord_ = true;
  return done;
}

std::string LogCsvWriter::Finish() { return TakeRecord(); }

std::string LogCsvWriter::TakeRecord() {
  // Blank notes at the end are dropped, while those between two texts stay as empty lines in the
  // field.
  if (!inRecord_) return "";
  while (!notes_.empty() && Trimmed(notes_.back()).empty()) notes_.pop_back();
  std::string notes;
  for (std::size_t i = 0; i < notes_.size(); ++i) {
    if (i > 0) notes += '\n';
    notes += Cp437ToUtf8(notes_[i]);  // each line: a line end is no picture
  }
  std::string row = record_ + "," + CsvField(ToSpreadsheetCell(notes)) + after_ + "\r\n";
  notes_.clear();
  inRecord_ = false;
  return row;
}

std::string FormatLogCsv(std::string_view logBytes,
                         std::optional<std::string_view> recordBytes) {
  const ByteSource record = BytesOf(recordBytes.value_or(""));
  std::optional<RecordColumns> columns;
  // Without recordBytes the writer gets a null pointer, so header and rows both go without the
  // extra columns. Given but empty bytes still add them, with empty fields.
  if (recordBytes) columns.emplace(RecordCalls(record));
  LogCsvWriter writer(columns ? &*columns : nullptr);
  std::string out = writer.Header();
  const ByteSource source = BytesOf(logBytes);
  LineReader lines(source);
  while (const std::optional<std::string> line = lines.Next(LogCsvWriter::kMostLineBytes))
    out += writer.AddLine(*line);
  return out + writer.Finish();
}

}  // namespace tavlik::contacts
