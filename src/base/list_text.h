#pragma once
// Text on its way into and out of the list's code page (CP437).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavlik {

// One character from outside (typed, or read from an address book) as a
// list text holds it: its CP437 code; where that code's picture stands for
// a control byte (← is 27, • is 7) the picture's ASCII look-alike; else the
// closest plain letter or sign (ø -> o, – -> -), else '?'. Never a byte
// below 32 or 127. None for a character that has nothing to show at all:
// controls, combining marks, format characters (zero-width space, byte
// order mark, direction marks), variation selectors, private use.
std::optional<std::uint8_t> ListCharacter(char32_t ch);

// UTF-8 text to CP437, each character as ListCharacter gives it. A letter
// followed by combining marks (decomposed text) is composed first where
// CP437 has the result, so "e" + U+0301 stays é. Line breaks, tabs and
// other controls become blanks: list fields are single lines; characters
// with nothing to show are left out. Bytes that are not valid UTF-8 are read as
// Latin-1, which is what such bytes in an address book usually are.
std::string ToListText(std::string_view utf8);

// ISO-8859-1 / Windows-1252 bytes to UTF-8.
std::string Latin1ToUtf8(std::string_view bytes);

}  // namespace tavlik
