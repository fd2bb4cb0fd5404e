#include "base/list_text.h"

#include "base/cp437.h"
#include "base/latin_fallback.h"
#include "base/text_rules.h"

namespace tavlik {
namespace {

// One character at text[i], advancing i. A byte that does not start a valid
// UTF-8 sequence is taken as the Latin-1 character of that code.
char32_t NextCharacter(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : 0;
  if (extra == 0 || lead > 0xF4 || i + static_cast<std::size_t>(extra) >= text.size()) {
    ++i;
    return lead;
  }
  char32_t ch = lead & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    const unsigned char next = byte(i + k);
    if ((next & 0xC0) != 0x80) {
      ++i;
      return lead;
    }
    ch = (ch << 6) | (next & 0x3F);
  }
  static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
  if (ch < kMin[extra] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) {
    ++i;
    return lead;
  }
  i += static_cast<std::size_t>(extra) + 1;
  return ch;
}

bool IsCombiningMark(char32_t ch) {
  return (ch >= 0x0300 && ch <= 0x036F) || (ch >= 0x1AB0 && ch <= 0x1AFF) ||
         (ch >= 0x1DC0 && ch <= 0x1DFF) || (ch >= 0x20D0 && ch <= 0x20FF) ||
         (ch >= 0xFE20 && ch <= 0xFE2F);
}

// Characters that draw nothing of their own: controls, format characters,
// variation selectors, private use, surrogates and noncharacters.
bool ShowsNothing(char32_t ch) {
  constexpr struct {
    char32_t first, last;
  } kNothing[] = {
      {0x0000, 0x001F}, {0x007F, 0x009F},   {0x00AD, 0x00AD},   {0x061C, 0x061C},
      {0x180E, 0x180E}, {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x206F},
      {0xD800, 0xF8FF}, {0xFDD0, 0xFDEF},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
      {0xFFF0, 0xFFFB}, {0xE0000, 0xE007F}, {0xE0100, 0xE01EF}, {0xF0000, 0x10FFFF},
  };
  if ((ch & 0xFFFE) == 0xFFFE) return true;  // U+FFFE, U+FFFF in every plane
  for (const auto& range : kNothing) {
    if (ch >= range.first && ch <= range.last) return true;
  }
  return IsCombiningMark(ch);
}

// Windows-1252's letters and signs in 0x80-0x9F, where Latin-1 has controls.
constexpr char32_t kWindows1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

std::optional<std::uint8_t> ListCharacter(char32_t ch) {
  if (ShowsNothing(ch)) return std::nullopt;
  if (const auto code = UnicodeToCp437(ch)) {
    if (*code >= 32 && *code != 127) return code;
    return static_cast<std::uint8_t>(Cp437ToAscii(*code));
  }
  if (const auto plain = PlainLetter(ch)) return static_cast<std::uint8_t>(*plain);
  return static_cast<std::uint8_t>('?');
}

std::string ToListText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t ch = NextCharacter(utf8, i);
    if (ch >= 0x80 && ch < 0xA0) ch = kWindows1252[ch - 0x80];
    if (ch < 0x20 || ch == 0x7F || (ch >= 0x80 && ch < 0xA0)) {
      out.push_back(' ');
    } else if (IsCombiningMark(ch)) {
      // A mark after a letter: composed where CP437 has the letter with it,
      // else dropped, leaving the plain letter.
      if (!out.empty() && static_cast<unsigned char>(out.back()) < 0x80) {
        if (const auto code = ComposedCp437(static_cast<unsigned char>(out.back()), ch))
          out.back() = static_cast<char>(*code);
      }
    } else if (const auto code = ListCharacter(ch)) {
      out.push_back(static_cast<char>(*code));
    }
  }
  return out;
}

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto code = static_cast<unsigned char>(c);
    AppendUtf8(out, code >= 0x80 && code < 0xA0 ? kWindows1252[code - 0x80] : code);
  }
  return out;
}

}  // namespace tavlik
