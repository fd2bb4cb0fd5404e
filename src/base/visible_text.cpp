/*
 * Copies text byte by byte, giving control codes a printable form through AppendCaret.
 */
#include "base/visible_text.h"

namespace tavlik {
namespace {

void AppendCaret(std::string& out, unsigned char code) {
  out += '^';
  // ESC, 0x1B, plus 0x40 gives '['; DEL would leave ASCII at 0xBF, hence its own case.
  out += code == 0x7F ? '?' : static_cast<char>(code + 0x40);
}

}  // namespace

std::string VisibleText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      AppendCaret(out, c);
      continue;
    }
    // Other pairs led by C2, such as C2 A9, fall through and are copied.
    if (c == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        out += "M-";
        AppendCaret(out, static_cast<unsigned char>(next - 0x80));
        ++i;
        continue;
      }
    }
    out += static_cast<char>(c);
  }
  return out;
}

}  // namespace tavlik
