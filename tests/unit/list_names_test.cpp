#include "phonelist/list_names.h"

#include <gtest/gtest.h>

namespace tavlik {
namespace {

TEST(ListNames, FileNamesBecomeListNames) {
  const struct {
    const char* file;
    const char* list;
  } cases[] = {
      {"BETA.LST", "BETA"},
      {"VERYLONGNAME.LST", "VERYLONG"},  // at most 8 characters
      {"AB CD   .LST", "AB CD"},         // trailing blanks go
      {"ONE.TWO.LST", "ONE"},            // cut at the first full stop
      {".HIDDEN.LST", ".HIDDEN."},       // a leading full stop is kept
      {"N\xC3\xA9.LST", "N\xC3\xA9"},    // UTF-8 names stay whole
      {"ABCDEFG\xC3\xA9XY.LST", "ABCDEFG\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(ListNameOfFile(c.file), c.list) << c.file;
}

TEST(ListNames, TypedNamesAreCheckedAndCut) {
  const struct {
    const char* typed;
    NameCheck check;
    const char* name;  // what the field holds afterwards
  } cases[] = {
      {"HOME", NameCheck::Accepted, "HOME"},
      {"HOME.TXT", NameCheck::Accepted, "HOME"},
      {"MY LIST .X", NameCheck::Accepted, "MY LIST"},
      {"A.*", NameCheck::Accepted, "A"},  // the wildcard went with the extension
      {".HOME", NameCheck::Abandon, ".HOME"},
      {"A*B", NameCheck::TypeAgain, "A*B"},
      {"A?B.LST", NameCheck::TypeAgain, "A?B"},
      {"../X", NameCheck::Abandon, "../X"},
      {"A/B", NameCheck::TypeAgain, "A/B"},
  };
  for (const auto& c : cases) {
    std::string name = c.typed;
    EXPECT_EQ(CheckListName(name), c.check) << c.typed;
    EXPECT_EQ(name, c.name) << c.typed;
  }
}

}  // namespace
}  // namespace tavlik
