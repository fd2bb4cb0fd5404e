/*
 * Keeps the screen as one flat array of cells, stored row after row, and turns 1-based positions
 * into indexes. Positions off the screen are clipped, so callers may draw partly outside it.
 */
#include "textwin/picture.h"

namespace tavlik::textwin {

namespace {
Cell outside;  // absorbs clipped writes through At()
}

Cell& Picture::At(int row, int col) {
  if (!Inside(row, col)) {
    // Reset each time, so a stray write is not read back by a later call.
    outside = Cell{};
    return outside;
  }
  // Row 2, column 1 gives (2 - 1) * 80 + 0 = 80, the cell after the first row's last.
  return cells_[(row - 1) * kCols + (col - 1)];
}

const Cell& Picture::At(int row, int col) const {
  static const Cell blank{};
  if (!Inside(row, col)) return blank;
  return cells_[(row - 1) * kCols + (col - 1)];
}

void Picture::Put(int row, int col, std::string_view text, std::uint8_t attr) {
  if (row < 1 || row > kRows) return;
  for (char c : text) {
    if (col >= 1 && col <= kCols) {
      cells_[(row - 1) * kCols + (col - 1)] = Cell{static_cast<std::uint8_t>(c), attr};
    }
    // Counts skipped characters too, so text starting left of the screen keeps its place.
    ++col;
    if (col > kCols) break;
  }
}

void Picture::Repeat(int row, int col, std::uint8_t ch, int count, std::uint8_t attr) {
  if (row < 1 || row > kRows) return;
  for (int i = 0; i < count && col <= kCols; ++i, ++col) {
    if (col >= 1) cells_[(row - 1) * kCols + (col - 1)] = Cell{ch, attr};
  }
}

void Picture::Clear(std::uint8_t attr) { cells_.fill(Cell{' ', attr}); }

std::string Picture::RowText(int row, int first, int last) const {
  std::string text;
  if (row < 1 || row > kRows) return text;
  if (first < 1) first = 1;
  if (last > kCols) last = kCols;
  for (int col = first; col <= last; ++col) {
    text.push_back(static_cast<char>(cells_[(row - 1) * kCols + (col - 1)].ch));
  }
  return text;
}

}  // namespace tavlik::textwin
