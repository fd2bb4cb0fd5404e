// The list file reader on arbitrary bytes, and the writer's round trip: what
#include "base/text_rules.h"
// the writer makes of the entries reads back as the same entries, and
// writing those again gives the same bytes.
//
// An input that begins with the byte 0x00 is instead a set of entries typed
// on the entry screens: each further NUL-separated triple of texts (no CR or
// LF, as the screens allow) is an entry; the list written from them must read
// back whole, with every entry.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "phonelist/list_file.h"

namespace {

using tavlik::ListFileContents;
using tavlik::PhoneEntry;

std::string_view TrimmedEnd(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Only LF ends a line (CR LF, or LF alone); a CR alone is a character of it.
bool HasLineEnd(std::string_view text) {
  return text.find('\n') != std::string_view::npos;
}

// Every written line: 36 + count text, 60, 60; CR LF after each.
void CheckWrittenLayout(std::string_view bytes, std::size_t entries) {
  std::size_t lines = 0;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find("\r\n");
    FUZZ_CHECK(end != std::string_view::npos);
    const std::string_view line = bytes.substr(0, end);
    FUZZ_CHECK(!HasLineEnd(line));
    if (lines % 3 == 0) {
      FUZZ_CHECK(line.size() >= 38 && line.size() <= 42);
      const std::string_view count = line.substr(36);
      FUZZ_CHECK(count[0] == ' ' || count[0] == '-');
      FUZZ_CHECK(count.substr(1).find_first_not_of("0123456789") ==
                 std::string_view::npos);
    } else {
      FUZZ_CHECK(line.size() == 60);
    }
    bytes.remove_prefix(end + 2);
    ++lines;
  }
  FUZZ_CHECK(lines == 3 * entries);
}

// The entries as read back from what was written from `before`.
void CheckReadBack(const std::vector<PhoneEntry>& before, const ListFileContents& after) {
  FUZZ_CHECK(after.end == ListFileContents::End::Complete);
  FUZZ_CHECK(after.entries.size() == before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    const PhoneEntry& was = before[i];
    const PhoneEntry& is = after.entries[i];
    const std::string_view name = was.name;
    // A name that began with Ctrl-Z is written with a blank in front.
    if (!name.empty() && name[0] == 26) {
      FUZZ_CHECK(is.name == TrimmedEnd(" " + std::string(name.substr(0, 35))));
    } else {
      FUZZ_CHECK(is.name == TrimmedEnd(name.substr(0, 36)));
    }
    FUZZ_CHECK(is.note == TrimmedEnd(std::string_view(was.note).substr(0, 60)));
    FUZZ_CHECK(is.number == TrimmedEnd(std::string_view(was.number).substr(0, 60)));
    FUZZ_CHECK(is.calls == was.calls);
    FUZZ_CHECK(is.displayLine ==
               tavlik::DisplayLine(is.note, tavlik::SignedNumberText(is.calls)));
  }
}

void RoundTrip(const std::vector<PhoneEntry>& entries) {
  const std::string written = tavlik::FormatListFile(entries);
  CheckWrittenLayout(written, entries.size());
  const ListFileContents again = tavlik::ParseListFile(written);
  CheckReadBack(entries, again);
  FUZZ_CHECK(tavlik::FormatListFile(again.entries) == written);
}

void ReadArbitraryFile(std::string_view bytes) {
  const ListFileContents read = tavlik::ParseListFile(bytes);
  FUZZ_CHECK(read.entries.size() <= 300);
  for (const PhoneEntry& entry : read.entries) {
    FUZZ_CHECK(entry.name.size() <= 36 && entry.note.size() <= 60);
    FUZZ_CHECK(entry.name == TrimmedEnd(entry.name));
    FUZZ_CHECK(entry.note == TrimmedEnd(entry.note));
    FUZZ_CHECK(entry.number == TrimmedEnd(entry.number));
    FUZZ_CHECK(!HasLineEnd(entry.name) && !HasLineEnd(entry.note) &&
               !HasLineEnd(entry.number));
    FUZZ_CHECK(entry.name.empty() || entry.name[0] != 26);
    const std::string bar =
        std::string(60, ' ').replace(0, entry.note.size(), entry.note) + " \xB3 Calls:";
    FUZZ_CHECK(entry.displayLine.compare(0, bar.size(), bar) == 0);
    FUZZ_CHECK(entry.displayLine.size() > bar.size());
  }
  RoundTrip(read.entries);
}

void WriteTypedEntries(std::string_view bytes) {
  std::vector<std::string> texts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= bytes.size(); ++i) {
    if (i == bytes.size() || bytes[i] == '\0') {
      std::string text(bytes.substr(start, i - start));
      for (char& c : text) {
        if (c == '\r' || c == '\n') c = ' ';
      }
      texts.push_back(std::move(text));
      start = i + 1;
    }
  }
  std::vector<PhoneEntry> entries;
  for (std::size_t i = 0; i + 2 < texts.size() && entries.size() < 300; i += 3) {
    const auto calls = static_cast<std::int16_t>(texts[i].size() * 997 - 20000);
    entries.push_back(tavlik::MakeEntry(texts[i], texts[i + 1], texts[i + 2], calls));
  }
  RoundTrip(entries);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = tavlik::fuzz::AsText(data, size);
  if (!bytes.empty() && bytes[0] == '\0') {
    WriteTypedEntries(bytes.substr(1));
  } else {
    ReadArbitraryFile(bytes);
  }
  return 0;
}
