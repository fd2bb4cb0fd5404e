#pragma once
// Code page 437: the one table between the program's bytes and Unicode.
// Codes 0-31 and 127 map to their pictures (☺ ► ⌂ ...), never to controls.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavlik {

char32_t Cp437ToUnicode(std::uint8_t code);
// The CP437 code of a typed character; none when it has no code.
std::optional<std::uint8_t> UnicodeToCp437(char32_t ch);
// CP437 bytes to UTF-8 text (for messages on standard error and tests).
std::string Cp437ToUtf8(std::string_view cp437);
// UTF-8 text to CP437 bytes; characters without a code become '?'.
std::string Utf8ToCp437(std::string_view utf8);
// A printable ASCII character that looks close to the code's glyph, for
// terminals that cannot show it.
char Cp437ToAscii(std::uint8_t code);

}  // namespace tavlik
