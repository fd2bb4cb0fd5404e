#include "terminal/terminal_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace tavlik::terminal {

namespace {

volatile std::sig_atomic_t pendingSignal = 0;
volatile std::sig_atomic_t resized = 0;
// Wakes a wait: a terminating signal, or a resize of the terminal.
int wakePipe[2] = {-1, -1};
struct sigaction previousWinch {};
struct sigaction previousCont {};

void EnsurePipe() {
  if (wakePipe[0] >= 0) return;
  if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;
}

void Wake(int signo) {
  if (wakePipe[1] >= 0) {
    const char byte = static_cast<char>(signo);
    [[maybe_unused]] const auto n = write(wakePipe[1], &byte, 1);
  }
}

void OnTerminatingSignal(int signo) {
  const int saved = errno;
  pendingSignal = signo;
  Wake(signo);
  errno = saved;
}

// A failed write reports the fault itself (EFBIG, EPIPE). A handler rather
// than SIG_IGN, so that programs started from here get the default again.
void OnFailedWrite(int) {}

void OnResize(int signo, siginfo_t* info, void* context) {
  const int saved = errno;
  if (previousWinch.sa_flags & SA_SIGINFO) {
    if (previousWinch.sa_sigaction != nullptr)
      previousWinch.sa_sigaction(signo, info, context);
  } else if (previousWinch.sa_handler != SIG_DFL && previousWinch.sa_handler != SIG_IGN) {
    previousWinch.sa_handler(signo);
  }
  resized = 1;
  Wake(signo);
  errno = saved;
}

// Back from a stop (Ctrl-Z): the terminal may show anything now.
void OnContinue(int signo) {
  const int saved = errno;
  resized = 1;
  Wake(signo);
  errno = saved;
}

void Handle(int signo, void (*handler)(int), bool keepIgnored = false) {
  struct sigaction old {};
  if (keepIgnored && sigaction(signo, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
    return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signo, &action, nullptr);
}

}  // namespace

void InstallSignalHandlers() {
  EnsurePipe();
  // Every signal whose default is to end the program, except the faults of
  // the program itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP,
  // SIGSYS), which cannot be resumed from. Beyond the four a user sends to
  // end a program, a signal the caller set to be ignored stays ignored.
  for (int signo : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) Handle(signo, OnTerminatingSignal);
  for (int signo : {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL,
                    SIGSTKFLT, SIGPWR}) {
    Handle(signo, OnTerminatingSignal, true);
  }
  for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo)
    Handle(signo, OnTerminatingSignal, true);
  Handle(SIGXFSZ, OnFailedWrite);
  Handle(SIGPIPE, OnFailedWrite);
}

int PendingSignal() { return pendingSignal; }

namespace signals {

int WakeFd() {
  EnsurePipe();
  return wakePipe[0];
}

bool TakeWakeUps() {
  char buffer[64];
  while (wakePipe[0] >= 0 && read(wakePipe[0], buffer, sizeof buffer) > 0) {
  }
  const bool was = resized != 0;
  resized = 0;
  return was;
}

void WatchResize() {
  EnsurePipe();
  struct sigaction action {};
  sigaction(SIGWINCH, nullptr, &previousWinch);
  action.sa_sigaction = OnResize;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigaction(SIGWINCH, &action, nullptr);
  struct sigaction cont {};
  cont.sa_handler = OnContinue;
  sigemptyset(&cont.sa_mask);
  cont.sa_flags = SA_RESTART;
  sigaction(SIGCONT, &cont, &previousCont);
}

void RestoreResize() {
  sigaction(SIGWINCH, &previousWinch, nullptr);
  sigaction(SIGCONT, &previousCont, nullptr);
}

void MarkResized() { resized = 1; }

}  // namespace signals
}  // namespace tavlik::terminal
