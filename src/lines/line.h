#pragma once
// The telephone line a dial goes out on. The dial sequence and the call
// progress talk to a Line only: the Hayes modem on a serial port is one
// kind. A line does its own sending and reading; for its timed waits and
// its messages it asks the screen through a LineHost, so that the status
// row's clock keeps going and the keyboard is read while it works.
#include <chrono>
#include <optional>
#include <string_view>

#include "calls/dial_result.h"

namespace tavlik {

// What ended a timed wait.
enum class WaitEnd { Elapsed, Enter, Esc };

// How the preparation of a dial ended: done, ESC in a wait that restarts or
// in one that gives the dial up, or a line that answered nothing at all.
enum class PrepareOutcome { Done, Restart, AbandonDial, Silent };

class LineHost {
 public:
  // Waits whole seconds (at least 1), the status clock kept; ENTER or ESC
  // end it at once, other keys are thrown away.
  virtual WaitEnd Wait(int seconds) = 0;
  // Waits the given time, the status clock kept, or until fd (-1: none) has
  // something to read: true then. Keys typed meanwhile are kept for the
  // screen that follows.
  virtual bool Pause(std::chrono::milliseconds length, int fd) = 0;
  // Row 25 blanked and the message written from column 2.
  virtual void Status(std::string_view message) = 0;

 protected:
  ~LineHost() = default;
};

class Line {
 public:
  virtual ~Line() = default;

  // Takes the line for a dial; throws Failure when it cannot be had.
  virtual void Open() = 0;
  virtual bool IsOpen() const = 0;
  // Gets the line ready for a dial; it is open.
  virtual PrepareOutcome Prepare(LineHost& host) = 0;
  // Dials number (macros expanded, ignored digits removed) and waits what
  // the line needs before its answer is watched for. Esc when ESC ended
  // that wait.
  virtual WaitEnd Dial(std::string_view number, LineHost& host) = 0;
  // True when the line itself tells that the far end answered (a
  // Connected result); false when the user lifts the handset and says so
  // with ENTER.
  virtual bool HearsAnswer() const = 0;
  // The descriptor the answer wait watches beside the keyboard; -1: none.
  virtual int WatchFd() const = 0;
  // Takes what the line has sent since; the dial's result once it is
  // known. fdSignalled: the wait ended because WatchFd was ready. Called
  // at least once a second while the answer is awaited, so a line may time
  // a ring of its own here.
  virtual std::optional<DialResult> TakeResult(bool fdSignalled) = 0;
  // The user has the call on the handset: the line lets go of it. Esc when
  // ESC ended one of its waits.
  virtual WaitEnd HangUp(LineHost& host) = 0;
  // The dial is given up: whatever may still ring or be connected at the
  // far end is hung up. Nothing is sent when no dial is outstanding.
  virtual void GiveUp(LineHost& host) = 0;
  // Lets go of the line (a dial still outstanding is hung up first); never
  // throws.
  virtual void Close() = 0;

  // True when ESC in the 2-second wait after a failed try ends a run of
  // tagged entries (a line whose dial leaves ESC no other moment); a modem
  // keeps the rule that ESC there only cuts the wait short.
  virtual bool EscEndsTaggedRun() const { return false; }

  // A line that carries the answered call itself (SIP, not a modem whose
  // user has the handset): the call stays up through the call timer until
  // EndCall, or until KeepCall tells that the far end has ended it.
  virtual bool CarriesCall() const { return false; }
  // How soon the line has something to do in the call (keypad tones to
  // send); none: only when WatchFd is ready.
  virtual std::optional<std::chrono::milliseconds> CallWakeIn() const {
    return std::nullopt;
  }
  // Called in the call timer's wait; false once the call has ended.
  virtual bool KeepCall(bool /*fdSignalled*/) { return CarriesCall(); }
  // Hangs up the call the line carries.
  virtual void EndCall() {}
  // When the far end ended the call the line carried (for a call gone
  // silent, when the sound stopped), on the program's clock; none while it
  // is up.
  virtual std::optional<std::chrono::steady_clock::time_point> CallEnded() const {
    return std::nullopt;
  }
};

}  // namespace tavlik
