/*
 * Compares entries field by field and replays one change on a list that may have shifted since it
 * was read. ApplyChange finds its target through LocateEntry, which relies on SameEntry, so an
 * entry altered in any compared field counts as gone.
 */
#include "phonelist/list_merge.h"

#include <cstdint>
#include <limits>

#include "phonelist/list_file.h"

namespace tavlik {

bool SameEntry(const PhoneEntry& a, const PhoneEntry& b) {
  // The display line is left out: it can show a count of 2.4 where calls holds 2.
  return a.name == b.name && a.note == b.note && a.number == b.number &&
         a.calls == b.calls;
}

bool SameEntries(const std::vector<PhoneEntry>& a, const std::vector<PhoneEntry>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!SameEntry(a[i], b[i])) return false;
  }
  return true;
}

std::optional<std::size_t> LocateEntry(const std::vector<PhoneEntry>& entries,
                                       const PhoneEntry& wanted, int index) {
  const auto at = static_cast<std::size_t>(index - 1);
  // The test of index comes first because index 0 wraps to a huge value in `at`.
  if (index >= 1 && at < entries.size() && SameEntry(entries[at], wanted)) return at;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (SameEntry(entries[i], wanted)) return i;
  }
  return std::nullopt;
}

bool ApplyChange(std::vector<PhoneEntry>& entries, const ListChange& change,
                 const PhoneEntry* before) {
  using Kind = ListChange::Kind;
  if (change.kind == Kind::None) return true;
  if (change.kind == Kind::Add) {
    if (entries.size() >= static_cast<std::size_t>(kListCapacity)) return false;
    entries.push_back(change.entry);
    return true;
  }
  if (before == nullptr) return false;
  const std::optional<std::size_t> at = LocateEntry(entries, *before, change.index);
  if (!at) return false;
  PhoneEntry& entry = entries[*at];
  switch (change.kind) {
    case Kind::Replace:
      // Rebuilt through MakeEntry so that the fields are cut to width and the display line fits
      // the new note.
      entry = MakeEntry(change.entry.name, change.entry.note, change.entry.number,
                        entry.calls);
      break;
    case Kind::Remove:
      entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(*at));
      break;
    case Kind::CountCall:
      // At 32767 the count stays put instead of overflowing, and the change still counts as
      // applied.
      if (entry.calls < std::numeric_limits<std::int16_t>::max()) ++entry.calls;
      break;
    default:
      break;
  }
  return true;
}

}  // namespace tavlik
