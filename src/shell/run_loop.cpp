// The one loop that runs the program's steps. A failing step is abandoned
// and the recovery action held in app.trap runs in its place.
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "shell/app.h"
#include "shell/failure.h"
#include "shell/steps.h"

namespace tavlik {
namespace {

// A recovery action that itself fails at once, again and again, would keep
// the loop busy for ever; after this many failures in a row without one
// step completing, the program gives up.
constexpr int kFailuresInARowLimit = 100;

StepFunction FunctionOf(Step step) {
  switch (step) {
    case Step::Restart: return Restart;
    case Step::RestartWithoutSettings: return RestartWithoutSettings;
    case Step::EnterMainScreen: return EnterMainScreen;
    case Step::ShowMainList: return ShowMainList;
    case Step::BackToMainList: return BackToMainList;
    case Step::OptionsMenu: return OptionsMenu;
    case Step::EndProgram: return EndProgram;
    case Step::MemoryProblemBox: return MemoryProblemBox;
    case Step::FilesProblemBox: return FilesProblemBox;
    case Step::DiskFullBox: return DiskFullBox;
    case Step::ReadListFile: return ReadListFile;
    case Step::UseSampleList: return UseSampleList;
    case Step::AddEntryScreen: return AddEntryScreen;
    case Step::EditEntryScreen: return EditEntryScreen;
    case Step::DeleteEntryScreen: return DeleteEntryScreen;
    case Step::SortList: return SortList;
    case Step::LoadList: return LoadList;
    case Step::CreateList: return CreateList;
    case Step::ConfigureScreen: return ConfigureScreen;
    case Step::MacroScreen: return MacroScreen;
    case Step::ManualDialing: return ManualDialing;
    case Step::DialFromList: return DialFromList;
    case Step::DialTypedNumber: return DialTypedNumber;
    case Step::Redial: return Redial;
    case Step::AbandonDial: return AbandonDial;
    case Step::ModemFailure: return ModemFailure;
    case Step::AwaitAnswer: return AwaitAnswer;
    case Step::RunCallTimer: return RunCallTimer;
    case Step::FinishCall: return FinishCall;
    case Step::StartIncomingCall: return StartIncomingCall;
    case Step::ViewCallLog: return ViewCallLog;
    case Step::Exit: break;
  }
  throw std::logic_error("no function for step " + std::to_string(static_cast<int>(step)));
}

// Runs one step; a failure gives the trap in force instead of the next step.
Step RunGuarded(App& app, StepFunction function, int& failuresInARow) {
  try {
    const Step next = function(app);
    failuresInARow = 0;
    return next;
  } catch (const Failure&) {
  } catch (const std::bad_alloc&) {
  } catch (const std::system_error&) {  // also std::ios_base::failure
  }
  if (++failuresInARow >= kFailuresInARowLimit) {
    throw std::runtime_error("the program cannot recover from repeated failures");
  }
  return app.trap;
}

int RunFrom(App& app, Step step, int failuresInARow) {
  while (step != Step::Exit) step = RunGuarded(app, FunctionOf(step), failuresInARow);
  // The last picture (an empty screen, or a problem box) stays on the terminal.
  app.kit.console().Leave(app.kit.picture(), app.kit.cursor());
  return app.exitStatus;
}

}  // namespace

int RunSteps(App& app, Step first) { return RunFrom(app, first, 0); }

int RunSteps(App& app, StepFunction first) {
  int failuresInARow = 0;
  const Step next = RunGuarded(app, first, failuresInARow);
  return RunFrom(app, next, failuresInARow);
}

}  // namespace tavlik
