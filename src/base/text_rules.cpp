#include "base/text_rules.h"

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
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

std::string_view TrimLeadingBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

std::string_view TrimBlanks(std::string_view text) {
  return TrimTrailingBlanks(TrimLeadingBlanks(text));
}

std::string SignedNumberText(long value) {
  return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

}  // namespace tavlik
