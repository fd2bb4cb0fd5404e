#pragma once
// The program's text rules, in one place: capitals and small letters (only
// A to Z and a to z change; every other CP437 byte stays as it is, whatever
// the locale says), the trims of blanks that names, notes, numbers and typed
// texts share, and the signed number text of counts and totals.
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

namespace tavlik {

inline char CapitalLetter(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
inline char SmallLetter(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string InCapitals(std::string_view text);
std::string InSmallLetters(std::string_view text);

// The text without its trailing, leading or surrounding blanks.
std::string_view TrimTrailingBlanks(std::string_view text);
std::string_view TrimLeadingBlanks(std::string_view text);
std::string_view TrimBlanks(std::string_view text);
// The same for blanks and tabs, as files from other programs hold them.
std::string_view TrimBlanksAndTabs(std::string_view text);

// The UTF-8 bytes of a code point, appended.
void AppendUtf8(std::string& out, char32_t ch);
// The first `characters` characters of UTF-8 text, never part of one: a
// character is a byte and the continuation bytes after it.
std::string_view Utf8Prefix(std::string_view text, std::size_t characters);

// A number as the files and screens write it: a blank before a value that
// is not negative (" 12", "-3").
std::string SignedNumberText(long value);

// The items as a list in a sentence: ListedText(items, ", ", " or ") gives
// "vCard, CSV or LDIF"; the last two are joined by beforeLast.
template <typename Items>
std::string ListedText(const Items& items, std::string_view between,
                       std::string_view beforeLast) {
  std::string text;
  std::size_t i = 0;
  for (const auto& item : items) {
    if (i > 0) text += i + 1 == std::size(items) ? beforeLast : between;
    text += item;
    ++i;
  }
  return text;
}

}  // namespace tavlik
