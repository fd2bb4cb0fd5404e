#pragma once
// Small rules that the toolkit's pick lists, fields and file lister share.
#include <cstdint>
#include <string_view>

#include "base/text_rules.h"
#include "textwin/keys.h"

namespace tavlik::textwin::rules {

// Whether an options or end-key string lists the letter or digit key.
inline bool Has(std::string_view keys, char key) {
  return keys.find(key) != std::string_view::npos;
}

// Small letters a-z become capitals, every other code stays.
inline std::uint8_t Capital(std::uint8_t ch) {
  return static_cast<std::uint8_t>(CapitalLetter(static_cast<char>(ch)));
}

// The end code of a function key that keys lists (a digit n stands for Fn,
// "0" for F10, and the code is n, 10 for F10), or 0.
inline int FunctionEndCode(const Key& key, std::string_view keys) {
  const int fn = key.FunctionNumber();
  return fn != 0 && Has(keys, static_cast<char>('0' + fn % 10)) ? fn : 0;
}

}  // namespace tavlik::textwin::rules
