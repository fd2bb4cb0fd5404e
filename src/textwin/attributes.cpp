#include "textwin/attributes.h"

namespace tavlik::textwin {

int PcToAnsi(int pc) {
  // PC order black, blue, green, cyan, red, magenta, brown, grey to ANSI.
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsi[pc & 7];
}

TerminalColour MapAttribute(int attr, int colours) {
  TerminalColour colour;
  const int fg = Foreground(attr);
  const bool bright = (fg & 8) != 0;
  colour.fg = PcToAnsi(fg);
  if (bright) {
    if (colours >= 16) {
      colour.fg += 8;
    } else {
      colour.bold = true;
    }
  }
  colour.bg = PcToAnsi(Background(attr));
  colour.blink = Blinks(attr);
  return colour;
}

}  // namespace tavlik::textwin
