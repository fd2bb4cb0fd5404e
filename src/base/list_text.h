#pragma once
// Text on its way into and out of the list's code page (CP437).
#include <string>
#include <string_view>

namespace tavlik {

// UTF-8 text to CP437. A character the code page lacks becomes its closest
// plain letter (ł -> l, Ő -> O), else '?'. A letter followed by combining
// marks (decomposed text) is composed first where CP437 has the result, so
// "e" + U+0301 stays é. Line breaks, tabs and other controls become blanks:
// list fields are single lines. Bytes that are not valid UTF-8 are read as
// Latin-1, which is what such bytes in an address book usually are.
std::string ToListText(std::string_view utf8);

// ISO-8859-1 / Windows-1252 bytes to UTF-8.
std::string Latin1ToUtf8(std::string_view bytes);

}  // namespace tavlik
