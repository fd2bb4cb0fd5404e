// The kit's watch: woken by every wait at its own time, its overlay drawn
// over the picture shown while the picture keeps the screen's own cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "fake_clock.h"
#include "scripted_console.h"
#include "textwin/kit.h"

namespace tavlik::textwin {
namespace {

using tavlik::testing::FakeClock;
using tavlik::testing::ScriptedConsole;

// Wakes every 100 ms for its first `wakesWanted` wakes; from its first
// wake to its `clearAt`th it has a notice for row 25. Each wake tries a
// wait of the kit's own, as following a line may (a record logged).
class Notice final : public KitWatch {
 public:
  explicit Notice(Kit& kit) : kit_(kit) {}

  int Fd() override { return -1; }
  int TimeoutMs() override { return wakes < wakesWanted ? 100 : -1; }
  void Wake(bool) override {
    ++depth;
    maxDepth = std::max(maxDepth, depth);
    ++wakes;
    kit_.KeyNow();
    --depth;
  }
  std::optional<RowOverlay> Overlay() override {
    if (wakes == 0 || wakes >= clearAt) return std::nullopt;
    return RowOverlay{25, 1, " Incoming call: Jane", 31};
  }

  int wakesWanted = 5;
  int clearAt = 4;
  int wakes = 0;
  int depth = 0;
  int maxDepth = 0;

 private:
  Kit& kit_;
};

class KitWatches : public ::testing::Test {
 protected:
  KitWatches() : console(clock), kit(console), notice(kit) {
    kit.PutRepeat(25, 1, 'x', kCols, 112);
    kit.SetKitWatch(&notice);
  }
  ~KitWatches() override { kit.SetKitWatch(nullptr); }

  static std::string Row25(const Picture& picture) { return picture.RowText(25, 1, 20); }

  FakeClock clock;
  ScriptedConsole console;
  Kit kit;
  Notice notice;
};

// A wait for a key wakes the watch at each of its times and goes on; the
// notice stands over row 25 of what is shown while it has one, the screen's
// own row comes back after, and the key then typed is the wait's.
TEST_F(KitWatches, AKeyWaitWakesTheWatchAndShowsItsOverlayOverTheScreensRow) {
  console.keys.push_back({1000, Key{KeyCode::Char, 'a'}});
  const Key key = kit.WaitKey();
  EXPECT_TRUE(key.IsChar('a'));
  EXPECT_EQ(notice.wakes, 5);
  EXPECT_EQ(notice.maxDepth, 1) << "a wait in the watch's wake woke it again";
  ASSERT_FALSE(console.frames.empty());
  EXPECT_EQ(Row25(console.frames[0]), std::string(20, 'x'));
  int overlaid = 0;
  for (const Picture& frame : console.frames) {
    if (Row25(frame) != " Incoming call: Jane") continue;
    ++overlaid;
    EXPECT_EQ(frame.At(25, 1).attr, 31);
    EXPECT_EQ(frame.At(25, 21).ch, 'x');
  }
  EXPECT_GT(overlaid, 0);
  ASSERT_EQ(console.atKey.size(), 1u);
  EXPECT_EQ(Row25(console.atKey[0]), std::string(20, 'x'));
  EXPECT_EQ(console.atKey[0].At(25, 1).attr, 112);
  EXPECT_EQ(Row25(kit.picture()), std::string(20, 'x'));
}

// A wait of its own time ends early when the watch wakes first: it is told
// a timeout, and its caller looks at the clock. A key that comes first
// ends it with the watch not woken; without a watch nothing is woken.
TEST_F(KitWatches, ATimedWaitEndsAtTheWatchsWakeAndAKeyComesFirst) {
  EXPECT_EQ(kit.Wait(300, -1).kind, WaitResult::Kind::Timeout);
  EXPECT_EQ(clock.ms, 100);
  EXPECT_EQ(notice.wakes, 1);

  console.keys.push_back({150, Key{KeyCode::Char, 'b'}});
  const WaitResult typed = kit.Wait(300, -1);
  EXPECT_EQ(typed.kind, WaitResult::Kind::KeyPressed);
  EXPECT_TRUE(typed.key.IsChar('b'));
  EXPECT_EQ(notice.wakes, 1);

  kit.SetKitWatch(nullptr);
  EXPECT_EQ(kit.Wait(300, -1).kind, WaitResult::Kind::Timeout);
  EXPECT_EQ(clock.ms, 450);
  EXPECT_EQ(notice.wakes, 1);
  EXPECT_EQ(Row25(console.shown), std::string(20, 'x')) << "an overlay without a watch";
}

}  // namespace
}  // namespace tavlik::textwin
