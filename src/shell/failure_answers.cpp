// The answers of failure_answers.h, and the row-25 line of a save that
// waits for another.
#include "shell/failure_answers.h"

#include <string>

#include "shell/app.h"
#include "shell/screen_parts.h"
#include "shell/trap.h"

namespace tavlik {

std::optional<Step> AnswerOfItsOwn(App& app, const Recoverable& failure) {
  switch (failure.kind) {
    case FailureKind::SaveHeldUp:
      app.failureNotice = failure.what;
      return Step::SaveHeldUpMessage;
    case FailureKind::LinkRefused:
      app.failureNotice = failure.what;
      return Step::LinkRefusedMessage;
    case FailureKind::Plain:
      break;
  }
  return std::nullopt;
}

void TellSaveWait(App& app, const std::string& file) {
  StatusMessage(app, " Waiting for another program to finish saving " + file + "... ", 1);
  app.kit.HideCursor();
  app.kit.Present();
}

// Nothing was saved, which row 25 says with the reason; the lock is long let
// go. The list as the files hold it comes back.
Step SaveHeldUpMessage(App& app) {
  OnFailure(app, Step::FilesProblemBox);
  TwoBeeps(app);
  StatusMessage(app, " " + app.failureNotice + ". ", 1);
  WaitAnyKey(app);
  return Step::Restart;
}

// Another user's link stands where the program's file should: it is said,
// and the program ends (status 1) rather than work on without that file.
Step LinkRefusedMessage(App& app) {
  textwin::Kit& kit = app.kit;
  app.CloseAllFiles();
  TwoBeeps(app);
  kit.ClearScreen(kPlainAttr);
  StatusMessage(app, " " + app.failureNotice + ". ", 1);
  kit.PlaceCursor(22, 1);
  kit.WindowColor(kPlainAttr);
  app.exitStatus = 1;
  return Step::Exit;
}

}  // namespace tavlik
