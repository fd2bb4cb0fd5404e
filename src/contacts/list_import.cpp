/*
 * Appends mapped entries to the bytes of a list and returns the result. The present entries are
 * parsed for their keys and their count; new entries are then taken in order until the list is
 * full. The old entries' bytes are copied, not formatted again, and the new ones follow. When
 * nothing is added, bytes stays empty.
 */
#include "contacts/list_import.h"

#include <set>
#include <utility>

#include "base/line_reader.h"
#include "phonelist/list_file.h"

namespace tavlik::contacts {
namespace {

// The length of the first `lines` lines with their line ends, as the list
// reader takes them.
std::size_t LinesLength(std::string_view bytes, std::size_t lines) {
  const ByteSource source = BytesOf(bytes);
  LineReader reader(source, kListLineEnds);
  for (std::size_t n = 0; n < lines && reader.Next(0); ++n) {
  }
  return reader.Position();
}

}  // namespace

ImportOutcome ImportIntoList(std::string_view existing, const MappedEntries& mapped) {
  ImportOutcome outcome;
  const ListFileContents list = ParseListFile(existing);
  if (list.end != ListFileContents::End::Complete) {
    outcome.error = "the list file ends inside an entry, so it is left as it is";
    return outcome;
  }
  std::set<std::pair<std::string, std::string>> held;
  for (const PhoneEntry& entry : list.entries) held.insert(SamePersonKey(entry));

  std::vector<PhoneEntry> added;
  std::size_t count = list.entries.size();
  for (const PhoneEntry& entry : mapped.entries) {
    // The key is stored even when the entry is then left out, so its repeat counts as a duplicate.
    // With 299 entries held, three different new ones give one added and two left out.
    if (!held.insert(SamePersonKey(entry)).second) {
      ++outcome.duplicates;
    } else if (count >= static_cast<std::size_t>(kListCapacity)) {
      ++outcome.leftOut;
    } else {
      added.push_back(entry);
      ++count;
    }
  }
  outcome.added = static_cast<int>(added.size());
  if (added.empty()) return outcome;

  // An entry takes three lines, so 2 entries keep the first 6 lines; whatever follows them is left
  // off, and the new entries come directly after the last old one.
  outcome.bytes =
      std::string(existing.substr(0, LinesLength(existing, 3 * list.entries.size())));
  if (!outcome.bytes.empty() && outcome.bytes.back() != '\n' &&
      outcome.bytes.back() != '\r')
    outcome.bytes += "\r\n";  // the last line had no line end
  outcome.bytes += FormatListFile(added);
  return outcome;
}

}  // namespace tavlik::contacts
