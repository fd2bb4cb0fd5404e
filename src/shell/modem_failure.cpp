// The stop that a failing modem port produces: a message on row 25 until the
// user presses ENTER, then a restart.
#include "shell/app.h"
#include "shell/screen_parts.h"

namespace tavlik {

Step ModemFailure(App& app) {
  // Let go of the port at once, so the user can look at the modem with
  // another program while this message waits.
  app.CloseAllFiles();
  TwoBeeps(app);
  PaintBackgroundRow(app, 24);
  StatusMessage(
      app,
      " Modem doesn't respond to any commands. Fix and press ENTER to restart program.",
      1);
  app.kit.HideCursor();
  while (!app.kit.WaitKey().Is(textwin::KeyCode::Enter)) {
  }
  return Step::Restart;
}

}  // namespace tavlik
