#include "phonelist/list_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <cmath>
#include <optional>

#include "base/text_rules.h"
#include "base/number_value.h"

namespace tavlik {
namespace {

constexpr char kCtrlZ = 26;
constexpr const char* kCallsBar = " \xB3 Calls:";

// The most of a name line kept: the name and room for any count text that
// a file holds in practice (leading blanks, a sign, digits, an exponent).
constexpr std::size_t kNameLineKeep = kNameWidth + 512;

// Reads the file line by line, a piece at a time. A line ends at CR LF, at
// LF alone or at CR alone; the last line needs no line end. Only the first
// `keep` characters of a line are held; the rest is skipped as it is read,
// so an overlong line costs no memory.
class LineReader {
 public:
  explicit LineReader(const ByteSource& source) : source_(source) {}

  // The end of a list: the physical end, or a Ctrl-Z where a line begins.
  bool AtListEnd() { return !Fill() || buffer_[pos_] == kCtrlZ; }

  std::optional<std::string> Next(std::size_t keep) {
    if (!Fill()) return std::nullopt;
    std::string line;
    for (;;) {
      const char* from = buffer_.data() + pos_;
      const std::size_t available = length_ - pos_;
      std::size_t n = 0;
      while (n < available && from[n] != '\r' && from[n] != '\n') ++n;
      if (line.size() < keep) line.append(from, std::min(n, keep - line.size()));
      pos_ += n;
      if (n < available) break;    // at the line end
      if (!Fill()) return line;    // the last line, without a line end
    }
    const char end = buffer_[pos_++];
    if (end == '\r' && Fill() && buffer_[pos_] == '\n') ++pos_;
    return line;
  }

 private:
  // True when a byte is waiting at pos_.
  bool Fill() {
    if (pos_ < length_) return true;
    if (ended_) return false;
    pos_ = 0;
    length_ = source_(buffer_.data(), buffer_.size());
    ended_ = length_ == 0;
    return !ended_;
  }

  const ByteSource& source_;
  std::array<char, 65536> buffer_{};
  std::size_t pos_ = 0;
  std::size_t length_ = 0;
  bool ended_ = false;
};

std::string Fit(std::string_view text, std::size_t width) {
  std::string fitted(text.substr(0, width));
  fitted.resize(width, ' ');
  return fitted;
}

// The value in plain decimal notation, a blank before it when not negative.
std::string PlainValueText(double value) {
  char digits[400];
  const auto result =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed);
  std::string text(digits, result.ptr);
  return value < 0 ? text : " " + text;
}

struct CountValue {
  std::int16_t calls = 0;
  std::string text;  // as the display line shows it
};

// None when the count is below what a call count can hold.
std::optional<CountValue> ReadCount(std::string_view countText) {
  double value = LeadingNumberValue(countText);
  if (value > 32767.0) value = 32767.0;
  const double rounded = std::nearbyint(value);  // halves to even
  if (rounded < -32768.0) return std::nullopt;
  return CountValue{static_cast<std::int16_t>(rounded), PlainValueText(value)};
}

}  // namespace

ListFileContents ParseListFile(std::string_view bytes) {
  const ByteSource source = [bytes](char* buffer, std::size_t size) mutable {
    const std::size_t n = std::min(size, bytes.size());
    std::copy_n(bytes.data(), n, buffer);
    bytes.remove_prefix(n);
    return n;
  };
  return ParseListFile(source);
}

ListFileContents ParseListFile(const ByteSource& source) {
  ListFileContents contents;
  auto reader = std::make_unique<LineReader>(source);
  while (!reader->AtListEnd()) {
    if (contents.entries.size() == static_cast<std::size_t>(kListCapacity)) break;
    const auto damaged = contents.entries.empty() ? ListFileContents::End::InsideFirst
                                                  : ListFileContents::End::InsideLater;
    const std::optional<std::string> nameLine = reader->Next(kNameLineKeep);
    const std::optional<std::string> noteLine = reader->Next(kNoteWidth);
    const std::optional<std::string> numberLine = reader->Next(kNumberWidth);
    if (!nameLine || !noteLine || !numberLine) {
      contents.end = damaged;
      break;
    }
    const std::optional<CountValue> count =
        ReadCount(nameLine->size() > kNameWidth ? std::string_view(*nameLine).substr(kNameWidth)
                                                : std::string_view());
    if (!count) {
      contents.end = damaged;
      break;
    }
    PhoneEntry entry;
    entry.name = TrimTrailingBlanks(std::string_view(*nameLine).substr(0, kNameWidth));
    entry.note = TrimTrailingBlanks(*noteLine);
    entry.number = TrimTrailingBlanks(*numberLine);
    entry.calls = count->calls;
    entry.displayLine = DisplayLine(entry.note, count->text);
    contents.entries.push_back(std::move(entry));
  }
  return contents;
}

std::string FormatListFile(const std::vector<PhoneEntry>& entries) {
  std::string bytes;
  for (const PhoneEntry& entry : entries) {
    // A name line that began with Ctrl-Z would read back as the end of the
    // list and lose this entry and all after it; a blank in front keeps them.
    std::string name = entry.name;
    if (!name.empty() && name.front() == kCtrlZ) name.insert(0, 1, ' ');
    bytes += Fit(name, kNameWidth) + SignedNumberText(entry.calls) + "\r\n";
    bytes += Fit(entry.note, kNoteWidth) + "\r\n";
    bytes += Fit(entry.number, kNumberWidth) + "\r\n";
  }
  return bytes;
}

PhoneEntry MakeEntry(std::string name, std::string note, std::string number,
                     std::int16_t calls) {
  PhoneEntry entry;
  entry.name = TrimTrailingBlanks(std::string_view(name).substr(0, kNameWidth));
  entry.note = TrimTrailingBlanks(std::string_view(note).substr(0, kNoteWidth));
  entry.number = TrimTrailingBlanks(std::string_view(number).substr(0, kNumberWidth));
  entry.calls = calls;
  entry.displayLine = DisplayLine(entry.note, SignedNumberText(calls));
  return entry;
}

std::string DisplayLine(std::string_view note, std::string_view countText) {
  return Fit(note, kNoteWidth) + kCallsBar + std::string(countText);
}

std::string SignedNumberText(long value) {
  return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

PhoneEntry SampleEntry() {
  return MakeEntry("Tavlik Sample Entry",
                   "F1 and \"Add to The Tavlik's list\" add your own entries",
                   "555-0100");
}

}  // namespace tavlik
