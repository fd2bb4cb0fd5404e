#pragma once
// The real terminal in the locale's encoding: one write per picture update,
// keys read whole and decoded with a short escape delay, signals turned into
// SignalExit at the next wait. A terminal smaller than 80 x 25 shows a plain
// message until it is resized.
#include <memory>

#include "textwin/console.h"

namespace tavlik::terminal {

// The toolkit's types, which the terminal shows and reads.
using textwin::Console;
using textwin::CursorState;
using textwin::Key;
using textwin::Picture;
using textwin::WaitResult;

class CursesConsole final : public Console {
 public:
  CursesConsole();  // starts curses; throws std::runtime_error when it cannot
  ~CursesConsole() override;
  CursesConsole(const CursesConsole&) = delete;
  CursesConsole& operator=(const CursesConsole&) = delete;

  void Present(const Picture& picture, const CursorState& cursor) override;
  WaitResult Wait(int timeoutMs, int watchFd) override;
  void FlushKeys() override;
  void Beep(int count) override;
  void Suspend() override;
  void Resume() override;
  void Leave(const Picture& picture, const CursorState& cursor) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tavlik::terminal
