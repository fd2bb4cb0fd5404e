/*
 * Checks how marks on a phone list follow their entries when the list changes. MatchEntries pairs
 * the old entries with the new ones, and the Follow functions use that result to carry over tags,
 * a run position and the places of tags whose entries are gone.
 */
#include "phonelist/entry_match.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "phonelist/list_file.h"

namespace tavlik {
namespace {

// Entries named by one letter; the letter is the name and the number.
std::vector<PhoneEntry> Entries(std::string_view letters) {
  std::vector<PhoneEntry> entries;
  for (const char c : letters)
    entries.push_back(MakeEntry(std::string(1, c), "", std::string(1, c)));
  return entries;
}

TEST(EntryMatch, TagsAndTheRunPositionGoWithTheirEntries) {
  // Positions count from 1, and 0 means before the first entry. When the run's entry is deleted,
  // the position falls back to the entry before it: 2 in "ABCD" becomes 1 in "ACD". Gone places
  // refer to the new list.
  const struct {
    const char* what;
    const char* before;
    const char* tags;  // 'x' tagged
    int position;
    const char* after;
    const char* movedTags;
    int movedPosition;
    std::vector<int> gone;  // the places of gone tags: 0 before A, 1 after A
  } cases[] = {
      {"unchanged", "ABCD", " x x", 2, "ABCD", " x x", 2, {}},
      {"one inserted before", "ABCD", " x x", 2, "EABCD", "  x x", 3, {}},
      {"a tagged entry deleted", "ABCD", " x x", 2, "ABC", " x ", 2, {3}},
      {"an untagged entry deleted", "ABCD", " x x", 2, "ABD", " xx", 2, {}},
      {"the run's entry deleted", "ABCD", " x x", 2, "ACD", "  x", 1, {1}},
      {"the first entry, the run's, deleted", "ABCD", "x  x", 1, "BCD", "  x", 0, {0}},
      {"moved to the end", "ABCD", "xx  ", 1, "BCDA", "x  x", 4, {}},
      {"a tagged entry changed", "ABCD", " xx ", 2, "ABED", " x  ", 2, {2}},
      {"no tags stay none", "ABC", "", 0, "CBA", "", 0, {}},
      {"all gone", "AB", "xx", 2, "C", " ", 0, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const EntryMatches matches = MatchEntries(Entries(c.before), Entries(c.after));
    EXPECT_EQ(FollowMarks(c.tags, matches, std::string_view(c.after).size()),
              c.movedTags);
    EXPECT_EQ(FollowPosition(c.position, matches), c.movedPosition);
    std::vector<int> gone;
    FollowGoneMarks(c.tags, matches, gone);
    EXPECT_EQ(gone, c.gone);
  }
  // Places already gone move with the entries they came after.
  std::vector<int> gone = {0, 1, 2, 3};
  // Blank tags add no new place. With A deleted, 0 stays, 1 falls to 0, and 2 and 3 follow B and C
  // to 1 and 2.
  FollowGoneMarks("   ", MatchEntries(Entries("ABC"), Entries("BC")), gone);
  EXPECT_EQ(gone, (std::vector<int>{0, 0, 1, 2}));
}

// Matches hold indexes from 0, unlike run positions. The first A of "AXA" takes index 1 of "YAAX"
// and the second takes index 2, although that one has 5 calls.
TEST(EntryMatch, EqualEntriesMatchInTurnAndTheCallCountIsNoPartOfWho) {
  std::vector<PhoneEntry> before = Entries("AXA");
  std::vector<PhoneEntry> after = Entries("YAAX");
  after[2].calls = 5;
  const EntryMatches matches = MatchEntries(before, after);
  ASSERT_EQ(matches.size(), 3u);
  EXPECT_EQ(matches[0], 1u);
  EXPECT_EQ(matches[1], 3u);
  EXPECT_EQ(matches[2], 2u);

  // The same name and number with another note is another entry.
  after = Entries("A");
  after[0].note = "moved";
  EXPECT_FALSE(MatchEntries(Entries("A"), after)[0]);
}

}  // namespace
}  // namespace tavlik
