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
// The other terminating signals, the terminal's resize and the return from
// a stop are blocked and read from this descriptor.
int blockedFd = -1;
sigset_t blockedSet;
// Resizes count while the console watches the terminal.
volatile std::sig_atomic_t watchingResizes = 0;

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

// Without the signals' descriptor: a resize, or the return from a stop.
void OnResize(int signo) {
  const int saved = errno;
  if (watchingResizes) resized = 1;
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
    // Back from a stop (Ctrl-Z) the terminal may show anything, too.
    if (signo == SIGWINCH || signo == SIGCONT) {
      if (watchingResizes) resized = 1;
      continue;
    }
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
  // so that one the caller set to be ignored stays ignored. So are the
  // terminal's resizes and the return from a stop.
  for (int signo : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) Handle(signo, OnTerminatingSignal);
  sigemptyset(&blockedSet);
  for (int signo : {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL,
                    SIGSTKFLT, SIGPWR, SIGWINCH, SIGCONT}) {
    sigaddset(&blockedSet, signo);
  }
  for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo) sigaddset(&blockedSet, signo);
  // A write past the file-size limit or into a closed pipe fails with an
  // error (EFBIG, EPIPE) that reports the fault: the signal it raises stays
  // blocked and is never read. Programs started from here unblock them all.
  sigset_t blocked = blockedSet;
  sigaddset(&blocked, SIGXFSZ);
  sigaddset(&blocked, SIGPIPE);
  if (blockedFd < 0 && sigprocmask(SIG_BLOCK, &blocked, nullptr) == 0) {
    blockedFd = signalfd(-1, &blockedSet, SFD_NONBLOCK | SFD_CLOEXEC);
    if (blockedFd < 0) {
      // Without the descriptor, handlers as for the four (and the resizes
      // their own, once the console watches them).
      sigdelset(&blockedSet, SIGWINCH);
      sigdelset(&blockedSet, SIGCONT);
      sigprocmask(SIG_UNBLOCK, &blockedSet, nullptr);
      for (int signo = 1; signo <= SIGRTMAX; ++signo)
        if (sigismember(&blockedSet, signo) == 1)
          Handle(signo, OnTerminatingSignal, true);
    }
  }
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
  // Not those that came before there was a screen to redraw.
  TakeBlockedSignals();
  watchingResizes = 1;
  // Without the descriptor (the signals not taken over, or it could not be
  // made), a handler of its own.
  if (blockedFd < 0) {
    EnsurePipe();
    Handle(SIGWINCH, OnResize);
    Handle(SIGCONT, OnResize);
  }
}

void RestoreResize() { watchingResizes = 0; }

void WakeResized() {
  resized = 1;
  Wake(SIGCONT);
}

void MarkResized() { resized = 1; }

}  // namespace signals
}  // namespace tavlik::terminal
