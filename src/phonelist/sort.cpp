/*
 * Orders phone entries by name, number or call count without moving them. SortedIndices calls
 * ChooseNext repeatedly, marking each index it gets as written, until none is left. The result
 * lists indices into the given entries, first to last.
 */
#include "phonelist/sort.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/text_rules.h"

namespace tavlik {
namespace {

// In the order of the SortOrder values, which start at 1; SortOrderText subtracts 1 to index here.
constexpr std::array<std::string_view, kSortOrderCount> kOrderTexts = {
    "Name - Ascending Order",    "Name - Descending Order", "Number - Ascending Order",
    "Number - Descending Order", "Calls - Ascending Order", "Calls - Descending Order",
};

bool Ascending(SortOrder order) {
  return order == SortOrder::NameAscending || order == SortOrder::NumberAscending ||
         order == SortOrder::CallsAscending;
}

unsigned char SmallLetter(unsigned char c) {
  return static_cast<unsigned char>(tavlik::SmallLetter(static_cast<char>(c)));
}

// -1, 0 or 1 as a is below, equal to or above b. Texts compare by CP437 code,
// character by character; a text that begins another is the smaller.
int CompareTexts(std::string_view a, std::string_view b, bool foldCase) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Compared as unsigned, so that codes above 127 come after the ASCII ones even where char is
    // signed.
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (foldCase) {
      x = SmallLetter(x);
      y = SmallLetter(y);
    }
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// An entry with an empty name or number has no key and goes last in both directions. A call count
// is a key even at 0.
bool HasKey(const PhoneEntry& e, SortOrder order) {
  switch (order) {
    case SortOrder::NameAscending:
    case SortOrder::NameDescending:
      return !e.name.empty();
    case SortOrder::NumberAscending:
    case SortOrder::NumberDescending:
      return !e.number.empty();
    default:
      return true;
  }
}

int CompareKeys(const PhoneEntry& a, const PhoneEntry& b, SortOrder order) {
  switch (order) {
    case SortOrder::NameAscending:
    case SortOrder::NameDescending:
      return CompareTexts(a.name, b.name, true);
    case SortOrder::NumberAscending:
    case SortOrder::NumberDescending:
      return CompareTexts(a.number, b.number, false);
    default:
      return a.calls < b.calls ? -1 : (a.calls > b.calls ? 1 : 0);
  }
}

}  // namespace

std::string_view SortOrderText(SortOrder order) {
  return kOrderTexts.at(static_cast<std::size_t>(order) - 1);
}

// The range test keeps the cast to values that SortOrderText can look up.
std::optional<SortOrder> SortOrderFromItem(int item) {
  if (item < 1 || item > kSortOrderCount) return std::nullopt;
  return static_cast<SortOrder>(item);
}

std::optional<std::size_t> ChooseNext(const std::vector<PhoneEntry>& entries,
                                      const std::vector<bool>& written, SortOrder order) {
  const bool ascending = Ascending(order);
  std::optional<std::size_t> best;  // best entry with a key
  std::optional<std::size_t> firstKeyless;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // An index beyond the end of `written` counts as not yet written.
    if (i < written.size() && written[i]) continue;
    if (!HasKey(entries[i], order)) {
      if (!firstKeyless) firstKeyless = i;
      continue;
    }
    if (!best) {
      best = i;
      continue;
    }
    const int c = CompareKeys(entries[i], entries[*best], order);
    // Strict comparison both ways keeps the earlier of two equal entries, so ties stay in list
    // order even when descending.
    if (ascending ? c < 0 : c > 0) best = i;
  }
  return best ? best : firstKeyless;
}

// Names "b", "" and "A" give 2, 0, 1 ascending and 0, 2, 1 descending. Each round scans the whole
// list, so the work grows with the square of its length.
std::vector<std::size_t> SortedIndices(const std::vector<PhoneEntry>& entries,
                                       SortOrder order) {
  std::vector<bool> written(entries.size(), false);
  std::vector<std::size_t> result;
  result.reserve(entries.size());
  while (auto next = ChooseNext(entries, written, order)) {
    written[*next] = true;
    result.push_back(*next);
  }
  return result;
}

}  // namespace tavlik
