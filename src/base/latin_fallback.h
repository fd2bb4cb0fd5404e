#pragma once
// Latin letters that code page 437 lacks, and how decomposed text composes
// into the ones it has.
#include <cstdint>
#include <optional>

namespace tavlik {

// The plain letter closest to a Latin letter with diacritics (U+00C0 to
// U+024F, U+1E00 to U+1EFF) that CP437 cannot show: ł -> l, Ő -> O; and
// the ASCII sign for a typographic one (– -> -, ’ -> ', thin space -> blank).
std::optional<char> PlainLetter(char32_t ch);
// The CP437 code of base + combining mark (e + U+0301 -> 130), if it has one.
std::optional<std::uint8_t> ComposedCp437(char32_t base, char32_t mark);

}  // namespace tavlik
