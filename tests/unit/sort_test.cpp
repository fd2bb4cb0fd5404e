#include "phonelist/sort.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavlik {
namespace {

PhoneEntry Entry(std::string name, std::string number, std::int16_t calls) {
  PhoneEntry e;
  e.name = std::move(name);
  e.number = std::move(number);
  e.calls = calls;
  return e;
}

// The names of the entries in the order the sort writes them.
std::vector<std::string> SortedNames(const std::vector<PhoneEntry>& entries,
                                     SortOrder order) {
  std::vector<std::string> names;
  for (std::size_t i : SortedIndices(entries, order)) names.push_back(entries[i].name);
  return names;
}

TEST(SortOrders, EachOrderOnASmallTable) {
  // smith and SMITH have equal name keys, the two 555-1234 equal numbers and
  // Smithers, Adams and Baker equal calls: equal keys keep their list order.
  const std::vector<PhoneEntry> entries = {
      Entry("Smithers", "555-2", 3),  Entry("smith", "(212) 555-0100", 32767),
      Entry("Adams", "1-800-555", 3), Entry("SMITH", "555-1234", 0),
      Entry("Baker", "555-1234", 3),
  };
  struct Case {
    SortOrder order;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {SortOrder::NameAscending, {"Adams", "Baker", "smith", "SMITH", "Smithers"}},
      {SortOrder::NameDescending, {"Smithers", "smith", "SMITH", "Baker", "Adams"}},
      {SortOrder::NumberAscending, {"smith", "Adams", "SMITH", "Baker", "Smithers"}},
      {SortOrder::NumberDescending, {"Smithers", "SMITH", "Baker", "Adams", "smith"}},
      {SortOrder::CallsAscending, {"SMITH", "Smithers", "Adams", "Baker", "smith"}},
      {SortOrder::CallsDescending, {"smith", "Smithers", "Adams", "Baker", "SMITH"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SortedNames(entries, c.order), c.expected) << SortOrderText(c.order);
  }
}

TEST(SortOrders, NamesFoldOnlyAToZAndCompareByCp437Code) {
  // "[" (91) lies between "Z" (90) and "a" (97): only folding Z to z puts it
  // first. "\x80" (C cedilla, 128) is above every ASCII code, so it must not
  // be compared as a negative char.
  const std::vector<PhoneEntry> entries = {
      Entry("\x80lan", "1", 0),
      Entry("Zed", "2", 0),
      Entry("[bracket]", "3", 0),
      Entry("apple", "4", 0),
  };
  EXPECT_EQ(SortedNames(entries, SortOrder::NameAscending),
            (std::vector<std::string>{"[bracket]", "apple", "Zed", "\x80lan"}));
}

TEST(SortOrders, EmptyKeysGoLastInListOrderAndEveryEntryIsWrittenOnce) {
  const std::vector<PhoneEntry> entries = {
      Entry("", "", 0),
      Entry("Bea", "", 0),
      Entry("", "3", 0),
      Entry("Al", "9", 0),
  };
  EXPECT_EQ(SortedIndices(entries, SortOrder::NameAscending),
            (std::vector<std::size_t>{3, 1, 0, 2}));
  EXPECT_EQ(SortedIndices(entries, SortOrder::NameDescending),
            (std::vector<std::size_t>{1, 3, 0, 2}));
  EXPECT_EQ(SortedIndices(entries, SortOrder::NumberAscending),
            (std::vector<std::size_t>{2, 3, 0, 1}));
  EXPECT_EQ(SortedIndices(entries, SortOrder::NumberDescending),
            (std::vector<std::size_t>{3, 2, 0, 1}));
}

TEST(SortOrders, ChooseNextSkipsWrittenEntriesAndEndsWhenAllAreWritten) {
  const std::vector<PhoneEntry> entries = {Entry("B", "1", 0), Entry("A", "2", 0)};
  EXPECT_EQ(ChooseNext(entries, {false, false}, SortOrder::NameAscending), 1u);
  EXPECT_EQ(ChooseNext(entries, {false, true}, SortOrder::NameAscending), 0u);
  EXPECT_EQ(ChooseNext(entries, {true, true}, SortOrder::NameAscending), std::nullopt);
  EXPECT_EQ(SortedIndices({}, SortOrder::CallsAscending), std::vector<std::size_t>{});
}

}  // namespace
}  // namespace tavlik
