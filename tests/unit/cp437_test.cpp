// The code page 437 table, its reverse lookup and the UTF-8 helpers.
#include "base/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tavlik {
namespace {

// Starts at 1 because code 0 has the same glyph as code 32, and the reverse lookup can give back
// just one of them. The codes are also gathered in one string, so the UTF-8 helpers must agree
// with the single-character lookups, codes below 32 included: 13 becomes U+266A and has to return
// as 13.
TEST(Cp437, EveryCodeButZeroComesBackFromItsGlyph) {
  std::string all;
  for (int code = 1; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(c)), c) << "code " << code;
    all.push_back(static_cast<char>(c));
  }
  EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(all)), all);
}

TEST(Cp437, GlyphsAreTheCodePagesPicturesNeverControls) {
  const struct {
    int code;
    char32_t glyph;
  } cases[] = {
      {1, U'\u263A'},   {2, U'\u263B'},   {7, U'\u2022'},   {13, U'\u266A'},
      {16, U'\u25BA'},  {17, U'\u25C4'},  {24, U'\u2191'},  {25, U'\u2193'},
      {27, U'\u2190'},  {31, U'\u25BC'},  {127, U'\u2302'}, {128, U'\u00C7'},
      {158, U'\u20A7'}, {176, U'\u2591'}, {179, U'\u2502'}, {186, U'\u2551'},
      {196, U'\u2500'}, {205, U'\u2550'}, {201, U'\u2554'}, {218, U'\u250C'},
      {219, U'\u2588'}, {225, U'\u00DF'}, {227, U'\u03C0'}, {254, U'\u25A0'},
      {255, U'\u00A0'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp437ToUnicode(static_cast<std::uint8_t>(c.code)), c.glyph)
        << "code " << c.code;
  }
  // A set keeps equal glyphs once, so 255 distinct glyphs from 256 codes means that exactly one is
  // used twice.
  std::set<char32_t> seen;
  for (int code = 0; code < 256; ++code) {
    const char32_t glyph = Cp437ToUnicode(static_cast<std::uint8_t>(code));
    // The upper bound stops short of U+00A0, since code 255 is the no-break space and has to pass.
    EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) << "code " << code;
    seen.insert(glyph);
  }
  EXPECT_EQ(seen.size(), 255u);  // only code 0 shares the blank with 32
}

// A refusal is an empty optional, not a substitute code. The bell is refused although code 7 has a
// picture, as only that picture, U+2022, stands for it.
TEST(Cp437, TypedCharactersWithoutACodeAreRefused) {
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), std::nullopt);  // euro sign
  EXPECT_EQ(UnicodeToCp437(U'\u00E3'), std::nullopt);  // a with tilde
  EXPECT_EQ(UnicodeToCp437(U'\x07'), std::nullopt);    // controls are keys
  EXPECT_EQ(UnicodeToCp437(U'\x7F'), std::nullopt);
  EXPECT_EQ(UnicodeToCp437(U' '), std::uint8_t{32});
  // The reverse lookup takes more characters than the table gives out: code 225 shows as U+00DF,
  // so a typed beta does not come back as beta.
  EXPECT_EQ(UnicodeToCp437(U'\u03B2'), std::uint8_t{225});  // beta typed for sharp s
  EXPECT_EQ(UnicodeToCp437(U'\u03BC'), std::uint8_t{230});  // mu typed for micro
}

TEST(Cp437, Utf8HelpersConvertBothWays) {
  EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xBB A\x10"), "\u2554\u2550\u2557 A\u25BA");
  EXPECT_EQ(Utf8ToCp437("\u2554\u2550\u2557 A\u25BA"), "\xC9\xCD\xBB A\x10");
  EXPECT_EQ(Utf8ToCp437("caf\u00E9"), "caf\x82");
  EXPECT_EQ(Utf8ToCp437("\u20ACx"), "?x");
  EXPECT_EQ(Utf8ToCp437("a\r\n"), "a\r\n");  // ASCII passes unchanged
  // Broken sequences: a cut lead byte, an overlong form, a stray tail byte.
  EXPECT_EQ(Utf8ToCp437("a\xC3"), "a?");
  // This pair fails byte by byte and gives two question marks, while the well-formed four-byte
  // sequence below is one character and gives one.
  EXPECT_EQ(Utf8ToCp437("\xC0\xAF"), "??");
  EXPECT_EQ(Utf8ToCp437("\x80z"), "?z");
  EXPECT_EQ(Utf8ToCp437("\xF0\x9F\x98\x80"), "?");  // outside the plane: no code
}

TEST(Cp437, AsciiLookAlikesArePrintable) {
  for (int code = 0; code < 256; ++code) {
    const char c = Cp437ToAscii(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(c >= 32 && c <= 126) << "code " << code;
  }
  EXPECT_EQ(Cp437ToAscii('A'), 'A');
  EXPECT_EQ(Cp437ToAscii(196), '-');
  EXPECT_EQ(Cp437ToAscii(186), '|');
  EXPECT_EQ(Cp437ToAscii(201), '+');
  EXPECT_EQ(Cp437ToAscii(16), '>');
  EXPECT_EQ(Cp437ToAscii(130), 'e');
  EXPECT_EQ(Cp437ToAscii(176), '#');
}

}  // namespace
}  // namespace tavlik
