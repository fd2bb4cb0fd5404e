#pragma once
// The line's account and whether it is registered, where the screens show
// them: on the version box's two lines under the version, and at the top
// of the configure screen. A line without an account (the modem) shows
// nothing there, and none of this runs for it.
#include "lines/line.h"
#include "shell/app.h"
#include "textwin/kit.h"

namespace tavlik {

// True when the line has an account whose state the screens show.
inline bool ShowsLineState(const App& app) {
  return app.line->State().registration != Registration::NoAccount;
}

// The account's address and its state on the version box's second and
// third lines (the box is open).
void LineStateInVersionBox(App& app);
// The same, the trouble in full words too, on rows 1 and 2 of the
// configure screen.
void LineStateOnConfigure(App& app);

// Keeps the state drawn while a screen waits, drawn at once as it is made
// and again as soon as the state changes. It is woken as inner is (the
// main list's watch of calls); without one it reads the line itself, as
// the main list would (what it hears waits there to be said).
class LineStateWatch final : public textwin::PickWatch {
 public:
  using Draw = void (*)(App&);
  LineStateWatch(App& app, Draw draw, textwin::PickWatch* inner = nullptr);

  int Fd() override;
  int TimeoutMs() override;
  textwin::PickNotice Wake(bool fdReady) override;

 private:
  App& app_;
  Draw draw_;
  textwin::PickWatch* inner_;
  LineState shown_;
};

}  // namespace tavlik
