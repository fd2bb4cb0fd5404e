// The main list window as the emulated terminal shows it.
#include "terminal_session.h"

namespace tavlik::testing {

std::string NameOnRow(const TerminalSession& s, int row) {
  std::string text;
  for (int col = 4; col <= 39; ++col) {
    const char32_t glyph = s.Cell(row, col).glyph;
    text.push_back(glyph < 128 ? static_cast<char>(glyph) : '?');
  }
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

bool BarOnRow(const TerminalSession& s, int row) {
  const ScreenCell cell = s.Cell(row, 4);
  return cell.bg == 7 && cell.fg == 1;
}

}  // namespace tavlik::testing
