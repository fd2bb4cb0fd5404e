#pragma once
// Capitals and small letters as the program's texts use them: only the
// letters A to Z and a to z change; every other CP437 byte stays as it is.
// Also the one trim of trailing blanks that names, notes and numbers share.
#include <string>
#include <string_view>

namespace tavlik {

inline char CapitalLetter(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
inline char SmallLetter(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
inline std::string InCapitals(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = CapitalLetter(c);
  return result;
}
inline std::string InSmallLetters(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = SmallLetter(c);
  return result;
}
// The text without its trailing blanks.
inline std::string_view TrimTrailingBlanks(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

}  // namespace tavlik
