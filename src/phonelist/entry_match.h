#pragma once
// Entries followed across a re-read of the list: when another program
// changed the file, what belongs to an entry in memory only (its tag, the
// place of a run of tagged entries) goes with the entry, not its position.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "phonelist/phone_list.h"

namespace tavlik {

// For each entry of `before`, its index in `after`, found by its name, note
// and number (the n-th of several equal entries is the n-th again); none
// when it is gone. A call count may differ.
using EntryMatches = std::vector<std::optional<std::size_t>>;
EntryMatches MatchEntries(const std::vector<PhoneEntry>& before,
                          const std::vector<PhoneEntry>& after);

// The marks (one per entry of `before`, a blank for none) moved to where
// their entries now stand; the mark of a gone entry goes with it. Empty
// marks stay empty.
std::string FollowMarks(std::string_view marks, const EntryMatches& matches,
                        std::size_t afterCount);

// An entry number (1-based; 0 for none) moved with its entry; when the entry
// is gone, the number of the nearest earlier entry that is still there, or
// 0, so that what came after it still comes after.
int FollowPosition(int position, const EntryMatches& matches);

// The places of marked entries that are gone, each as FollowPosition gives
// it (the entry it came after, or 0), so that a run through the marks can
// still come to them in turn: gone's places are moved with their entries,
// then those of the marks (one per entry of `before`) whose entry is gone
// are added.
void FollowGoneMarks(std::string_view marks, const EntryMatches& matches,
                     std::vector<int>& gone);

}  // namespace tavlik
