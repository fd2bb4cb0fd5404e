#pragma once
// A picture as plain ANSI terminal output: used to leave the last screen on
// the terminal's normal screen after curses has ended.
#include <string>
#include <vector>

#include "textwin/picture.h"

namespace tavlik::textwin {

struct AnsiTarget {
  int colours = 256;  // 16 or more: bright colours 90-97; 8: bold; 0: none
  bool utf8 = true;   // false: close ASCII characters instead of glyphs
  int rows = kRows;   // the terminal's size; the picture is clipped to it
  int cols = kCols;
  // Without UTF-8: the bytes that show each of the 256 codes, such as the
  // terminal's own line drawing; empty: close ASCII characters.
  std::vector<std::string> narrowGlyphs = {};
};

// Clears the screen, draws every cell with its colours and puts the cursor
// at the given position (shown).
std::string RenderAnsi(const Picture& picture, const CursorState& cursor,
                       const AnsiTarget& target);

}  // namespace tavlik::textwin
