// Kit set-up, raw screen writes, cursor, sound and the one wait.
#include <optional>

#include "textwin/kit.h"

namespace tavlik::textwin {

Kit::Kit(Console& console) : console_(console) {}

// Only the shadow attribute is kept; MakeWindow later uses it to darken the cells beside and below
// a window.
void Kit::KitInit(int, int, int shadowAttr, int, int) { shadowAttr_ = shadowAttr; }

void Kit::PutText(int row, int column, std::string_view text, int attr) {
  picture_.Put(row, column, text, static_cast<std::uint8_t>(attr));
}

void Kit::PutRepeat(int row, int column, std::uint8_t ch, int count, int attr) {
  picture_.Repeat(row, column, ch, count, static_cast<std::uint8_t>(attr));
}

void Kit::ClearScreen(int attr) {
  picture_.Clear(static_cast<std::uint8_t>(attr));
  // The cursor goes home, but a hidden cursor stays hidden and a visible one stays visible.
  cursor_.row = 1;
  cursor_.col = 1;
}

void Kit::HideCursor() { cursor_.visible = false; }

void Kit::PlaceCursor(int row, int column) { cursor_ = CursorState{row, column, true}; }

void Kit::Beep() { console_.Beep(1); }
void Kit::Beeps(int count) { console_.Beep(count); }
void Kit::Click() { console_.Beep(1); }

void Kit::Present() {
  std::optional<RowOverlay> over;
  if (kitWatch_ != nullptr) over = kitWatch_->Overlay();
  if (!over) {
    console_.Present(picture_, cursor_);
    return;
  }
  // Drawn over a copy: the picture keeps the screen's own cells, which show
  // again once the watch has nothing to say.
  Picture shown = picture_;
  shown.Put(over->row, over->column, over->text, static_cast<std::uint8_t>(over->attr));
  console_.Present(shown, cursor_);
}

namespace {

// A paste during a hang-up keeps no more than a screen could use.
constexpr std::size_t kKeptKeysLimit = 64;

}  // namespace

WaitResult Kit::ConsoleWait(int timeoutMs, int watchFd) {
  for (;;) {
    KitWatch* const watch = waking_ ? nullptr : kitWatch_;
    if (watch == nullptr) return console_.Wait(timeoutMs, watchFd);
    const int own = watch->Fd();
    const bool shared = own >= 0 && (watchFd < 0 || watchFd == own);
    const int watchTimeout = watch->TimeoutMs();
    const bool watchFirst =
        watchTimeout >= 0 && (timeoutMs < 0 || watchTimeout <= timeoutMs);
    const WaitResult result =
        console_.Wait(watchFirst ? watchTimeout : timeoutMs, shared ? own : watchFd);
    const bool fdReady = result.kind == WaitResult::Kind::FdReady;
    if (result.kind == WaitResult::Kind::KeyPressed || (fdReady && !shared))
      return result;
    if (!fdReady && !watchFirst) return result;  // the wait's own time is up
    {
      // A wait of the watch's own (a call logged) does not wake it again.
      struct Waking {
        bool& flag;
        ~Waking() { flag = false; }
      } const waking{waking_};
      waking_ = true;
      watch->Wake(fdReady);
    }
    if (fdReady && watchFd >= 0) return result;  // the wait's descriptor too
    if (timeoutMs >= 0) return WaitResult{};     // its time may not be up yet
    Present();
  }
}

WaitResult Kit::Wait(int timeoutMs, int watchFd) {
  Present();
  if (!kept_.empty()) {
    const Key key = kept_.front();
    kept_.pop_front();
    return WaitResult{WaitResult::Kind::KeyPressed, key};
  }
  return ConsoleWait(timeoutMs, watchFd);
}

WaitResult Kit::WaitKeepingKeys(int timeoutMs, int watchFd) {
  Present();
  const WaitResult result = ConsoleWait(timeoutMs, watchFd);
  if (result.kind == WaitResult::Kind::KeyPressed && kept_.size() < kKeptKeysLimit) {
    kept_.push_back(result.key);
  }
  return result;
}

Key Kit::WaitKey() {
  // Results other than a key press are dropped and the wait starts again, so the caller gets a
  // real key.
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
  // Even this quick look for a key presents the picture first.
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
