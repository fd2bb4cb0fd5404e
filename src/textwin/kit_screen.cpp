// Kit set-up, raw screen writes, cursor, sound and the one wait.
#include "textwin/kit.h"

namespace tavlik::textwin {

Kit::Kit(Console& console) : console_(console) {}

void Kit::KitInit(int, int, int shadowAttr, int, int) { shadowAttr_ = shadowAttr; }

void Kit::PutText(int row, int column, std::string_view text, int attr) {
  picture_.Put(row, column, text, static_cast<std::uint8_t>(attr));
}

void Kit::PutRepeat(int row, int column, std::uint8_t ch, int count, int attr) {
  picture_.Repeat(row, column, ch, count, static_cast<std::uint8_t>(attr));
}

void Kit::ClearScreen(int attr) {
  picture_.Clear(static_cast<std::uint8_t>(attr));
  cursor_.row = 1;
  cursor_.col = 1;
}

void Kit::HideCursor() { cursor_.visible = false; }

void Kit::PlaceCursor(int row, int column) { cursor_ = CursorState{row, column, true}; }

void Kit::Beep() { console_.Beep(1); }
void Kit::Beeps(int count) { console_.Beep(count); }
void Kit::Click() { console_.Beep(1); }

void Kit::Present() { console_.Present(picture_, cursor_); }

namespace {

// A paste during a hang-up keeps no more than a screen could use.
constexpr std::size_t kKeptKeysLimit = 64;

}  // namespace

WaitResult Kit::Wait(int timeoutMs, int watchFd) {
  Present();
  if (!kept_.empty()) {
    const Key key = kept_.front();
    kept_.pop_front();
    return WaitResult{WaitResult::Kind::KeyPressed, key};
  }
  return console_.Wait(timeoutMs, watchFd);
}

WaitResult Kit::WaitKeepingKeys(int timeoutMs, int watchFd) {
  Present();
  const WaitResult result = console_.Wait(timeoutMs, watchFd);
  if (result.kind == WaitResult::Kind::KeyPressed && kept_.size() < kKeptKeysLimit) {
    kept_.push_back(result.key);
  }
  return result;
}

Key Kit::WaitKey() {
  for (;;) {
    const WaitResult result = Wait(-1, -1);
    if (result.kind == WaitResult::Kind::KeyPressed) return result.key;
  }
}

Key Kit::WaitKeyWatched(PickWatch* watch) {
  if (watch == nullptr) return WaitKey();
  for (;;) {
    const WaitResult result = Wait(watch->TimeoutMs(), watch->Fd());
    if (result.kind == WaitResult::Kind::KeyPressed) return result.key;
    watch->Wake(result.kind == WaitResult::Kind::FdReady);
  }
}

std::optional<Key> Kit::KeyNow() {
  const WaitResult result = Wait(0, -1);
  if (result.kind == WaitResult::Kind::KeyPressed) return result.key;
  return std::nullopt;
}

void Kit::FlushKeys() { console_.FlushKeys(); }

// A mouse needs no pointer of our own: the terminal shows one.
void Kit::MouseCursor(int) {}
void Kit::MouseShow() {}
void Kit::MouseHide() {}
void Kit::MousePlace(int, int) {}

}  // namespace tavlik::textwin
