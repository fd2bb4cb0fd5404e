#include "phonelist/list_file.h"

#include <charconv>
#include <optional>

#include "base/line_reader.h"
#include "base/number_value.h"
#include "base/text_rules.h"

namespace tavlik {
namespace {

constexpr char kCtrlZ = 26;
constexpr const char* kCallsBar = " \xB3 Calls:";

// The most of a name line kept: the name and room for any count text that
// a file holds in practice (leading blanks, a sign, digits, an exponent).
constexpr std::size_t kNameLineKeep = kNameWidth + 512;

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

// A count of blanks and at most four digits, as a list holds it: its value
// and text as the number reader and the plain notation give them.
std::optional<CountValue> PlainCount(std::string_view countText) {
  std::size_t i = 0;
  while (i < countText.size() && countText[i] == ' ') ++i;
  const std::string_view digits = countText.substr(i);
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  int value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return CountValue{static_cast<std::int16_t>(value), " " + std::to_string(value)};
}

// None when the count is below what a call count can hold.
std::optional<CountValue> ReadCount(std::string_view countText) {
  if (std::optional<CountValue> plain = PlainCount(countText)) return plain;
  double value = NumberValue(countText);
  if (value > 32767.0) value = 32767.0;
  const double rounded = RoundHalfToEven(value);
  if (rounded < -32768.0) return std::nullopt;
  return CountValue{static_cast<std::int16_t>(rounded), PlainValueText(value)};
}

}  // namespace

ListFileContents ParseListFile(std::string_view bytes) {
  return ParseListFile(BytesOf(bytes));
}

ListFileContents ParseListFile(const ByteSource& source, std::size_t size) {
  ListFileContents contents;
  // Room for a whole list at once: growing it an entry at a time would
  // copy it over and over and leave the copies' memory behind.
  contents.entries.reserve(kListCapacity);
  LineReader reader(source, kListLineEnds, size);
  // An entry's three lines, their room used again by each entry.
  std::string nameLine;
  std::string noteLine;
  std::string numberLine;
  // The list ends at the physical end, or at a Ctrl-Z where a line begins.
  for (std::optional<char> first; (first = reader.Peek()) && *first != kCtrlZ;) {
    if (contents.entries.size() == static_cast<std::size_t>(kListCapacity)) break;
    const auto damaged = contents.entries.empty() ? ListFileContents::End::InsideFirst
                                                  : ListFileContents::End::InsideLater;
    if (!reader.NextInto(nameLine, kNameLineKeep) ||
        !reader.NextInto(noteLine, kNoteWidth) ||
        !reader.NextInto(numberLine, kNumberWidth)) {
      contents.end = damaged;
      break;
    }
    const std::optional<CountValue> count = ReadCount(
        nameLine.size() > kNameWidth ? std::string_view(nameLine).substr(kNameWidth)
                                     : std::string_view());
    if (!count) {
      contents.end = damaged;
      break;
    }
    PhoneEntry entry;
    entry.name = TrimTrailingBlanks(std::string_view(nameLine).substr(0, kNameWidth));
    entry.note = TrimTrailingBlanks(noteLine);
    entry.number = TrimTrailingBlanks(numberLine);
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

PhoneEntry MakeEntry(std::string_view name, std::string_view note,
                     std::string_view number, std::int16_t calls) {
  PhoneEntry entry;
  entry.name = TrimTrailingBlanks(name.substr(0, kNameWidth));
  entry.note = TrimTrailingBlanks(note.substr(0, kNoteWidth));
  entry.number = TrimTrailingBlanks(number.substr(0, kNumberWidth));
  entry.calls = calls;
  entry.displayLine = DisplayLine(entry.note, SignedNumberText(calls));
  return entry;
}

std::string DisplayLine(std::string_view note, std::string_view countText) {
  const std::string_view bar = kCallsBar;
  std::string line;
  line.reserve(kNoteWidth + bar.size() + countText.size());
  line.append(note.substr(0, kNoteWidth)).resize(kNoteWidth, ' ');
  return line.append(bar).append(countText);
}

PhoneEntry SampleEntry() {
  return MakeEntry("Tavlik Sample Entry",
                   "F1 and \"Add to The Tavlik's list\" add your own entries",
                   "555-0100");
}

}  // namespace tavlik
