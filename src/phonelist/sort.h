#pragma once
// The six orders of the list sort. Each pass of the sort picks, among the
// entries not yet written, the first one in list order whose key is strictly
// best; so entries with equal keys keep their list order.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "phonelist/phone_list.h"

namespace tavlik {

// Numbered as the sort's pick window lists them.
enum class SortOrder {
  NameAscending = 1,
  NameDescending,
  NumberAscending,
  NumberDescending,
  CallsAscending,
  CallsDescending,
};

inline constexpr int kSortOrderCount = 6;

// The pick window's text for an order ("Name - Ascending Order" ...).
std::string_view SortOrderText(SortOrder order);
// The order of pick list item 1-6; none for any other number.
std::optional<SortOrder> SortOrderFromItem(int item);

// Index (0-based) of the entry the next pass writes: the best key among the
// entries with written[i] false. Names are compared with A-Z as a-z, numbers
// as texts by code, calls as signed integers. An entry with an empty name
// (name orders) or empty number (number orders) is chosen only when no entry
// with a key is left, in list order, whichever the direction. None when
// every entry has been written.
std::optional<std::size_t> ChooseNext(const std::vector<PhoneEntry>& entries,
                                      const std::vector<bool>& written, SortOrder order);

// Every entry's index exactly once, in the sorted order (repeated passes).
std::vector<std::size_t> SortedIndices(const std::vector<PhoneEntry>& entries,
                                       SortOrder order);

}  // namespace tavlik
