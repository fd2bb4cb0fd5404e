#include "contacts/log_export.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "base/line_reader.h"
#include "base/text_rules.h"
#include "contacts/list_export.h"
#include "textwin/cp437.h"

namespace tavlik::contacts {
namespace {

// Positions of the record line's columns (from 0).
constexpr std::size_t kNameAt = 1, kNameWidth = 36;
constexpr std::size_t kDateAt = 42, kDateWidth = 12;
constexpr std::size_t kTimeAt = 57, kTimeWidth = 11;
constexpr std::size_t kLengthAt = 71;

std::string_view Piece(std::string_view line, std::size_t at, std::size_t width) {
  return at < line.size() ? line.substr(at, width) : std::string_view{};
}

std::string Trimmed(std::string_view text) { return std::string(TrimBlanks(text)); }

std::string LetterOToZero(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == 'O') c = '0';
  }
  return out;
}

// The numbers of a text such as "12:05:09 pm" or "Jan  5, 2001".
std::vector<long> NumbersIn(std::string_view text) {
  std::vector<long> numbers;
  bool inNumber = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      if (!inNumber) numbers.push_back(0);
      inNumber = true;
      if (numbers.back() < 100000000) numbers.back() = numbers.back() * 10 + (c - '0');
    } else {
      inNumber = false;
    }
  }
  return numbers;
}

// "Jan  5, 2OO1" -> "2001-01-05"; a column that is no such date comes out
// as it stands (zeros as digits).
std::string IsoDate(std::string_view column) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The month's name keeps its letters ("Oct"); only the digits after it
  // are written with the letter O.
  const std::string trimmed = Trimmed(column);
  std::string text =
      trimmed.substr(0, 3) + LetterOToZero(std::string_view(trimmed).substr(
                                 std::min<std::size_t>(3, trimmed.size())));
  const std::vector<long> numbers = NumbersIn(text);
  for (std::size_t m = 0; m < kMonths.size(); ++m) {
    if (text.starts_with(kMonths[m]) && numbers.size() == 2 && numbers[0] <= 31 &&
        numbers[1] <= 9999) {
      char date[64];
      std::snprintf(date, sizeof date, "%04ld-%02zu-%02ld", numbers[1], m + 1,
                    numbers[0]);
      return date;
    }
  }
  return text;
}

// " 9:O5:O7 pm" -> "21:05:07".
std::string Time24(std::string_view column) {
  std::string text = LetterOToZero(Trimmed(column));
  const std::vector<long> numbers = NumbersIn(text);
  const bool am = text.ends_with("am"), pm = text.ends_with("pm");
  if (numbers.size() != 3 || !(am || pm) || numbers[0] < 1 || numbers[0] > 12)
    return text;
  const long hours = numbers[0] % 12 + (pm ? 12 : 0);
  char time[64];
  std::snprintf(time, sizeof time, "%02ld:%02ld:%02ld", hours, numbers[1] % 100,
                numbers[2] % 100);
  return time;
}

// "OO:1O:O5" -> "605".
std::string Seconds(std::string_view column) {
  std::string text = LetterOToZero(Trimmed(column));
  const std::vector<long> numbers = NumbersIn(text);
  if (numbers.size() != 3) return text;
  return std::to_string(numbers[0] * 3600 + numbers[1] * 60 + numbers[2]);
}

bool IsHeaderLine(std::string_view line) {
  return line.starts_with(" Name ") || line.starts_with(" \xCD");
}

std::string Utf8Field(std::string_view cp437) {
  return CsvField(textwin::Cp437ToUtf8(cp437));
}

}  // namespace

std::string LogCsvWriter::Header() const { return "Name,Date,Start,Length,Notes\r\n"; }

std::string LogCsvWriter::AddLine(std::string_view line) {
  if (line.starts_with("   ")) {
    if (inRecord_) notes_.emplace_back(line.substr(3));
    return "";
  }
  if (Trimmed(line).empty() || (!inRecord_ && IsHeaderLine(line))) return "";
  std::string done = TakeRecord();
  std::string name(Piece(line, kNameAt, kNameWidth));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  record_ = Utf8Field(name) + "," + Utf8Field(IsoDate(Piece(line, kDateAt, kDateWidth))) +
            "," + Utf8Field(Time24(Piece(line, kTimeAt, kTimeWidth))) + "," +
            Utf8Field(Seconds(Piece(line, kLengthAt, std::string_view::npos)));
  inRecord_ = true;
  return done;
}

std::string LogCsvWriter::Finish() { return TakeRecord(); }

std::string LogCsvWriter::TakeRecord() {
  if (!inRecord_) return "";
  while (!notes_.empty() && Trimmed(notes_.back()).empty()) notes_.pop_back();
  std::string notes;
  for (std::size_t i = 0; i < notes_.size(); ++i) {
    if (i > 0) notes += '\n';
    notes += textwin::Cp437ToUtf8(notes_[i]);  // each line: a line end is no picture
  }
  std::string row = record_ + "," + CsvField(notes) + "\r\n";
  notes_.clear();
  inRecord_ = false;
  return row;
}

std::string FormatLogCsv(std::string_view logBytes) {
  LogCsvWriter writer;
  std::string out = writer.Header();
  const ByteSource source = BytesOf(logBytes);
  LineReader lines(source);
  while (const std::optional<std::string> line = lines.Next())
    out += writer.AddLine(*line);
  return out + writer.Finish();
}

}  // namespace tavlik::contacts
