#pragma once
// PC text attributes to terminal colours. PC order: 0 black, 1 blue, 2 green,
// 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, 8-15 bright. Curses uses
// the ANSI order (red and blue, cyan and brown swap).

namespace tavlik::textwin {

inline constexpr int Foreground(int attr) { return attr & 15; }
inline constexpr int Background(int attr) { return (attr >> 4) & 7; }
inline constexpr bool Blinks(int attr) { return (attr & 128) != 0; }
inline constexpr int MakeAttr(int fg, int bg) { return (fg & 15) | ((bg & 7) << 4); }
// The bar colour of a window: foreground and background swapped (31 gives 113).
inline constexpr int SwapColours(int attr) {
  return MakeAttr(Background(attr), Foreground(attr) & 7);
}

struct TerminalColour {
  int fg = 7;         // curses colour number
  int bg = 0;         // curses colour number
  bool bold = false;  // bright foreground on an 8-colour terminal
  bool blink = false;
};

// PC colour (0-7) to ANSI/curses colour (0-7).
int PcToAnsi(int pc);
// How attr shows on a terminal with `colours` colours (8, 16, 256 ...).
TerminalColour MapAttribute(int attr, int colours);

}  // namespace tavlik::textwin
