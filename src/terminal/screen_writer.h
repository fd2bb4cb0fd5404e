#pragma once
// The picture as terminal output: the glyph each CP437 code shows as, and
// the bytes that bring the terminal from what it shows to a new picture, so
// that one screen update leaves in one write. Built from the terminal's own
// control strings (terminfo), without curses.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "textwin/picture.h"

namespace tavlik::terminal {

// The toolkit's types, which the terminal shows and reads.
using textwin::Cell;
using textwin::CursorState;
using textwin::Picture;

struct TerminalStrings {
  std::string clear;  // clear the screen, cursor home
  std::string sgr0;   // all attributes off
  std::string bold, blink, reverse;
  std::string smacs, rmacs, enacs;  // alternate character set on, off, enable
  std::string acsc;                 // pairs "character wanted, character sent"
  std::string civis, cnorm;         // cursor hidden, shown
  std::function<std::string(int fg)> setaf;
  std::function<std::string(int bg)> setab;
  std::function<std::string(int row, int col)> moveTo;  // 0-based
  int colours = 0;  // 16: bright colours; 8: bold for bright; 0: none
  bool utf8 = true;
  // Writing the last cell of the last row would scroll the terminal
  // (automatic margins without the newline glitch).
  bool lastCellScrolls = false;
};

// How each code shows: its bytes and whether they need the alternate set.
struct Glyph {
  std::string bytes;
  bool alternate = false;
};
std::array<Glyph, 256> BuildGlyphs(const TerminalStrings& strings);
// The VT100 line-drawing letter of a code ('q' for a horizontal line), or 0.
char LineDrawingLetter(std::uint8_t code);

class ScreenWriter {
 public:
  explicit ScreenWriter(TerminalStrings strings);
  // The bytes that turn shown (nullptr: unknown, so everything is drawn
  // after a clear) into wanted with the cursor as given. Ends with the
  // attributes reset and the alternate set off.
  std::string Update(const Picture* shown, const Picture& wanted,
                     const CursorState& cursor);
  // The plain request for a larger window, its lines broken between words
  // to fit the width.
  std::string Message(std::string_view text, int width);
  // The cursor's visibility is no longer known (another program ran).
  void ForgetCursor() { cursorShown_ = -1; }
  const TerminalStrings& strings() const { return strings_; }
  const std::array<Glyph, 256>& glyphs() const { return glyphs_; }

 private:
  // What sets an attribute (after all attributes off), made once.
  const std::string& AttributeText(int attr);
  std::string MakeAttribute(int attr);
  std::string CursorText(bool visible);
  // What an update has sent so far and the state it left the terminal in.
  struct Pen {
    std::string out;
    int attr = -1;  // -1: reset attributes
    bool alternate = false;
    int row = -1;  // where the terminal's cursor stands, when known
    int col = -1;
  };
  void WriteCell(Pen& pen, int row, int col, const Cell& cell);

  TerminalStrings strings_;
  std::array<Glyph, 256> glyphs_;
  std::array<std::optional<std::string>, 256> attributes_;
  std::array<std::optional<std::string>, 16> foregrounds_;  // each colour's string
  std::array<std::optional<std::string>, 16> backgrounds_;
  int cursorShown_ = -1;
};

}  // namespace tavlik::terminal
