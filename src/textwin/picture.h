#pragma once
// The 80 x 25 picture that every drawing goes into. Cells hold a CP437 code
// and a PC text attribute (foreground + 16 * background, +128 blinks).
// Positions are 1-based: rows 1-25, columns 1-80. Writes outside are clipped.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavlik::textwin {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 7;
  bool operator==(const Cell&) const = default;
};

struct CursorState {
  int row = 1;
  int col = 1;
  bool visible = false;
  bool operator==(const CursorState&) const = default;
};

class Picture {
 public:
  Picture() = default;

  Cell& At(int row, int col);
  const Cell& At(int row, int col) const;
  bool Inside(int row, int col) const {
    return row >= 1 && row <= kRows && col >= 1 && col <= kCols;
  }

  // Writes the CP437 bytes of text from (row, col) in one attribute.
  void Put(int row, int col, std::string_view text, std::uint8_t attr);
  // Writes count copies of one character.
  void Repeat(int row, int col, std::uint8_t ch, int count, std::uint8_t attr);
  // Fills the whole picture with blanks in attr.
  void Clear(std::uint8_t attr);

  // The characters of a row (or of columns first..last), as CP437 bytes.
  std::string RowText(int row, int first = 1, int last = kCols) const;

  bool operator==(const Picture&) const = default;

 private:
  std::array<Cell, std::size_t{kRows} * kCols> cells_{};
};

}  // namespace tavlik::textwin
