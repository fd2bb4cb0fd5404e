#pragma once
// A picture as plain ANSI terminal output: used to leave the last screen on
// the terminal's normal screen after curses has ended.
#include <string>

#include "textwin/picture.h"

namespace tavlik::textwin {

struct AnsiTarget {
  int colours = 256;  // 16 or more: bright colours 90-97; 8: bold; 0: none
  bool utf8 = true;   // false: close ASCII characters instead of glyphs
  int rows = kRows;   // the terminal's size; the picture is clipped to it
  int cols = kCols;
};

// Clears the screen, draws every cell with its colours and puts the cursor
// at the given position (shown).
std::string RenderAnsi(const Picture& picture, const CursorState& cursor,
                       const AnsiTarget& target);

}  // namespace tavlik::textwin
