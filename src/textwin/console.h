#pragma once
// The terminal beneath the toolkit. The real one is CursesConsole; tests use
// a scripted console that records the picture and feeds keys.
#include <optional>
#include <stdexcept>

#include "textwin/keys.h"
#include "textwin/picture.h"

namespace tavlik::textwin {

// Thrown out of a wait when SIGTERM, SIGHUP, SIGINT or SIGQUIT arrived. The
// program cleans up (modem line dropped, terminal restored) and re-raises it.
struct SignalExit {
  int signo;
};

struct WaitResult {
  enum class Kind { Timeout, KeyPressed, FdReady };
  Kind kind = Kind::Timeout;
  Key key;
};

class Console {
 public:
  virtual ~Console() = default;

  // Makes the terminal show picture and cursor (only what changed is sent).
  virtual void Present(const Picture& picture, const CursorState& cursor) = 0;
  // Waits up to timeoutMs (-1: no limit, 0: just look) for a key, or for
  // watchFd (-1: none) to become readable. Blocks; never spins.
  // Throws SignalExit when a terminating signal arrived.
  virtual WaitResult Wait(int timeoutMs, int watchFd) = 0;
  // Throws away keys typed so far.
  virtual void FlushKeys() = 0;
  // Rings the terminal bell count times: one at once, the others a quarter
  // second apart, from the waits as their times come, so that nothing waits
  // for them (a terminal drops a bell that follows another within about
  // 200 ms, xterm's default). Bells still due from an earlier request count
  // toward the others of this one.
  virtual void Beep(int count) = 0;
  // Hands the terminal to another program (endwin) and takes it back.
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
  // Ends the session: restores the terminal and leaves picture drawn on the
  // normal screen with the cursor where given.
  virtual void Leave(const Picture& picture, const CursorState& cursor) = 0;
};

}  // namespace tavlik::textwin
