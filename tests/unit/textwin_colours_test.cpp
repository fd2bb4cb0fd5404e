// Text attributes on 16- and 8-colour terminals, and the picture left on
// the normal screen as plain ANSI output.
#include <gtest/gtest.h>

#include "textwin/ansi_picture.h"
#include "textwin/attributes.h"

namespace tavlik::textwin {
namespace {

TEST(Attributes, MapToTerminalColours) {
  const struct {
    int attr;
    int colours;
    int fg, bg;
    bool bold, blink;
  } cases[] = {
      {31, 16, 15, 4, false, false},  // bright white on blue
      {31, 256, 15, 4, false, false},
      {31, 8, 7, 4, true, false},     // 8 colours: normal colour + bold
      {79, 16, 15, 1, false, false},  // bright white on red
      {79, 8, 7, 1, true, false},
      {127, 16, 15, 7, false, false},  // bright white on light grey
      {113, 16, 4, 7, false, false},   // blue on grey (the bar)
      {116, 16, 1, 7, false, false},   // red on grey
      {3, 16, 6, 0, false, false},     // cyan and brown swap places
      {6, 16, 3, 0, false, false},
      {14, 16, 11, 0, false, false},  // yellow
      {14, 8, 3, 0, true, false},
      {7, 16, 7, 0, false, false},
      {240, 16, 0, 7, false, true},  // blinking black on grey
      {0x9F, 8, 7, 4, true, true},   // blinking bright white on blue
  };
  for (const auto& c : cases) {
    const TerminalColour t = MapAttribute(c.attr, c.colours);
    EXPECT_EQ(t.fg, c.fg) << "attr " << c.attr << " on " << c.colours;
    EXPECT_EQ(t.bg, c.bg) << "attr " << c.attr << " on " << c.colours;
    EXPECT_EQ(t.bold, c.bold) << "attr " << c.attr << " on " << c.colours;
    EXPECT_EQ(t.blink, c.blink) << "attr " << c.attr << " on " << c.colours;
  }
}

TEST(Attributes, BarColourSwapsForegroundAndBackground) {
  EXPECT_EQ(SwapColours(31), 113);
  EXPECT_EQ(SwapColours(79), 116);
  EXPECT_EQ(SwapColours(112), 7);
}

class AnsiPicture : public ::testing::Test {
 protected:
  AnsiPicture() {
    picture.Clear(7);
    picture.Put(1, 1, "\xCD", 31);
    picture.Put(1, 2, "x", 31);
    picture.Put(25, 80, "Z", 7);
  }
  Picture picture;
  CursorState cursor{22, 1, false};
};

TEST_F(AnsiPicture, DrawsEveryRowWithColoursAndEndsWithTheCursor) {
  const std::string out = RenderAnsi(picture, cursor, AnsiTarget{});
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  // One colour change for the two blue cells, then back to grey on black.
  EXPECT_NE(out.find("\x1b[1;1H\x1b[0;97;44m\u2550x\x1b[0;37;40m "), std::string::npos);
  EXPECT_NE(out.find("\x1b[25;1H"), std::string::npos);
  EXPECT_NE(out.find("Z\x1b[0m\x1b[22;1H\x1b[?25h"), std::string::npos);
  const std::string end = "\x1b[22;1H\x1b[?25h";
  EXPECT_EQ(out.substr(out.size() - end.size()), end);
}

TEST_F(AnsiPicture, FitsTheTerminalItLandsOn) {
  AnsiTarget eight{8, false, 10, 40};
  const std::string out = RenderAnsi(picture, cursor, eight);
  EXPECT_NE(out.find("\x1b[0;1;37;44m-x"), std::string::npos);  // bold, ASCII line
  EXPECT_NE(out.find("\x1b[10;1H"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[11;1H"), std::string::npos);
  EXPECT_EQ(out.find('Z'), std::string::npos);
  EXPECT_NE(out.find("\x1b[10;1H\x1b[?25h"), std::string::npos);  // cursor kept on screen
}

}  // namespace
}  // namespace tavlik::textwin
