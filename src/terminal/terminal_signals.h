#pragma once
// Signals as events of the wait: a terminating signal or a resize writes a
// byte into a pipe that every wait watches, or (the terminating signals
// beyond the four a user sends) is blocked and read from a descriptor that
// every wait watches too; the wait then acts on it.

namespace tavlik::terminal {

// Installs the handlers that make the next wait throw SignalExit for every
// signal that would otherwise end the program on the spot (SIGTERM, SIGHUP,
// SIGINT, SIGQUIT, SIGUSR1, SIGALRM, the real-time signals ...), and makes a
// write past the file-size limit or into a closed pipe fail with an error
// instead. Safe to call before the console exists.
void InstallSignalHandlers();
// A terminating signal that arrived and was not yet handled, or 0.
int PendingSignal();
// Ends the program by the signal as its default would (after the clean-up).
void EndBySignal(int signo);

namespace signals {

// The pipe's reading end, -1 when it could not be made.
int WakeFd();
// The descriptor of the blocked terminating signals, -1 when there is none.
int BlockedSignalsFd();
// Empties the pipe and takes the blocked signals that came (PendingSignal
// tells a terminating one); true when a resize came since the last call.
bool TakeWakeUps();
// Counts SIGWINCH and SIGCONT (back from a stop) as resizes from now on,
// not those that came before; Restore stops counting them.
void WatchResize();
void RestoreResize();
// Marks the terminal as resized, as if SIGWINCH had come.
void MarkResized();
// The same from a signal handler, waking the wait.
void WakeResized();

}  // namespace signals
}  // namespace tavlik::terminal
