#pragma once
// Drawing subroutines that several screens share.
#include <string_view>

namespace tavlik {

struct App;

// Colour attributes by role: foreground + 16 x background (+128 blinks).
inline constexpr int kBackgroundAttr = 127;  // the light shade behind everything
inline constexpr int kWindowAttr = 31;       // windows, help line, row 25
inline constexpr int kFieldAttr = 112;       // input fields, pick windows
inline constexpr int kProblemAttr = 79;      // problem boxes, the delete list
inline constexpr int kFirstLetterAttr = 14;  // first letters of pick list items
inline constexpr int kClearedAttr = 15;      // a screen cleared behind a box
inline constexpr int kPlainAttr = 7;         // shadows, the trademark, the end
inline constexpr int kVersionBoxAttr = 78;
inline constexpr int kCautionAttr = 240;  // the create screen's "CAUTION!"
inline constexpr int kNoHighlight = 0;    // a pick list without first letters
inline constexpr unsigned char kLightShade = 176;

// The toolkit's window numbers by what the screens keep in them. Windows
// that never stand together share a number.
enum WindowSlot : int {
  kVersionBoxWindow = 1,
  kProblemBoxWindow = 1,
  kConfigureWindow = 1,
  kMacroWindow = 1,
  kNotesWindow = 1,
  kNameListWindow = 2,  // the main list, the delete screen's list
  kEntryWindow = 2,
  kMenuWindow = 3,
  kDialingWindow = 3,
  kCallTimerWindow = 3,
  kManualDialingWindow = 3,
  kLoadCreateWindow = 3,
  kSortWindow = 3,
};

// The toolkit's form numbers.
enum FormSlot : int {
  kConfigureForm = 1,
  kMacroForm = 1,
  kNotesForm = 1,
  kEntryForm = 2,
};

void ShowBackground(App& app);
void VersionBox(App& app);
void RepaintMenuArea(App& app);     // rows 9-24 from column 44, window 3 closed
void RepaintUpperArea(App& app);    // rows 9-15, window 3 closed
void RepaintLowerScreen(App& app);  // rows 9-25 (the list window too), cursor hidden
// How screens begin and how they hand the main list back: the area
// repainted and the version box drawn again.
void RepaintMenuAreaAndVersion(App& app);
void RepaintLowerScreenAndVersion(App& app);
// Light shade in attribute 127 on columns first..first+count-1 of a row.
void PaintBackgroundRow(App& app, int row, int first = 1, int count = 80);
// Row 25 blanked in attribute 31 and text written from column.
void StatusMessage(App& app, std::string_view text, int column = 2);
// Two plain beeps: a refused action.
void TwoBeeps(App& app);
// Waits for any key and consumes it.
void WaitAnyKey(App& app);

}  // namespace tavlik
