#pragma once
// The program's entry points. Each is a state of the loop in run_loop.cpp: a
// step does its work and returns the step that follows. Recovery actions
// held in App::trap are steps too.
namespace tavlik {

enum class Step {
  // shell
  Restart,
  RestartWithoutSettings,
  EnterMainScreen,
  ShowMainList,
  BackToMainList,
  OptionsMenu,
  EndProgram,
  MemoryProblemBox,
  FilesProblemBox,
  DiskFullBox,
  SaveHeldUpMessage,   // a save that another held up: said, then Restart
  LinkRefusedMessage,  // a symbolic link not followed: said, then the end
  // telephone lists
  ReadListFile,
  UseSampleList,
  AddEntryScreen,
  EditEntryScreen,
  DeleteEntryScreen,
  SortList,
  LoadList,
  CreateList,
  // modem dialing
  ConfigureScreen,
  MacroScreen,
  ManualDialing,
  DialFromList,     // the dial sequence from its first step
  DialTypedNumber,  // from its macro expansion, CallTarget filled
  Redial,           // from the modem preparation, the port still open
  AbandonDial,
  ModemFailure,
  // calls and log
  AwaitAnswer,
  RunCallTimer,
  FinishCall,
  StartIncomingCall,
  ViewCallLog,
  RecentCallsScreen,
  // the program has ended; App::exitStatus holds the status
  Exit,
};

struct App;
using StepFunction = Step (*)(App&);

// Defined beside each screen; run_loop.cpp maps Step to these.
Step Restart(App&);
Step RestartWithoutSettings(App&);
Step EnterMainScreen(App&);
Step ShowMainList(App&);
Step BackToMainList(App&);
Step OptionsMenu(App&);
Step EndProgram(App&);
Step MemoryProblemBox(App&);
Step FilesProblemBox(App&);
Step DiskFullBox(App&);
Step SaveHeldUpMessage(App&);
Step LinkRefusedMessage(App&);
Step ReadListFile(App&);
Step UseSampleList(App&);
Step AddEntryScreen(App&);
Step EditEntryScreen(App&);
Step DeleteEntryScreen(App&);
Step SortList(App&);
Step LoadList(App&);
Step CreateList(App&);
Step ConfigureScreen(App&);
Step MacroScreen(App&);
Step ManualDialing(App&);
Step DialFromList(App&);
Step DialTypedNumber(App&);
Step Redial(App&);
Step AbandonDial(App&);
Step ModemFailure(App&);
Step AwaitAnswer(App&);
Step RunCallTimer(App&);
Step FinishCall(App&);
Step StartIncomingCall(App&);
Step ViewCallLog(App&);
Step RecentCallsScreen(App&);

// Runs steps from first until Step::Exit; returns the exit status.
int RunSteps(App& app, Step first);
// The same, starting with a step function that has no Step of its own
// (the program's start): its failures go to the trap it set.
int RunSteps(App& app, StepFunction first);

}  // namespace tavlik
