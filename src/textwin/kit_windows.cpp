// Numbered windows, printing inside them and the help line.
#include <algorithm>
#include <stdexcept>
#include <string>

#include "textwin/kit.h"

namespace tavlik::textwin {

namespace {

struct FrameGlyphs {
  std::uint8_t topLeft, horizontal, topRight, vertical, bottomLeft, bottomRight;
  std::uint8_t joinLeft, joinRight;  // ends of the separator under a title line
};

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
  return length < width - 3 ? (width - length - 2) / 2 + 1 : 1;
}

std::uint8_t Byte(int value) { return static_cast<std::uint8_t>(value); }

}  // namespace

void Kit::MakeWindow(int number, std::string_view title, int top, int left, int width,
                     int rows, int colour, int frame) {
  if (number < 0 || number > 20) throw std::logic_error("window number out of range");
  if (windows_[number].open) {
    throw std::logic_error("window " + std::to_string(number) + " is still open");
  }
  if (width < 2 || rows < 2) throw std::logic_error("window too small for its frame");
  if (top == kCentre) top = (kRows - rows) / 2 + 1;
  if (left == kCentre) left = (kCols - width) / 2 + 1;

  const bool titled = (frame / 100) % 10 == 1;
  const bool shadow = (frame / 10) % 10 == 1;
  const FrameGlyphs g = GlyphsFor(frame % 10);
  const std::uint8_t attr = Byte(colour);
  const int bottom = top + rows - 1;
  const int right = left + width - 1;

  for (int row = top + 1; row < bottom; ++row) {
    picture_.Put(row, left, std::string(1, static_cast<char>(g.vertical)), attr);
    picture_.Repeat(row, left + 1, ' ', width - 2, attr);
    picture_.Put(row, right, std::string(1, static_cast<char>(g.vertical)), attr);
  }
  picture_.Repeat(top, left, g.topLeft, 1, attr);
  picture_.Repeat(top, left + 1, g.horizontal, width - 2, attr);
  picture_.Repeat(top, right, g.topRight, 1, attr);
  picture_.Repeat(bottom, left, g.bottomLeft, 1, attr);
  picture_.Repeat(bottom, left + 1, g.horizontal, width - 2, attr);
  picture_.Repeat(bottom, right, g.bottomRight, 1, attr);

  // A title line needs its row and the separator under it inside the frame.
  const bool hasTitleLine = titled && rows >= 4;
  if (hasTitleLine) {
    const std::uint8_t line = frame % 10 == 0 ? ' ' : 196;
    picture_.Repeat(top + 2, left, g.joinLeft, 1, attr);
    picture_.Repeat(top + 2, left + 1, line, width - 2, attr);
    picture_.Repeat(top + 2, right, g.joinRight, 1, attr);
  }

  if (!title.empty()) {
    const bool centred = title.front() == '@';
    if (centred) title.remove_prefix(1);
    const int inner = std::max(0, width - 2);
    if (static_cast<int>(title.size()) > inner) title = title.substr(0, inner);
    const int column = centred ? CentredColumn(width, static_cast<int>(title.size())) : 1;
    picture_.Put(hasTitleLine ? top + 1 : top, left + column, title, attr);
  }

  if (shadow) {
    const std::uint8_t dark = Byte(shadowAttr_);
    for (int row = top + 1; row <= bottom + 1; ++row) {
      for (int col = right + 1; col <= right + 2; ++col) {
        if (picture_.Inside(row, col)) picture_.At(row, col).attr = dark;
      }
    }
    for (int col = left + 2; col <= right + 2; ++col) {
      if (picture_.Inside(bottom + 1, col)) picture_.At(bottom + 1, col).attr = dark;
    }
  }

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

void Kit::WindowColor(int colour) { printColour_ = colour; }

void Kit::WindowPrint(std::string_view text, int row, int column) {
  if (active_ < 0) return;
  const Window& w = windows_[active_];
  if (column == kCentre) column = CentredColumn(w.width, static_cast<int>(text.size()));
  const int screenRow = w.top + row + (w.titled ? 2 : 0);
  if (screenRow < w.top || screenRow > w.top + w.rows - 1) return;
  // Clipped to the window's box, frame included.
  int screenCol = w.left + column;
  const int right = w.left + w.width - 1;
  while (!text.empty() && screenCol < w.left) {
    text.remove_prefix(1);
    ++screenCol;
  }
  if (screenCol > right) return;
  text = text.substr(0, std::min<std::size_t>(text.size(), right - screenCol + 1));
  picture_.Put(screenRow, screenCol, text, Byte(printColour_));
}

void Kit::ClearWindow() {
  if (active_ < 0) return;
  const Window& w = windows_[active_];
  for (int row = w.top + 1; row < w.top + w.rows - 1; ++row) {
    picture_.Repeat(row, w.left + 1, ' ', w.width - 2, Byte(w.colour));
  }
}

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
  line.resize(info_.width, ' ');
  picture_.Put(info_.row, info_.column, line, Byte(info_.colour));
}

}  // namespace tavlik::textwin
