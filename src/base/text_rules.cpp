/*
 * Changes the case of texts, trims them, and builds or cuts UTF-8. The case functions return new
 * strings, while the trims and Utf8Prefix return views into the caller's text, which must outlive
 * them.
 */
#include "base/text_rules.h"

#include <cstring>

namespace tavlik {

std::string InCapitals(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = CapitalLetter(c);
  return result;
}

std::string InSmallLetters(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = SmallLetter(c);
  return result;
}

std::string_view TrimTrailingBlanks(std::string_view text) {
  // Fields are padded with blanks: eight at a time while eight end the text.
  constexpr std::string_view kEightBlanks = "        ";
  // Eleven blanks after "Ann" make 14 characters: one step of eight leaves 6, then single steps
  // leave 3. Testing the length first keeps the subtraction from going below zero.
  std::size_t length = text.size();
  while (length >= kEightBlanks.size() &&
         std::memcmp(text.data() + length - kEightBlanks.size(), kEightBlanks.data(),
                     kEightBlanks.size()) == 0)
    length -= kEightBlanks.size();
  while (length > 0 && text[length - 1] == ' ') --length;
  return text.substr(0, length);
}

std::string_view TrimLeadingBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  // A text of blanks alone has no first character to start from, and substr(npos) would throw.
  return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

std::string_view TrimBlanks(std::string_view text) {
  return TrimTrailingBlanks(TrimLeadingBlanks(text));
}

void AppendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out.push_back(static_cast<char>(ch));
  } else if (ch < 0x800) {
    // The first byte takes the bits above the low six: U+00E9 gives C3 A9.
    out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else if (ch < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits: U+20AC gives E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else {
    // Everything from 0x10000 up comes here unchecked, so the caller must keep ch within U+10FFFF.
    out.push_back(static_cast<char>(0xF0 | (ch >> 18)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  }
}

std::string_view Utf8Prefix(std::string_view text, std::size_t characters) {
  const auto continuation = [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
  };
  std::size_t end = 0;
  // Each round takes one byte and the continuation bytes behind it; a text with fewer characters
  // comes back whole.
  for (std::size_t n = 0; n < characters && end < text.size(); ++n) {
    ++end;
    while (end < text.size() && continuation(text[end])) ++end;
  }
  return text.substr(0, end);
}

std::string_view TrimBlanksAndTabs(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  // A character that is neither blank nor tab was found above, so the search from the end finds
  // one too.
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string SignedNumberText(long value) {
  return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

}  // namespace tavlik
