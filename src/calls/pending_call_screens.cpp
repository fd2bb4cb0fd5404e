// Placeholder steps until their screens exist; each is removed as its screen is built.
#include "shell/app.h"

namespace tavlik {
Step MacroScreen(App&) { return Step::BackToMainList; }
Step ManualDialing(App&) { return Step::BackToMainList; }
Step DialFromList(App&) { return Step::BackToMainList; }
Step DialTypedNumber(App&) { return Step::BackToMainList; }
Step Redial(App&) { return Step::BackToMainList; }
Step AbandonDial(App&) { return Step::BackToMainList; }
Step AwaitAnswer(App&) { return Step::BackToMainList; }
Step RunCallTimer(App&) { return Step::BackToMainList; }
Step FinishCall(App&) { return Step::BackToMainList; }
Step StartIncomingCall(App&) { return Step::BackToMainList; }
}  // namespace tavlik
