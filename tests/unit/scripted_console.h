#pragma once
// A console for toolkit tests: keys come from a script, bells are counted
// and the last presented picture is kept. A wait without limit that finds
// the script empty throws, so a test can never hang.
#include <deque>
#include <stdexcept>
#include <string_view>

#include "textwin/console.h"

namespace tavlik::textwin {

class ScriptedConsole final : public Console {
 public:
  // Queues the CP437 characters of text as typed keys.
  ScriptedConsole& Type(std::string_view text) {
    for (char c : text) keys.push_back(Key{KeyCode::Char, static_cast<std::uint8_t>(c)});
    return *this;
  }
  ScriptedConsole& Press(KeyCode code, int times = 1) {
    for (int i = 0; i < times; ++i) keys.push_back(Key{code});
    return *this;
  }
  ScriptedConsole& DoubleClick(int row, int col) {
    Key key{KeyCode::DoubleClick};
    key.row = row;
    key.col = col;
    keys.push_back(key);
    return *this;
  }

  void Present(const Picture& picture, const CursorState& cursor) override {
    shown = picture;
    shownCursor = cursor;
    ++presents;
  }
  WaitResult Wait(int timeoutMs, int) override {
    if (timeoutMs >= 0 && wakesFirst > 0) {
      --wakesFirst;
      return WaitResult{WaitResult::Kind::Timeout, Key{}};
    }
    if (!keys.empty()) {
      const Key key = keys.front();
      keys.pop_front();
      return WaitResult{WaitResult::Kind::KeyPressed, key};
    }
    if (timeoutMs < 0) throw std::runtime_error("the key script ran out");
    return WaitResult{WaitResult::Kind::Timeout, Key{}};
  }
  // The script stands for keys typed later, so flushing keeps it.
  void FlushKeys() override { ++flushes; }
  void Beep() override { ++bells; }
  void Suspend() override { ++suspends; }
  void Resume() override { ++resumes; }
  void Leave(const Picture& picture, const CursorState& cursor) override {
    shown = picture;
    shownCursor = cursor;
    left = true;
  }

  std::deque<Key> keys;
  int wakesFirst = 0;  // timed waits that time out before the next key comes
  Picture shown;
  CursorState shownCursor;
  int presents = 0;
  int bells = 0;
  int flushes = 0;
  int suspends = 0;
  int resumes = 0;
  bool left = false;
};

}  // namespace tavlik::textwin
