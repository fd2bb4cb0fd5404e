#pragma once
// Drawing subroutines that several screens share.
#include <string_view>

namespace tavlik {

struct App;

inline constexpr int kBackgroundAttr = 127;
inline constexpr int kWindowAttr = 31;
inline constexpr int kFieldAttr = 112;
inline constexpr int kProblemAttr = 79;
inline constexpr unsigned char kLightShade = 176;

void ShowBackground(App& app);
void VersionBox(App& app);
void RepaintMenuArea(App& app);   // rows 9-24 from column 44, window 3 closed
void RepaintUpperArea(App& app);  // rows 9-15, window 3 closed
void RepaintLowerScreen(App& app);  // rows 9-25, cursor hidden
// Light shade in attribute 127 on columns first..first+count-1 of a row.
void PaintBackgroundRow(App& app, int row, int first = 1, int count = 80);
// Row 25 blanked in attribute 31 and text written from column.
void StatusMessage(App& app, std::string_view text, int column = 2);
// Two plain beeps: a refused action.
void TwoBeeps(App& app);
// Waits for any key and consumes it.
void WaitAnyKey(App& app);

}  // namespace tavlik
