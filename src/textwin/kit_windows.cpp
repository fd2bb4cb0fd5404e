// Numbered windows, printing inside them and the help line.
#include <algorithm>
#include <stdexcept>
#include <string>

#include "textwin/kit.h"

namespace tavlik::textwin {

namespace {

// Draws framed windows into the picture and records where each open one lies, so that later prints
// can be placed and clipped by that record. MakeWindow paints first, then records the window and
// makes it active; the opening order it keeps tells CloseWindow which window is active next.
// Closing changes the record alone, not the picture. The help line stands apart from the windows:
// it saves the cells it covers when defined and puts them back when closed.
struct FrameGlyphs {
  std::uint8_t topLeft, horizontal, topRight, vertical, bottomLeft, bottomRight;
  std::uint8_t joinLeft, joinRight;  // ends of the separator under a title line
};

// The codes are CP437 line characters. The joins of style 2 fit a single line between double
// sides, so DrawTitleLine can use 196 for both styles. Any other style draws blanks, and the frame
// still takes up its cells.
FrameGlyphs GlyphsFor(int style) {
  switch (style) {
    case 1:
      return {218, 196, 191, 179, 192, 217, 195, 180};
    case 2:
      return {201, 205, 187, 186, 200, 188, 199, 182};
    default:
      return {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  }
}

// The column (relative to the window's left frame column) at which a text
// of the given length starts when centred in a window of the given width.
int CentredColumn(int width, int length) {
  // Width 20 and length 4 give (20 - 4 - 2) / 2 + 1 = 8, with seven blanks on either side inside
  // the frame. A text too long to centre starts right after the frame.
  return length < width - 3 ? (width - length - 2) / 2 + 1 : 1;
}

std::uint8_t Byte(int value) { return static_cast<std::uint8_t>(value); }

// A window's place on the screen, frame included.
struct Box {
  int top, left, bottom, right;
  int Width() const { return right - left + 1; }
};

void DrawFrame(Picture& picture, const Box& b, const FrameGlyphs& g, std::uint8_t attr) {
  const int inner = b.Width() - 2;
  for (int row = b.top + 1; row < b.bottom; ++row) {
    picture.Put(row, b.left, std::string(1, static_cast<char>(g.vertical)), attr);
    picture.Repeat(row, b.left + 1, ' ', inner, attr);
    picture.Put(row, b.right, std::string(1, static_cast<char>(g.vertical)), attr);
  }
  picture.Repeat(b.top, b.left, g.topLeft, 1, attr);
  picture.Repeat(b.top, b.left + 1, g.horizontal, inner, attr);
  picture.Repeat(b.top, b.right, g.topRight, 1, attr);
  picture.Repeat(b.bottom, b.left, g.bottomLeft, 1, attr);
  picture.Repeat(b.bottom, b.left + 1, g.horizontal, inner, attr);
  picture.Repeat(b.bottom, b.right, g.bottomRight, 1, attr);
}

// Runs after DrawFrame, because the joins replace the side characters of the window's third row.
void DrawTitleLine(Picture& picture, const Box& b, const FrameGlyphs& g, bool framed,
                   std::uint8_t attr) {
  const std::uint8_t line = framed ? 196 : ' ';
  picture.Repeat(b.top + 2, b.left, g.joinLeft, 1, attr);
  picture.Repeat(b.top + 2, b.left + 1, line, b.Width() - 2, attr);
  picture.Repeat(b.top + 2, b.right, g.joinRight, 1, attr);
}

// A title beginning with "@" is centred without the "@".
void DrawTitle(Picture& picture, const Box& b, std::string_view title, int row,
               std::uint8_t attr) {
  if (title.empty()) return;
  const bool centred = title.front() == '@';
  if (centred) title.remove_prefix(1);
  const int width = b.Width();
  const int inner = std::max(0, width - 2);
  // Cut before centring, so that the column follows from the length shown and the right frame cell
  // is not overwritten.
  if (static_cast<int>(title.size()) > inner) title = title.substr(0, inner);
  const int column = centred ? CentredColumn(width, static_cast<int>(title.size())) : 1;
  picture.Put(row, b.left + column, title, attr);
}

// Two columns to the right and one row below, shifted by two columns.
void DrawShadow(Picture& picture, const Box& b, std::uint8_t dark) {
  const auto darken = [&](int row, int col) {
    // The shadow of a window at the right or bottom edge reaches past the picture. Only the
    // attribute changes, so the characters under the shadow stay readable.
    if (picture.Inside(row, col)) picture.At(row, col).attr = dark;
  };
  for (int row = b.top + 1; row <= b.bottom + 1; ++row) {
    darken(row, b.right + 1);
    darken(row, b.right + 2);
  }
  for (int col = b.left + 2; col <= b.right + 2; ++col) darken(b.bottom + 1, col);
}

}  // namespace

void Kit::MakeWindow(int number, std::string_view title, int top, int left, int width,
                     int rows, int colour, int frame) {
  if (number < 0 || number > 20) throw std::logic_error("window number out of range");
  if (windows_[number].open) {
    throw std::logic_error("window " + std::to_string(number) + " is still open");
  }
  if (width < 2 || rows < 2) throw std::logic_error("window too small for its frame");
  // Ten rows start at (25 - 10) / 2 + 1 = 8, which leaves seven rows above and eight below.
  if (top == kCentre) top = (kRows - rows) / 2 + 1;
  if (left == kCentre) left = (kCols - width) / 2 + 1;

  // frame packs three decimal digits: title line, shadow, style. 112 is a double frame with both,
  // 12 the same without the title line.
  const bool titled = (frame / 100) % 10 == 1;
  const bool shadow = (frame / 10) % 10 == 1;
  const FrameGlyphs g = GlyphsFor(frame % 10);
  const std::uint8_t attr = Byte(colour);
  const Box box{top, left, top + rows - 1, left + width - 1};

  DrawFrame(picture_, box, g, attr);
  // A title line needs its row and the separator under it inside the frame.
  const bool hasTitleLine = titled && rows >= 4;
  if (hasTitleLine) DrawTitleLine(picture_, box, g, frame % 10 != 0, attr);
  DrawTitle(picture_, box, title, hasTitleLine ? top + 1 : top, attr);
  if (shadow) DrawShadow(picture_, box, Byte(shadowAttr_));

  // Records whether the title line was really drawn, not whether it was asked for, because the
  // flag shifts printed rows down by two.
  windows_[number] =
      Window{true, top, left, width, rows, colour, hasTitleLine, g.vertical};
  order_.push_back(number);
  active_ = number;
  printColour_ = colour;
}

void Kit::CloseWindow(int number) {
  if (number < 0 || number > 20 || !windows_[number].open) return;
  windows_[number].open = false;
  std::erase(order_, number);
  // The window opened most recently among those still open becomes active.
  if (active_ == number) active_ = order_.empty() ? -1 : order_.back();
}

// One colour serves all windows: MakeWindow sets it to the new window's, and CloseWindow leaves it
// alone.
void Kit::WindowColor(int colour) { printColour_ = colour; }

void Kit::WindowPrint(std::string_view text, int row, int column) {
  if (active_ >= 0) PrintInWindow(active_, text, row, column, printColour_);
}

void Kit::PrintInWindow(int number, std::string_view text, int row, int column,
                        int colour) {
  if (number < 0 || number > 20 || !windows_[number].open) return;
  const Window& w = windows_[number];
  if (column == kCentre) column = CentredColumn(w.width, static_cast<int>(text.size()));
  // Row 0 is the top frame line. With a title line, row 1 lands on top + 3, the first row under
  // the separator.
  const int screenRow = w.top + row + (w.titled ? 2 : 0);
  if (screenRow < w.top || screenRow > w.top + w.rows - 1) return;
  // Clipped to the window's box, frame included.
  int screenCol = w.left + column;
  const int right = w.left + w.width - 1;
  // Column -2 drops two characters, so "abcde" shows as "cde" from the left frame column on.
  while (!text.empty() && screenCol < w.left) {
    text.remove_prefix(1);
    ++screenCol;
  }
  // Needed before the subtraction below, where a negative room would turn into a huge unsigned
  // length and clip nothing.
  if (screenCol > right) return;
  text = text.substr(0, std::min<std::size_t>(text.size(), right - screenCol + 1));
  picture_.Put(screenRow, screenCol, text, Byte(colour));
}

void Kit::ClearWindow() {
  if (active_ < 0) return;
  const Window& w = windows_[active_];
  for (int row = w.top + 1; row < w.top + w.rows - 1; ++row) {
    picture_.Repeat(row, w.left + 1, ' ', w.width - 2, Byte(w.colour));
  }
}

// For callers that can't go on without a window; WindowPrint and ClearWindow quietly do nothing
// instead.
Kit::Window& Kit::Active() {
  if (active_ < 0) throw std::logic_error("no window is open");
  return windows_[active_];
}

void Kit::InfoLine(int row, int column, int width, int colour) {
  if (info_.open) {
    // Defining the same line again keeps what lay under it the first time.
    if (info_.row == row && info_.column == column && info_.width == width) {
      info_.colour = colour;
      return;
    }
    // The old line's cells go back before new ones are saved, or old help text would be saved as
    // background where the two overlap.
    InfoLineClose(1);
  }
  info_ = InfoArea{true, row, column, width, colour, {}};
  for (int i = 0; i < width; ++i) info_.under.push_back(picture_.At(row, column + i));
}

void Kit::InfoLineClose(int) {
  if (!info_.open) return;
  for (int i = 0; i < info_.width; ++i) {
    if (picture_.Inside(info_.row, info_.column + i)) {
      picture_.At(info_.row, info_.column + i) = info_.under[i];
    }
  }
  info_.open = false;
  info_.under.clear();
}

void Kit::ShowInfo(std::string_view text) {
  if (!info_.open || info_.width <= 0) return;
  std::string line = " ";
  line.append(text);
  // Cuts a long text and pads a short one, which wipes what the last text left. At width 10, nine
  // characters follow the leading blank.
  line.resize(info_.width, ' ');
  picture_.Put(info_.row, info_.column, line, Byte(info_.colour));
}

}  // namespace tavlik::textwin
