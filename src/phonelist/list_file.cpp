#include "phonelist/list_file.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "base/text_rules.h"
#include "base/number_value.h"

namespace tavlik {
namespace {

constexpr char kCtrlZ = 26;
constexpr const char* kCallsBar = " \xB3 Calls:";

// Reads the file line by line. A line ends at CR LF, at LF alone or at CR
// alone; the last line needs no line end.
class LineReader {
 public:
  explicit LineReader(std::string_view bytes) : bytes_(bytes) {}

  bool AtEnd() const { return pos_ >= bytes_.size(); }
  // The end of a list: the physical end, or a Ctrl-Z where a line begins.
  bool AtListEnd() const { return AtEnd() || bytes_[pos_] == kCtrlZ; }

  std::optional<std::string_view> Next() {
    if (AtEnd()) return std::nullopt;
    const std::size_t end = bytes_.find_first_of("\r\n", pos_);
    if (end == std::string_view::npos) {
      const std::string_view line = bytes_.substr(pos_);
      pos_ = bytes_.size();
      return line;
    }
    const std::string_view line = bytes_.substr(pos_, end - pos_);
    pos_ = end + 1;
    if (bytes_[end] == '\r' && pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
    return line;
  }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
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
  ListFileContents contents;
  LineReader reader(bytes);
  while (!reader.AtListEnd()) {
    if (contents.entries.size() == static_cast<std::size_t>(kListCapacity)) break;
    const auto damaged = contents.entries.empty() ? ListFileContents::End::InsideFirst
                                                  : ListFileContents::End::InsideLater;
    const std::optional<std::string_view> nameLine = reader.Next();
    const std::optional<std::string_view> noteLine = reader.Next();
    const std::optional<std::string_view> numberLine = reader.Next();
    if (!nameLine || !noteLine || !numberLine) {
      contents.end = damaged;
      break;
    }
    const std::optional<CountValue> count =
        ReadCount(nameLine->size() > kNameWidth ? nameLine->substr(kNameWidth) : "");
    if (!count) {
      contents.end = damaged;
      break;
    }
    PhoneEntry entry;
    entry.name = TrimTrailingBlanks(nameLine->substr(0, kNameWidth));
    entry.note = TrimTrailingBlanks(noteLine->substr(0, kNoteWidth));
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
