#pragma once
// Capitals and small letters as the program's texts use them: only the
// letters A to Z and a to z change; every other CP437 byte stays as it is.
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

}  // namespace tavlik
