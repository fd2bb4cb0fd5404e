#include "terminal/terminal_signals.h"

#include <fcntl.h>
#include <sys/signalfd.h>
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
// The other terminating signals are blocked and read from this descriptor.
int blockedFd = -1;
sigset_t blockedSet;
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

// Takes what the blocked signals' descriptor holds: a signal the caller had
// set to be ignored (their disposition is never changed here) stays
// ignored, any other one is pending from now on.
void TakeBlockedSignals() {
  signalfd_siginfo info{};
  while (blockedFd >= 0 && read(blockedFd, &info, sizeof info) == sizeof info) {
    const int signo = static_cast<int>(info.ssi_signo);
    struct sigaction current {};
    if (sigaction(signo, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
      continue;
    pendingSignal = signo;
  }
}

}  // namespace

void InstallSignalHandlers() {
  EnsurePipe();
  // Every signal whose default is to end the program, except the faults of
  // the program itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP,
  // SIGSYS), which cannot be resumed from. The four a user sends to end a
  // program get a handler, whatever the caller had set. The others are
  // blocked and read from a descriptor that every wait watches: one call for
  // them all instead of two each, and their dispositions stay the caller's,
  // so that one the caller set to be ignored stays ignored.
  for (int signo : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) Handle(signo, OnTerminatingSignal);
  sigemptyset(&blockedSet);
  for (int signo : {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL,
                    SIGSTKFLT, SIGPWR}) {
    sigaddset(&blockedSet, signo);
  }
  for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo) sigaddset(&blockedSet, signo);
  if (blockedFd < 0 && sigprocmask(SIG_BLOCK, &blockedSet, nullptr) == 0) {
    blockedFd = signalfd(-1, &blockedSet, SFD_NONBLOCK | SFD_CLOEXEC);
    if (blockedFd < 0) {
      // Without the descriptor, handlers as for the four.
      sigprocmask(SIG_UNBLOCK, &blockedSet, nullptr);
      for (int signo = 1; signo <= SIGRTMAX; ++signo)
        if (sigismember(&blockedSet, signo) == 1)
          Handle(signo, OnTerminatingSignal, true);
    }
  }
  Handle(SIGXFSZ, OnFailedWrite);
  Handle(SIGPIPE, OnFailedWrite);
}

void EndBySignal(int signo) {
  std::signal(signo, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signo);
  std::raise(signo);
  // A blocked one is delivered as it is let through.
  sigprocmask(SIG_UNBLOCK, &one, nullptr);
}

int PendingSignal() { return pendingSignal; }

namespace signals {

int WakeFd() {
  EnsurePipe();
  return wakePipe[0];
}

int BlockedSignalsFd() { return blockedFd; }

bool TakeWakeUps() {
  char buffer[64];
  while (wakePipe[0] >= 0 && read(wakePipe[0], buffer, sizeof buffer) > 0) {
  }
  TakeBlockedSignals();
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
