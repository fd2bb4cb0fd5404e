/*
 * Draws a whole picture as one string of ANSI sequences, with no knowledge of what the terminal
 * showed before. RenderAnsi clears the screen, then places each row explicitly and sends colours
 * only where the attribute changes along it.
 */
#include "textwin/ansi_picture.h"

#include <algorithm>

#include "base/cp437.h"
#include "textwin/attributes.h"

namespace tavlik::textwin {

namespace {

std::string Sgr(int attr, int colours) {
  std::string sgr = "\x1b[0";
  // Attribute 31 becomes 0;97;44 with 16 colours and 0;1;37;44 with 8; the leading 0 drops
  // whatever the previous attribute set.
  const TerminalColour c = MapAttribute(attr, colours >= 16 ? 16 : 8);
  if (colours >= 8) {
    if (c.bold) sgr += ";1";
    sgr += ";" + std::to_string(c.fg < 8 ? 30 + c.fg : 90 + c.fg - 8);
    sgr += ";" + std::to_string(40 + c.bg);
  } else {
    if (Foreground(attr) & 8) sgr += ";1";
    if (Background(attr) != 0) sgr += ";7";
  }
  if (c.blink) sgr += ";5";
  return sgr + "m";
}

std::string MoveTo(int row, int col) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

}  // namespace

std::string RenderAnsi(const Picture& picture, const CursorState& cursor,
                       const AnsiTarget& target) {
  std::string out = "\x1b[0m\x1b[H\x1b[2J";
  const int rows = std::min(kRows, target.rows);
  const int cols = std::min(kCols, target.cols);
  for (int row = 1; row <= rows; ++row) {
    out += MoveTo(row, 1);
    int shownAttr = -1;
    for (int col = 1; col <= cols; ++col) {
      const Cell& cell = picture.At(row, col);
      if (cell.attr != shownAttr) {
        out += Sgr(cell.attr, target.colours);
        shownAttr = cell.attr;
      }
      if (target.utf8) {
        out += Cp437ToUtf8(std::string(1, static_cast<char>(cell.ch)));
      } else if (target.narrowGlyphs.size() == 256) {
        out += target.narrowGlyphs[cell.ch];
      } else {
        out.push_back(Cp437ToAscii(cell.ch));
      }
    }
  }
  out += "\x1b[0m";
  // The limit is the terminal's size, not the picture's; the inner max keeps the clamp's bounds in
  // order when a size is 0.
  out += MoveTo(std::clamp(cursor.row, 1, std::max(1, target.rows)),
                std::clamp(cursor.col, 1, std::max(1, target.cols)));
  out += "\x1b[?25h";
  return out;
}

}  // namespace tavlik::textwin
