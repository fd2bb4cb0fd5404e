// Numbered windows, printing inside them and the help line.
#include <stdexcept>

#include "textwin/kit.h"

namespace tavlik::textwin {

void Kit::MakeWindow(int number, std::string_view, int top, int left, int width,
                     int rows, int colour, int) {
  if (number < 0 || number > 20) throw std::logic_error("window number out of range");
  Window& w = windows_[number];
  if (w.open) throw std::logic_error("window already open");
  w = Window{true, top, left, width, rows, colour, false};
  active_ = number;
  printColour_ = colour;
}

void Kit::CloseWindow(int number) {
  if (number >= 0 && number <= 20) windows_[number].open = false;
}

void Kit::WindowColor(int colour) { printColour_ = colour; }
void Kit::WindowPrint(std::string_view, int, int) {}
void Kit::ClearWindow() {}

Kit::Window& Kit::Active() {
  if (active_ < 0) throw std::logic_error("no active window");
  return windows_[active_];
}

void Kit::InfoLine(int row, int column, int width, int colour) {
  info_ = InfoArea{true, row, column, width, colour, {}};
}
void Kit::InfoLineClose(int) { info_.open = false; }
void Kit::ShowInfo(std::string_view) {}

}  // namespace tavlik::textwin
