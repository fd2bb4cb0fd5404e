// Windows drawn into the picture: frames, titles, shadows, centring,
// printing inside them and the help line.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "scripted_console.h"
#include "textwin/kit.h"

namespace tavlik::textwin {
namespace {

using tavlik::testing::ScriptedConsole;

class Windows : public ::testing::Test {
 protected:
  Windows() : kit(console) {
    kit.KitInit(1, 1, 7, 0, 15);
    // The background pattern, so that shadows and clipping show.
    for (int row = 1; row <= kRows; ++row) kit.PutRepeat(row, 1, 176, kCols, 127);
  }
  Cell At(int row, int col) const { return kit.picture().At(row, col); }
  std::string Row(int row, int first, int last) const {
    return kit.picture().RowText(row, first, last);
  }

  ScriptedConsole console;
  Kit kit;
};

TEST_F(Windows, FramesOfEachStyle) {
  const struct {
    int frame;
    std::uint8_t tl, h, tr, v, bl, br;
  } cases[] = {
      {0, ' ', ' ', ' ', ' ', ' ', ' '},
      {1, 218, 196, 191, 179, 192, 217},
      {2, 201, 205, 187, 186, 200, 188},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("frame " + std::to_string(c.frame));
    kit.CloseWindow(4);
    kit.MakeWindow(4, "", 5, 10, 20, 6, 31, c.frame);  // rows 5-10, columns 10-29
    EXPECT_EQ(At(5, 10), (Cell{c.tl, 31}));
    EXPECT_EQ(At(5, 11), (Cell{c.h, 31}));
    EXPECT_EQ(At(5, 28), (Cell{c.h, 31}));
    EXPECT_EQ(At(5, 29), (Cell{c.tr, 31}));
    EXPECT_EQ(At(6, 10), (Cell{c.v, 31}));
    EXPECT_EQ(At(9, 29), (Cell{c.v, 31}));
    EXPECT_EQ(At(10, 10), (Cell{c.bl, 31}));
    EXPECT_EQ(At(10, 20), (Cell{c.h, 31}));
    EXPECT_EQ(At(10, 29), (Cell{c.br, 31}));
    EXPECT_EQ(Row(7, 11, 28), std::string(18, ' '));
    EXPECT_EQ(At(7, 11).attr, 31);
    // Nothing outside the frame changes without a shadow.
    EXPECT_EQ(At(4, 10), (Cell{176, 127}));
    EXPECT_EQ(At(5, 30), (Cell{176, 127}));
    EXPECT_EQ(At(11, 12), (Cell{176, 127}));
  }
}

TEST_F(Windows, TitleLineAndSeparatorOfEachStyle) {
  const struct {
    int frame;
    std::uint8_t left, line, right;
  } cases[] = {{100, ' ', ' ', ' '}, {101, 195, 196, 180}, {102, 199, 196, 182}};
  for (const auto& c : cases) {
    SCOPED_TRACE("frame " + std::to_string(c.frame));
    kit.CloseWindow(2);
    kit.MakeWindow(2, "@ENTER=dial  F1=options  ESC=done", 9, 2, 40, 14, 31, c.frame);
    // Title centred on row 10: (40 - 32 - 2) / 2 + 1 = 4, screen column 6.
    EXPECT_EQ(Row(10, 3, 40), "   ENTER=dial  F1=options  ESC=done   ");
    EXPECT_EQ(At(10, 6), (Cell{'E', 31}));
    EXPECT_EQ(At(11, 2), (Cell{c.left, 31}));
    EXPECT_EQ(Row(11, 3, 40), std::string(38, static_cast<char>(c.line)));
    EXPECT_EQ(At(11, 41), (Cell{c.right, 31}));
  }
}

TEST_F(Windows, TitleWithoutTitleLineStandsInTheTopFrameLine) {
  kit.MakeWindow(1, "@ The Tavlik ", 100, 100, 49, 9, 79, 12);
  // Centred box: rows 9-17, columns 16-64; title at column 16 + 18.
  EXPECT_EQ(At(9, 16), (Cell{201, 79}));
  EXPECT_EQ(At(17, 64), (Cell{188, 79}));
  EXPECT_EQ(Row(9, 33, 46), "\xCD The Tavlik \xCD");

  kit.MakeWindow(3, "Plain", 2, 50, 10, 3, 112, 1);
  EXPECT_EQ(Row(2, 50, 59), "\xDAPlain\xC4\xC4\xC4\xBF");
  // A title wider than the inside is cut at the frame.
  kit.MakeWindow(5, "@A much too long title", 20, 5, 8, 3, 31, 2);
  EXPECT_EQ(Row(20, 5, 13),
            "\xC9"
            "A much\xBB\xB0");
}

TEST_F(Windows, CentredWindowsOnTheScreen) {
  const struct {
    int width, rows, top, left;
  } cases[] = {{49, 9, 9, 16}, {54, 22, 2, 14}, {77, 6, 10, 2}, {80, 25, 1, 1}};
  for (const auto& c : cases) {
    kit.CloseWindow(1);
    kit.MakeWindow(1, "", kCentre, kCentre, c.width, c.rows, 31, 2);
    EXPECT_EQ(At(c.top, c.left).ch, 201) << c.width << "x" << c.rows;
    EXPECT_EQ(At(c.top + c.rows - 1, c.left + c.width - 1).ch, 188)
        << c.width << "x" << c.rows;
  }
}

TEST_F(Windows, ShadowDarkensTwoColumnsRightAndOneRowBelow) {
  kit.MakeWindow(3, "", 9, 2, 77, 6, 31, 12);  // rows 9-14, columns 2-78
  for (int row = 10; row <= 15; ++row) {
    EXPECT_EQ(At(row, 79), (Cell{176, 7})) << "row " << row;
    EXPECT_EQ(At(row, 80), (Cell{176, 7})) << "row " << row;
  }
  for (int col = 4; col <= 80; ++col)
    EXPECT_EQ(At(15, col), (Cell{176, 7})) << "col " << col;
  EXPECT_EQ(At(9, 79), (Cell{176, 127}));  // beside the top frame line: no shadow
  EXPECT_EQ(At(15, 3), (Cell{176, 127}));  // below the first two columns: none
  EXPECT_EQ(At(16, 10), (Cell{176, 127}));
  EXPECT_EQ(At(14, 78), (Cell{188, 31}));  // the frame itself keeps its colour
}

TEST_F(Windows, WindowPrintRowsAndCentring) {
  // Untitled: row r is screen row top + r.
  kit.MakeWindow(1, "", 17, 49, 29, 6, 78, 10);
  kit.WindowColor(79);
  kit.WindowPrint("Version 2.30", 1, kCentre);  // (29 - 12 - 2) / 2 + 1 = 8
  EXPECT_EQ(Row(18, 57, 68), "Version 2.30");
  EXPECT_EQ(At(18, 57).attr, 79);
  EXPECT_EQ(At(18, 56), (Cell{' ', 78}));

  // Titled: row r is top + 2 + r; the last row index is the bottom frame line.
  kit.MakeWindow(2, "@ Edit an entry ", 10, 9, 64, 14, 31, 112);
  kit.WindowPrint(" F1=Save    ESC=Abort ", 11, kCentre);
  EXPECT_EQ(Row(23, 30, 51), " F1=Save    ESC=Abort ");
  EXPECT_EQ(At(23, 29).ch, 205);
  kit.WindowPrint("Name:", 2, 2);
  EXPECT_EQ(Row(14, 11, 15), "Name:");

  // Too long to centre (length not below width - 3): column 1.
  kit.MakeWindow(3, "", 2, 2, 20, 5, 31, 1);
  kit.WindowPrint("seventeen chars!!", 1, kCentre);
  EXPECT_EQ(Row(3, 3, 19), "seventeen chars!!");
  kit.WindowPrint("sixteen chars!!!", 2, kCentre);  // 16 < 17: (20-16-2)/2+1 = 2
  EXPECT_EQ(Row(4, 4, 19), "sixteen chars!!!");
}

TEST_F(Windows, WindowPrintIsClippedToTheWindow) {
  kit.MakeWindow(3, "", 2, 2, 10, 4, 31, 1);  // columns 2-11, rows 2-5
  kit.WindowPrint("0123456789ABCDEF", 1, 2);
  EXPECT_EQ(Row(3, 4, 11), "01234567");
  EXPECT_EQ(At(3, 12), (Cell{176, 127}));
  kit.WindowPrint("below", 4, 1);
  EXPECT_EQ(Row(6, 1, 10), std::string(10, '\xB0'));
}

TEST_F(Windows, NumbersAreFreedByClosingAndThePictureStays) {
  kit.MakeWindow(2, "", 5, 5, 10, 4, 31, 2);
  EXPECT_THROW(kit.MakeWindow(2, "", 10, 10, 10, 4, 79, 1), std::logic_error);
  EXPECT_EQ(At(10, 10), (Cell{176, 127}));  // the refused window drew nothing
  kit.CloseWindow(2);
  EXPECT_EQ(At(5, 5), (Cell{201, 31}));
  kit.MakeWindow(2, "", 10, 10, 10, 4, 79, 1);
  EXPECT_EQ(At(10, 10), (Cell{218, 79}));
  kit.CloseWindow(7);  // closing a number that is not open is harmless
}

TEST_F(Windows, ClosingTheActiveWindowActivatesTheOneBeforeIt) {
  kit.MakeWindow(1, "", 2, 2, 20, 5, 31, 1);
  kit.MakeWindow(3, "", 10, 30, 20, 5, 79, 1);
  EXPECT_EQ(kit.ActiveWindow(), 3);
  kit.CloseWindow(3);
  EXPECT_EQ(kit.ActiveWindow(), 1);
  kit.WindowPrint("here", 1, 1);
  EXPECT_EQ(Row(3, 3, 6), "here");
  kit.CloseWindow(1);
  EXPECT_EQ(kit.ActiveWindow(), -1);
  kit.WindowPrint("nowhere", 1, 1);  // no window: nothing is drawn
  EXPECT_EQ(Row(3, 3, 6), "here");
}

// A window that is not the active one is printed in with a colour of its
// own; the active window and its colour stay, and a closed number draws
// nothing.
TEST_F(Windows, PrintInWindowLeavesTheActiveWindowAndItsColour) {
  kit.MakeWindow(1, "", 17, 49, 29, 6, 78, 10);
  kit.MakeWindow(2, "", 2, 2, 20, 5, 31, 1);
  kit.WindowColor(31);
  kit.PrintInWindow(1, "Registered", 3, kCentre, 78);
  EXPECT_EQ(Row(20, 58, 67), "Registered");
  EXPECT_EQ(At(20, 58).attr, 78);
  EXPECT_EQ(kit.ActiveWindow(), 2);
  kit.WindowPrint("here", 1, 1);
  EXPECT_EQ(Row(3, 3, 6), "here");
  EXPECT_EQ(At(3, 3).attr, 31);
  kit.PrintInWindow(1, "a long text that runs past the frame", 2, 1, 78);
  EXPECT_EQ(Row(19, 50, 77), "a long text that runs past t");
  EXPECT_EQ(At(19, 78).attr, 7);  // the shadow
  kit.CloseWindow(2);
  kit.CloseWindow(1);
  kit.PrintInWindow(1, "nowhere", 4, 1, 78);
  EXPECT_EQ(Row(21, 50, 56), std::string(7, ' '));
}

TEST_F(Windows, ClearWindowBlanksTheInsideOnly) {
  kit.MakeWindow(3, "@ Create a list ", 9, 49, 29, 7, 127, 12);
  kit.WindowColor(112);
  kit.WindowPrint("Type the name of the NEW", 1, 2);
  kit.ClearWindow();
  for (int row = 10; row <= 14; ++row) {
    EXPECT_EQ(Row(row, 50, 76), std::string(27, ' ')) << "row " << row;
    EXPECT_EQ(At(row, 51).attr, 127) << "row " << row;
  }
  EXPECT_EQ(At(10, 49).ch, 186);
  EXPECT_EQ(At(15, 50).ch, 205);
}

TEST_F(Windows, InfoLinePutsBackWhatLayUnderIt) {
  kit.InfoLine(25, 1, 80, 31);
  kit.PutText(25, 1, " some help", 31);
  kit.InfoLine(25, 1, 80, 31);  // defined again while open: the first save holds
  kit.InfoLineClose(1);
  EXPECT_EQ(Row(25, 1, 80), std::string(80, '\xB0'));
  EXPECT_EQ(At(25, 40).attr, 127);
  kit.InfoLineClose(1);  // a second close changes nothing
  EXPECT_EQ(Row(25, 1, 80), std::string(80, '\xB0'));
}

TEST_F(Windows, RawWritesAndScreenSaves) {
  const Picture saved = kit.SaveScreen();
  kit.PutText(1, 78, "ABCDE", 15);  // clipped at the right edge
  EXPECT_EQ(Row(1, 78, 80), "ABC");
  kit.PutRepeat(0, 1, 'X', 80, 15);  // outside the screen: nothing
  kit.ClearScreen(31);
  EXPECT_EQ(At(13, 40), (Cell{' ', 31}));
  EXPECT_EQ(kit.cursor().row, 1);
  EXPECT_EQ(kit.cursor().col, 1);
  kit.RestoreScreen(saved);
  EXPECT_EQ(kit.picture(), saved);
}

}  // namespace
}  // namespace tavlik::textwin
