// The merge of a saved change into the list as the file now holds it, on
// arbitrary lists and changes: no entry is lost or doubled. An add adds its
// one entry at the end; a delete takes away exactly one entry equal to the
// one the user saw; an edit or a call count changes exactly one such entry;
// a change that does not apply leaves the list as it was.
//
// Input: the first byte picks the change's kind, the second its index; then
// each byte is an entry of the list as the file holds it (its low bits pick
// one of a few names and counts, so equal entries are common), and a byte
// 0xFF ends that list, the next byte being the entry the user saw.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "phonelist/list_file.h"
#include "phonelist/list_merge.h"

namespace {

using tavlik::ListChange;
using tavlik::PhoneEntry;

PhoneEntry EntryOf(std::uint8_t code) {
  const std::string name(1, static_cast<char>('A' + (code & 3)));
  return tavlik::MakeEntry(name, "", std::to_string((code >> 2) & 1),
                           static_cast<std::int16_t>((code >> 3) & 3));
}

std::size_t CountOf(const std::vector<PhoneEntry>& entries, const PhoneEntry& entry) {
  return static_cast<std::size_t>(
      std::count_if(entries.begin(), entries.end(),
                    [&](const PhoneEntry& e) { return tavlik::SameEntry(e, entry); }));
}

// after differs from before in exactly one place, by a changed entry that
// was equal to seen.
void CheckOneChanged(const std::vector<PhoneEntry>& before,
                     const std::vector<PhoneEntry>& after, const PhoneEntry& seen) {
  FUZZ_CHECK(after.size() == before.size());
  std::size_t changed = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (tavlik::SameEntry(before[i], after[i])) continue;
    ++changed;
    FUZZ_CHECK(tavlik::SameEntry(before[i], seen));
  }
  FUZZ_CHECK(changed <= 1);
}

void CheckMerge(const std::vector<PhoneEntry>& before,
                const std::vector<PhoneEntry>& after, const ListChange& change,
                const PhoneEntry& seen, bool applied) {
  using Kind = ListChange::Kind;
  if (!applied || change.kind == Kind::None) {
    FUZZ_CHECK(tavlik::SameEntries(before, after));
    return;
  }
  switch (change.kind) {
    case Kind::Add:
      FUZZ_CHECK(after.size() == before.size() + 1);
      FUZZ_CHECK(std::equal(before.begin(), before.end(), after.begin(),
                            [](const PhoneEntry& a, const PhoneEntry& b) {
                              return tavlik::SameEntry(a, b);
                            }));
      FUZZ_CHECK(tavlik::SameEntry(after.back(), change.entry));
      break;
    case Kind::Remove:
      FUZZ_CHECK(after.size() + 1 == before.size());
      FUZZ_CHECK(CountOf(after, seen) + 1 == CountOf(before, seen));
      break;
    default:
      CheckOneChanged(before, after, seen);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  ListChange change;
  change.kind = static_cast<ListChange::Kind>(data[0] % 5);
  change.index = static_cast<int>(data[1] % 40);
  change.entry = tavlik::MakeEntry("New", "typed", "9");
  std::vector<PhoneEntry> entries;
  std::size_t at = 2;
  for (; at < size && data[at] != 0xFF && entries.size() < 400; ++at) {
    entries.push_back(EntryOf(data[at]));
  }
  const PhoneEntry seen = at + 1 < size ? EntryOf(data[at + 1]) : EntryOf(0);
  const bool withSeen = change.kind != ListChange::Kind::Add && at + 1 < size;

  std::vector<PhoneEntry> after = entries;
  const bool applied = tavlik::ApplyChange(after, change, withSeen ? &seen : nullptr);
  CheckMerge(entries, after, change, seen, applied);
  if (change.kind == ListChange::Kind::Add) {
    FUZZ_CHECK(applied ==
               (entries.size() < static_cast<std::size_t>(tavlik::kListCapacity)));
  } else if (change.kind != ListChange::Kind::None) {
    // It applies exactly when the entry seen is still there unchanged.
    FUZZ_CHECK(applied == (withSeen && CountOf(entries, seen) > 0));
  }
  return 0;
}
