// The real terminal through ncursesw.
#include "textwin/curses_console.h"

#include <curses.h>

#include <csignal>
#include <stdexcept>

namespace tavlik::textwin {

namespace {
// The handler does nothing but store here, in a type that a signal handler may write.
volatile std::sig_atomic_t pendingSignal = 0;
void OnSignal(int signo) { pendingSignal = signo; }
}  // namespace

// Must be complete before the constructor below, because make_unique creates one.
struct CursesConsole::State {};

CursesConsole::CursesConsole() : state_(std::make_unique<State>()) {}
CursesConsole::~CursesConsole() = default;
void CursesConsole::Present(const Picture&, const CursorState&) {}
WaitResult CursesConsole::Wait(int, int) { return WaitResult{}; }
void CursesConsole::FlushKeys() {}
void CursesConsole::Beep() {}
void CursesConsole::Suspend() {}
void CursesConsole::Resume() {}
void CursesConsole::Leave(const Picture&, const CursorState&) {}

void InstallSignalHandlers() {
  for (int signo : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) std::signal(signo, OnSignal);
}

// Reading does not clear the number, so it is returned again until another signal overwrites it; 0
// means none came.
int PendingSignal() { return pendingSignal; }

}  // namespace tavlik::textwin
