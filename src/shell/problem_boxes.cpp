// The three boxes that end the program after a failure. Each leaves its box
// on the screen with the cursor at row 22, where the shell's prompt follows.
#include <array>
#include <string_view>

#include "shell/app.h"
#include "shell/screen_parts.h"

namespace tavlik {
namespace {

// Draws a centred box, closes the files and ends the program. The height is not worked out from N:
// callers pass N + 4, so five lines take 9 rows and four take 8.
template <std::size_t N>
Step ShowProblemBox(App& app, int rows, const std::array<std::string_view, N>& lines,
                    bool waitForKey) {
  textwin::Kit& kit = app.kit;
  kit.ClearScreen(kClearedAttr);
  // Window 1 also serves the version box, the notes and other screens, so it may still be in use
  // here.
  kit.CloseWindow(kProblemBoxWindow);
  kit.MakeWindow(kProblemBoxWindow, "@ The Tavlik ", textwin::kCentre, textwin::kCentre,
                 49, rows, kProblemAttr, textwin::kFrameShadow + textwin::kFrameDouble);
  kit.WindowColor(kProblemAttr);
  for (std::size_t i = 0; i < N; ++i) {
    // Text starts on window row 2: five lines fill rows 2 to 6.
    kit.WindowPrint(lines[i], 2 + static_cast<int>(i), textwin::kCentre);
  }
  // Done before the key wait, so no file stays open while the box stands.
  app.CloseAllFiles();
  kit.PlaceCursor(22, 1);
  if (waitForKey) WaitAnyKey(app);
  // RunFrom leaves its loop on Step::Exit and returns this status, so a run ended by a box gives
  // 0.
  app.exitStatus = 0;
  return Step::Exit;
}

}  // namespace

Step MemoryProblemBox(App& app) {
  static constexpr std::array<std::string_view, 5> kLines = {
      "PROBLEM!  The Tavlik requires more free",
      "memory than is currently available on this",
      "computer.  You may need to remove some of the",
      "programs in memory.  Please correct the",
      "problem and try again.",
  };
  return ShowProblemBox(app, 9, kLines, false);
}

// SaveSettings names this step as its recovery action.
Step FilesProblemBox(App& app) {
  static constexpr std::array<std::string_view, 5> kLines = {
      "PROBLEM!  You are either in the wrong",
      "directory, something is wrong with your",
      "disk drive, or some of the files that are",
      "needed by The Tavlik are missing.  Please",
      "correct the problem and try again.",
  };
  return ShowProblemBox(app, 9, kLines, false);
}

// The one box here that waits, since its text asks for a key.
Step DiskFullBox(App& app) {
  static constexpr std::array<std::string_view, 4> kLines = {
      "PROBLEM!  Your disk is full.  This",
      "operation cannot be completed at",
      "this time.  Please correct the",
      "problem and try again.  Press a key.",
  };
  return ShowProblemBox(app, 8, kLines, true);
}

}  // namespace tavlik
