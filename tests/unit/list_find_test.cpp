#include "shell/list_find.h"

#include <gtest/gtest.h>

namespace tavlik {
namespace {

std::vector<PhoneEntry> Entries() {
  const struct {
    const char* name;
    const char* note;
    const char* number;
  } rows[] = {
      {"Zo\x89"
       " Adams",
       "", "555-1001"},  // Zoë
      {"J\x81rgen M\x81ller",
       "Stra\xE1"
       "e 5",
       "555-2002"},  // Jürgen Müller, Straße
      {"Bob", "plumber", "(030) 123 45"},
      {"\x8E"
       "berg",
       "", "999"},  // Äberg
  };
  std::vector<PhoneEntry> entries;
  for (const auto& row : rows) {
    PhoneEntry entry;
    entry.name = row.name;
    entry.note = row.note;
    entry.number = row.number;
    entries.push_back(entry);
  }
  return entries;
}

TEST(ListFind, FindsInNameNumberOrNoteWithoutCaseOrAccents) {
  const struct {
    const char* text;
    int after;
    std::optional<int> found;
  } cases[] = {
      {"zoe", 1, 1},     // wraps round to the bar's own entry last
      {"ZO\x89", 3, 1},  // typed with its accent
      {"mull", 1, 2},
      {"m\x9A"
       "ller",
       1, 2},             // Ü typed for ü
      {"strasse", 1, 2},  // ß
      {"5552", 1, 2},     // the number's digits without separators
      {"555-2", 1, 2},
      {"03012", 1, 3},
      {"PLUMB", 4, 3},
      {"aberg", 1, 4},
      {"555", 1, 2},  // the next one after the bar
      {"555", 2, 1},
      {"smith", 1, std::nullopt},
      {"", 1, std::nullopt},
      {"99 99", 1, std::nullopt},  // 9999 is in no number
  };
  const std::vector<PhoneEntry> entries = Entries();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FindNextEntry(entries, c.text, c.after), c.found);
  }
}

TEST(ListFind, FoldingLeavesWhatIsNoLetter) {
  EXPECT_EQ(FoldForFind("\x92sop \x91"), "aesop ae");
  EXPECT_EQ(FoldForFind("\x9C"
                        "5 \xC9"),
            "\x9C"
            "5 \xC9");  // £ and a frame corner stay
}

}  // namespace
}  // namespace tavlik
