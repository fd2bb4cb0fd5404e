/*
 * Pairs the entries of an old list with those of a re-read one, then carries marks and 1-based
 * positions across by that table. MatchEntries comes first; the other functions take its result
 * with marks and places in the old numbering. FollowGoneMarks therefore needs the marks as they
 * were before FollowMarks moved them.
 */
#include "phonelist/entry_match.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace tavlik {
namespace {

using Identity = std::tuple<std::string_view, std::string_view, std::string_view>;

// The views point into the entry, so a key lasts only while its list is unchanged.
Identity IdentityOf(const PhoneEntry& entry) {
  return {entry.name, entry.note, entry.number};
}

}  // namespace

EntryMatches MatchEntries(const std::vector<PhoneEntry>& before,
                          const std::vector<PhoneEntry>& after) {
  if (before.empty()) return {};  // nothing to follow (the first read)
  // Each identity's places in `after`, in order; the entries of `before`
  // take them one by one.
  std::map<Identity, std::vector<std::size_t>> places;
  for (std::size_t i = 0; i < after.size(); ++i)
    places[IdentityOf(after[i])].push_back(i);
  std::map<Identity, std::size_t> taken;
  EntryMatches matches(before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    const Identity identity = IdentityOf(before[i]);
    const auto found = places.find(identity);
    if (found == places.end()) continue;
    std::size_t& next = taken[identity];
    // With two equal entries before and one after, the second stays unmatched.
    if (next < found->second.size()) matches[i] = found->second[next++];
  }
  return matches;
}

std::string FollowMarks(std::string_view marks, const EntryMatches& matches,
                        std::size_t afterCount) {
  if (marks.empty()) return "";
  std::string moved(afterCount, ' ');
  for (std::size_t i = 0; i < marks.size() && i < matches.size(); ++i) {
    if (marks[i] != ' ' && matches[i]) moved[*matches[i]] = marks[i];
  }
  return moved;
}

int FollowPosition(int position, const EntryMatches& matches) {
  const int count = static_cast<int>(matches.size());
  // With matches {0, none, 1}, position 3 becomes 2 and position 2 falls back to 1.
  for (int p = std::min(position, count); p >= 1; --p) {
    if (const auto& at = matches[static_cast<std::size_t>(p - 1)]) {
      return static_cast<int>(*at) + 1;
    }
  }
  return 0;
}

void FollowGoneMarks(std::string_view marks, const EntryMatches& matches,
                     std::vector<int>& gone) {
  // Moved before the loop adds more: the added places are already in the new numbering.
  for (int& place : gone) place = FollowPosition(place, matches);
  for (std::size_t i = 0; i < marks.size() && i < matches.size(); ++i) {
    if (marks[i] != ' ' && !matches[i])
      gone.push_back(FollowPosition(static_cast<int>(i) + 1, matches));
  }
}

}  // namespace tavlik
