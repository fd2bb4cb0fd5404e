#pragma once
// The console that toolkit, screen and step tests run on instead of a
// terminal: keys come from a script, every presented picture is kept, bells
// are counted. With a FakeClock a wait moves the clock on by its timeout, or
// to the time of the key that ends it; without one, scripted keys are there
// at once and timed waits pass at once.
//
// A wait that could only end by a key the script does not hold throws
// ScriptRanOut, which no step catches, so a run can never hang.
#include <deque>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "fake_clock.h"
#include "textwin/console.h"

namespace tavlik::testing {

// A key of the script and the fake time (ms) at which it is typed.
struct TimedKey {
  // Implicit, so that a plain key can stand in a script: it is typed at once.
  TimedKey(textwin::Key key) : key(key) {}
  TimedKey(long at, textwin::Key key) : at(at), key(key) {}
  long at = 0;
  textwin::Key key;
};

struct ScriptRanOut : std::logic_error {
  using std::logic_error::logic_error;
};

class ScriptedConsole final : public textwin::Console {
 public:
  ScriptedConsole() = default;
  explicit ScriptedConsole(FakeClock& clock) : clock_(&clock) {}

  // Queues the CP437 characters of text as typed keys.
  ScriptedConsole& Type(std::string_view text);
  ScriptedConsole& Press(textwin::KeyCode code, int times = 1);
  ScriptedConsole& DoubleClick(int row, int col);

  void Present(const textwin::Picture& picture,
               const textwin::CursorState& cursor) override;
  textwin::WaitResult Wait(int timeoutMs, int watchFd) override;
  // The script stands for keys typed later, so flushing keeps it.
  void FlushKeys() override {}
  void Beep(int count) override { bells += count; }
  void Suspend() override {}
  void Resume() override {}
  void Leave(const textwin::Picture& picture,
             const textwin::CursorState& cursor) override;

  std::deque<TimedKey> keys;
  int wakesFirst = 0;  // timed waits that time out before the next key comes
  // Runs at the start of every wait with its timeout (a test's own probe,
  // such as reading what the modem received so far).
  std::function<void(int timeoutMs)> onWait;

  textwin::Picture shown;  // the last picture presented (or left behind)
  textwin::CursorState shownCursor;
  std::vector<textwin::Picture> frames;  // every picture presented, in order
  std::vector<textwin::Picture> atKey;   // the picture shown as each key was taken
  std::vector<int> timeouts;             // every wait's timeout, in order
  int bells = 0;
  bool left = false;  // the program ended its session

 private:
  // Timed waits in a row that found no key; past this the program is taken
  // to be polling for a key that will never come.
  static constexpr int kIdleWaitLimit = 1000;

  FakeClock* clock_ = nullptr;
  int idleWaits_ = 0;
};

}  // namespace tavlik::testing
