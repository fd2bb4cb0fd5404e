#pragma once
// What a key press is, once the terminal's byte sequences have been decoded.
#include <cstdint>

namespace tavlik::textwin {

enum class KeyCode {
  None,
  Char,  // a typed character, its CP437 code in Key::ch
  Enter,
  Esc,
  Tab,
  BackTab,
  Backspace,
  Up,
  Down,
  Left,
  Right,
  PageUp,
  PageDown,
  Home,
  End,
  Insert,
  Delete,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  DoubleClick,  // mouse double click at Key::row, Key::col
  Refused,      // a key the program cannot use (no CP437 code, unknown sequence)
};

struct Key {
  KeyCode code = KeyCode::None;
  std::uint8_t ch = 0;  // CP437 code for KeyCode::Char
  int row = 0;          // screen position for KeyCode::DoubleClick
  int col = 0;

  bool Is(KeyCode c) const { return code == c; }
  bool IsChar(std::uint8_t c) const { return code == KeyCode::Char && ch == c; }
  // 1-10 for F1-F10, 0 otherwise.
  int FunctionNumber() const {
    return code >= KeyCode::F1 && code <= KeyCode::F10
               ? static_cast<int>(code) - static_cast<int>(KeyCode::F1) + 1
               : 0;
  }
};

}  // namespace tavlik::textwin
