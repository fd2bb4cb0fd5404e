// The letter search's rule: the first name in list order that begins with
// the typed letters, A-Z compared without regard to case.
#include "shell/letter_search.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tavlik {
namespace {

std::vector<PhoneEntry> Names(const std::vector<std::string>& names) {
  std::vector<PhoneEntry> entries;
  entries.reserve(names.size());
  for (const std::string& name : names)
    entries.push_back(PhoneEntry{name, "", "", 0, ""});
  return entries;
}

TEST(FindByPrefix, FindsTheFirstNameThatBeginsWithTheLetters) {
  struct Case {
    std::vector<std::string> names;
    std::string text;
    std::optional<int> found;
  };
  const std::vector<std::string> smiths = {"Smith", "smithers", "Smyth"};
  const Case cases[] = {
      {smiths, "smi", 1},
      {smiths, "SMITHE", 2},
      {smiths, "smy", 3},
      {smiths, "Smithsonian", std::nullopt},  // longer than the name
      {smiths, "mit", std::nullopt},          // only the beginning counts
      {smiths, "", std::nullopt},
      {{"Zed", "Anna one", "Anna two"}, "anna", 2},  // nearest the top wins
      {{"John Smith", "Johnny"}, "john s", 1},       // inner blanks count
      {{"\x8E"
        "nder",
        "\x84"
        "nder"},
       "\x84",
       2},  // Ä and ä are not the same
      {{"\x84"
        "nder"},
       "\x84"
       "ND",
       1},  // A-Z still fold after them
      {{"1-800 Flowers", "Office"}, "1-8", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindByPrefix(Names(c.names), c.text), c.found)
        << "text \"" << c.text << "\"";
  }
}

}  // namespace
}  // namespace tavlik
