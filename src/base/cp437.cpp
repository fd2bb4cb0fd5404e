/*
 * Converts between CP437 bytes, Unicode code points, UTF-8 text and close ASCII characters. One
 * glyph table, indexed by code, serves the way to Unicode; the way back is a hash map filled from
 * that same table, so the two agree. Incoming UTF-8 is decoded one character at a time and then
 * looked up in the map, with '?' standing in for what has no code.
 */
#include "base/cp437.h"

#include <array>
#include <unordered_map>

#include "base/text_rules.h"

namespace tavlik {

namespace {

// Code 0 shows as a blank; 1-31 and 127 as their pictures.
constexpr std::array<char32_t, 256> kGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 8
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 16
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 24
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 32
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 64
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 96
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Built on the first call, which C++ makes safe between threads, and then shared by reference.
const std::unordered_map<char32_t, std::uint8_t>& ReverseTable() {
  static const auto table = [] {
    std::unordered_map<char32_t, std::uint8_t> map;
    // Pictures 1-31 and 127 stand for themselves when typed; code 0 (a
    // blank) never wins over the space.
    for (int code = 255; code >= 1; --code) {
      map[kGlyphs[code]] = static_cast<std::uint8_t>(code);
    }
    // Look-alikes that keyboards produce for the same letters.
    map[0x03B2] = 225;  // Greek beta for sharp s
    // The look-alikes work one way only: 0x03BC goes to 230, but 230 comes back as 0x00B5.
    map[0x03BC] = 230;  // Greek mu for micro sign
    map[0x2126] = 234;  // ohm sign for Omega
    map[0x2211] = 228;  // n-ary sum for Sigma
    map[0x220A] = 238;  // small element of for epsilon
    map[0x03D5] = 237;  // phi symbol
    return map;
  }();
  return table;
}

// Decodes one UTF-8 character at text[i], advancing i; an invalid or cut
// sequence yields U+FFFD and skips one byte.
char32_t DecodeUtf8(std::string_view text, std::size_t& i) {
  // Unsigned, since a negative plain char would spoil the comparisons and shifts below.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  int extra = 0;
  char32_t ch = 0;
  if (lead < 0x80) {
    ++i;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    ch = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    ch = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    ch = lead & 0x07;
  } else {
    // A continuation byte without a lead (0x80-0xBF), or 0xF8 and above, cannot start a character.
    ++i;
    return 0xFFFD;
  }
  // The last byte needed is at i + extra, so this must precede the loop's reads: with i = 2, extra
  // = 2 and 4 bytes of text, the sequence is cut.
  if (i + extra >= text.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k <= extra; ++k) {
    const unsigned char next = byte(i + k);
    if ((next & 0xC0) != 0x80) {
      // Skipping the lead alone lets the byte that broke the sequence be decoded afresh: C3 41
      // gives U+FFFD, then 'A'.
      ++i;
      return 0xFFFD;
    }
    // Each continuation byte adds six low bits: E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
    ch = (ch << 6) | (next & 0x3F);
  }
  // Indexed by extra: the smallest value that needs that length. Anything lower is an overlong
  // form, such as C0 80 for 0, and is refused like surrogates and values past U+10FFFF.
  static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
  if (ch < kMin[extra] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += extra + 1;
  return ch;
}

// Close ASCII look-alikes of codes 0-31 and 128-255.
constexpr std::string_view kAsciiLow = " oo*****#o#*****><|!PS_|^v><L-^v";
constexpr std::string_view kAsciiHigh =
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--?\?!<>"
    "###|++++++|+++++++++-++++++++-+++++++++++++#####"
    "aBGpSsutFOOd8fen=+><()/~o..vn2# ";
// Cp437ToAscii indexes both strings unchecked, so their lengths must match the code ranges
// exactly.
static_assert(kAsciiLow.size() == 32 && kAsciiHigh.size() == 128);

}  // namespace

char Cp437ToAscii(std::uint8_t code) {
  if (code < 32) return kAsciiLow[code];
  if (code == 127) return '^';
  if (code < 127) return static_cast<char>(code);
  // Code 225, for example, takes entry 97, 'B'.
  return kAsciiHigh[code - 128];
}

char32_t Cp437ToUnicode(std::uint8_t code) { return kGlyphs[code]; }

std::optional<std::uint8_t> UnicodeToCp437(char32_t ch) {
  // Control characters are keys, not text.
  if (ch < 0x20 || ch == 0x7F) return std::nullopt;
  const auto& table = ReverseTable();
  const auto found = table.find(ch);
  if (found == table.end()) return std::nullopt;
  return found->second;
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  // The cast keeps codes from 128 up from becoming negative indexes.
  for (char c : cp437) AppendUtf8(out, kGlyphs[static_cast<unsigned char>(c)]);
  return out;
}

std::string Utf8ToCp437(std::string_view utf8) {
  std::string out;
  // Enough for the whole result: each decoded character uses at least one byte and gives exactly
  // one.
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const char32_t ch = DecodeUtf8(utf8, i);
    // Must come before the lookup, which refuses controls: a newline would otherwise turn into
    // '?'.
    if (ch < 0x80) {
      // ASCII (controls included) is the same byte in both.
      out.push_back(static_cast<char>(ch));
      continue;
    }
    const auto code = UnicodeToCp437(ch);
    out.push_back(code ? static_cast<char>(*code) : '?');
  }
  return out;
}

}  // namespace tavlik
