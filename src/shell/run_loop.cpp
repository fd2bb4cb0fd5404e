// The one loop that runs the program's steps. A failing step is abandoned
// and the recovery action held in app.trap runs in its place.
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "base/failure.h"
#include "shell/app.h"
#include "shell/failure_answers.h"
#include "shell/steps.h"

namespace tavlik {
namespace {

// A recovery action that itself fails at once, again and again, would keep
// the loop busy for ever; after this many failures in a row without one
// step completing, the program gives up.
constexpr int kFailuresInARowLimit = 100;

struct StepEntry {
  Step step;
  StepFunction function;
};

// In the order of the Step enumeration, one entry for each step but Exit.
constexpr StepEntry kSteps[] = {
    {Step::Restart, Restart},
    {Step::RestartWithoutSettings, RestartWithoutSettings},
    {Step::EnterMainScreen, EnterMainScreen},
    {Step::ShowMainList, ShowMainList},
    {Step::BackToMainList, BackToMainList},
    {Step::OptionsMenu, OptionsMenu},
    {Step::EndProgram, EndProgram},
    {Step::MemoryProblemBox, MemoryProblemBox},
    {Step::FilesProblemBox, FilesProblemBox},
    {Step::DiskFullBox, DiskFullBox},
    {Step::SaveHeldUpMessage, SaveHeldUpMessage},
    {Step::LinkRefusedMessage, LinkRefusedMessage},
    {Step::ReadListFile, ReadListFile},
    {Step::UseSampleList, UseSampleList},
    {Step::AddEntryScreen, AddEntryScreen},
    {Step::EditEntryScreen, EditEntryScreen},
    {Step::DeleteEntryScreen, DeleteEntryScreen},
    {Step::SortList, SortList},
    {Step::LoadList, LoadList},
    {Step::CreateList, CreateList},
    {Step::ConfigureScreen, ConfigureScreen},
    {Step::MacroScreen, MacroScreen},
    {Step::ManualDialing, ManualDialing},
    {Step::DialFromList, DialFromList},
    {Step::DialTypedNumber, DialTypedNumber},
    {Step::Redial, Redial},
    {Step::AbandonDial, AbandonDial},
    {Step::ModemFailure, ModemFailure},
    {Step::AwaitAnswer, AwaitAnswer},
    {Step::RunCallTimer, RunCallTimer},
    {Step::FinishCall, FinishCall},
    {Step::StartIncomingCall, StartIncomingCall},
    {Step::ViewCallLog, ViewCallLog},
    {Step::RecentCallsScreen, RecentCallsScreen},
};

constexpr bool InEnumOrder() {
  int i = 0;
  for (const StepEntry& entry : kSteps) {
    if (static_cast<int>(entry.step) != i++) return false;
  }
  return i == static_cast<int>(Step::Exit);
}
static_assert(InEnumOrder(), "kSteps must list every step in enumeration order");

StepFunction FunctionOf(Step step) {
  const int index = static_cast<int>(step);
  if (index < 0 || index >= static_cast<int>(Step::Exit)) {
    throw std::logic_error("no function for step " + std::to_string(index));
  }
  return kSteps[index].function;
}

// Runs one step; a failure gives the trap in force instead of the next step,
// or the answer of its own that a failure of its kind has.
Step RunGuarded(App& app, StepFunction function, int& failuresInARow) {
  Step next = Step::Exit;
  const std::optional<Recoverable> failure = Attempt([&] { next = function(app); });
  if (!failure) {
    failuresInARow = 0;
    return next;
  }
  if (++failuresInARow >= kFailuresInARowLimit) {
    throw std::runtime_error("the program cannot recover from repeated failures");
  }
  return AnswerOfItsOwn(app, *failure).value_or(app.trap);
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
