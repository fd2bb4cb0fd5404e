// The background, the version box and the repaints that screens use to
// clean up behind their windows.
#include "shell/screen_parts.h"

#include <string>

#include "base/version.h"
#include "shell/app.h"
#include "shell/banner.h"
#include "shell/line_state_view.h"

namespace tavlik {
namespace {

// Both row numbers are inclusive; a firstRow beyond lastRow paints nothing.
void PaintBackgroundRows(App& app, int firstRow, int lastRow, int firstColumn,
                         int count) {
  for (int row = firstRow; row <= lastRow; ++row) {
    PaintBackgroundRow(app, row, firstColumn, count);
  }
}

}  // namespace

void ShowBackground(App& app) {
  PaintBackgroundRows(app, 1, textwin::kRows, 1, textwin::kCols);
  textwin::Picture& picture = app.kit.picture();
  const auto& banner = BannerImage();
  // The banner's cells run on from row to row: with 80 columns, k = 85 lands in the second banner
  // row, column 6. They must follow the background, which would otherwise cover them.
  for (int k = 0; k < kBannerCells; ++k) {
    picture.At(kBannerTopRow + k / textwin::kCols, 1 + k % textwin::kCols) =
        banner[static_cast<std::size_t>(k)];
  }
  app.kit.PutText(7, 78, "TM", kPlainAttr);
}

void VersionBox(App& app) {
  textwin::Kit& kit = app.kit;
  // Window number 1 is shared with the problem box, the configure and macro screens and the notes,
  // so whichever holds it is closed first.
  kit.CloseWindow(kVersionBoxWindow);
  kit.MakeWindow(kVersionBoxWindow, "", 17, 49, 29, 6, kVersionBoxAttr,
                 textwin::kFrameShadow);
  kit.WindowColor(kProblemAttr);
  kit.WindowPrint(std::string("Version ") + kVersionText, 1, textwin::kCentre);
  // Comes last because it writes into the window just made.
  if (ShowsLineState(app)) LineStateInVersionBox(app);
}

void RepaintMenuArea(App& app) {
  app.kit.CloseWindow(kMenuWindow);
  // Columns 44 to 80; row 25 is left alone.
  PaintBackgroundRows(app, 9, 24, 44, 37);
}

void RepaintUpperArea(App& app) {
  app.kit.CloseWindow(kMenuWindow);
  PaintBackgroundRows(app, 9, 15, 1, textwin::kCols);
}

void RepaintLowerScreen(App& app) {
  PaintBackgroundRows(app, 9, 25, 1, textwin::kCols);
  // The rows just painted include the name list's, so it no longer counts as shown.
  app.view.listShown = false;
  app.kit.HideCursor();
}

void RepaintMenuAreaAndVersion(App& app) {
  RepaintMenuArea(app);
  VersionBox(app);
}

void RepaintLowerScreenAndVersion(App& app) {
  // The repaint has to come first: it covers rows 9 to 25, and the version box starts on row 17.
  RepaintLowerScreen(app);
  VersionBox(app);
}

void PaintBackgroundRow(App& app, int row, int first, int count) {
  app.kit.PutRepeat(row, first, kLightShade, count, kBackgroundAttr);
}

void StatusMessage(App& app, std::string_view text, int column) {
  // Blanking the whole row first keeps the tail of a longer message from showing behind a shorter
  // one.
  app.kit.PutRepeat(textwin::kRows, 1, ' ', textwin::kCols, kWindowAttr);
  app.kit.PutText(textwin::kRows, column, text, kWindowAttr);
}

void TwoBeeps(App& app) { app.kit.Beeps(2); }

void WaitAnyKey(App& app) { app.kit.WaitKey(); }

}  // namespace tavlik
