/*
 * Plays a queue of timed keys to the code under test and records what it shows. Present stores the
 * current picture; Wait then either hands over the front key, filing that picture under atKey, or
 * reports a timeout. Both outcomes move the clock, if there is one.
 */
#include "scripted_console.h"

#include <algorithm>
#include <cstdint>

namespace tavlik::testing {

using textwin::Key;
using textwin::KeyCode;
using textwin::WaitResult;

ScriptedConsole& ScriptedConsole::Type(std::string_view text) {
  for (char c : text) keys.push_back(Key{KeyCode::Char, static_cast<std::uint8_t>(c)});
  return *this;
}

ScriptedConsole& ScriptedConsole::Press(KeyCode code, int times) {
  for (int i = 0; i < times; ++i) keys.push_back(Key{code});
  return *this;
}

ScriptedConsole& ScriptedConsole::DoubleClick(int row, int col) {
  Key key{KeyCode::DoubleClick};
  key.row = row;
  key.col = col;
  keys.push_back(key);
  return *this;
}

void ScriptedConsole::Present(const textwin::Picture& picture,
                              const textwin::CursorState& cursor) {
  shown = picture;
  shownCursor = cursor;
  frames.push_back(picture);
}

WaitResult ScriptedConsole::Wait(int timeoutMs, int) {
  if (onWait) onWait(timeoutMs);
  timeouts.push_back(timeoutMs);
  // These forced timeouts pass over even a key already due, and do not count as idle waits.
  if (timeoutMs >= 0 && wakesFirst > 0) {
    --wakesFirst;
    if (clock_ != nullptr) clock_->ms += timeoutMs;
    return WaitResult{WaitResult::Kind::Timeout, Key{}};
  }
  // A key due exactly at the deadline is taken: at 500 ms, a timeout of 200 reaches one typed at
  // 700.
  const bool keyInTime = !keys.empty() && (clock_ == nullptr || timeoutMs < 0 ||
                                           keys.front().at <= clock_->ms + timeoutMs);
  if (keyInTime) {
    // An overdue key must not turn the clock back.
    if (clock_ != nullptr) clock_->ms = std::max(clock_->ms, keys.front().at);
    const Key key = keys.front().key;
    keys.pop_front();
    atKey.push_back(shown);
    idleWaits_ = 0;
    return WaitResult{WaitResult::Kind::KeyPressed, key};
  }
  if (timeoutMs < 0) throw ScriptRanOut("waits for a key that never comes");
  // Taking a key resets the count, so the 1001st idle wait in a row throws.
  if (++idleWaits_ > kIdleWaitLimit) {
    throw ScriptRanOut("polls for a key that never comes");
  }
  if (clock_ != nullptr) clock_->ms += timeoutMs;
  return WaitResult{WaitResult::Kind::Timeout, Key{}};
}

void ScriptedConsole::Leave(const textwin::Picture& picture,
                            const textwin::CursorState& cursor) {
  shown = picture;
  shownCursor = cursor;
  left = true;
}

}  // namespace tavlik::testing
