#pragma once
// The telephone line a dial goes out on and calls come in on. The screens
// talk to a Line only: the Hayes modem on a serial port and the SIP account
// are two kinds (line_kinds.h). A line does its own sending and reading;
// for its timed waits and its messages it asks the screen through a
// LineHost, so that the status row's clock keeps going and the keyboard is
// read while it works. What a line can do beyond dialing (hear calls that
// come in, answer them, send keypad tones, register) is asked of it here.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "calls/caller_id.h"
#include "calls/dial_result.h"
#include "dialing/settings.h"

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

// A call that rings here, as the line heard it.
struct RingingCall {
  std::string id;           // tells this call from the next one
  callerid::Caller caller;  // who calls (in the list's code page), since when
};

// What a line heard while the main list waited, in the order it came.
struct LineNews {
  enum class Kind {
    NewCall,      // a call began to ring: caller
    Ring,         // the call that rings rang again
    Trouble,      // the line's trouble in words (reason), to be said
    TroubleOver,  // the trouble in reason is over: its message goes
    TroubleStill  // the trouble in reason still stands: said again unless
                  // another message waits to be said
  };
  Kind kind = Kind::NewCall;
  callerid::Caller caller;
  std::string reason;
};

// How the answer of a call that rings here stands.
enum class AnswerState { Waiting, Up, Failed };

// Whether a line's account is registered with its provider: no account
// (a modem), not known yet (registering), registered, not registered, or
// an account that registers nowhere (its calls go straight to their hosts).
enum class Registration { NoAccount, Unknown, Ok, Failed, NoRegistrar };
struct LineState {
  Registration registration = Registration::NoAccount;
  std::string address;  // the account's address; "" without an account
  std::string trouble;  // why it is not registered, in words, while it is not
  std::string brief;    // the same in a few words ("wrong login", "no network")
  bool operator==(const LineState&) const = default;
};

class Line {
 public:
  virtual ~Line() = default;

  // The program's settings and clock, which the line reads at each use (so
  // that a port or a command chosen since is the one used). Given once,
  // before the line is used.
  virtual void Follow(const Settings& /*settings*/, const Clock& /*clock*/) {}

  // --- a dial ---------------------------------------------------------------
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
  // The descriptor the line's waits watch beside the keyboard (the answer
  // wait, a call the line carries, the main list's wait for calls); -1:
  // none.
  virtual int WatchFd() const = 0;
  // How soon TakeResult has something to tell that WatchFd would not wake
  // the answer wait for (a result of its own time); none: only when
  // WatchFd is ready. The wait also wakes at each change of the clock's
  // second.
  virtual std::optional<std::chrono::milliseconds> AnswerWakeIn() const {
    return std::nullopt;
  }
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
  // Lets go of the line (a dial still outstanding is hung up first, a
  // port kept open for calls that come in is closed); never throws.
  virtual void Close() = 0;

  // True when ESC in the 2-second wait after a failed try ends a run of
  // tagged entries (a line whose dial leaves ESC no other moment); a modem
  // keeps the rule that ESC there only cuts the wait short.
  virtual bool EscEndsTaggedRun() const { return false; }

  // --- the call after the answer ----------------------------------------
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
  // Keypad tones to send in the call the line carries, one after another
  // ("~" a pause); false when it carries none.
  virtual bool SendTones(std::string_view /*keys*/) { return false; }
  // Hangs up the call the line carries.
  virtual void EndCall() {}
  // When the far end ended the call the line carried (for a call gone
  // silent, when the sound stopped), on the program's clock; none while it
  // is up.
  virtual std::optional<std::chrono::steady_clock::time_point> CallEnded() const {
    return std::nullopt;
  }

  // --- calls that come in ---------------------------------------------------
  // True when the line hears calls that come in while the main list
  // waits (the modem with caller ID, the SIP account).
  virtual bool HearsCalls() const { return false; }
  // True when it hears them during a dial and a call as well (a modem's
  // port is then its dial's).
  virtual bool HearsCallsWhileBusy() const { return false; }
  // True when it hears them now, so that Idle may be asked on any screen:
  // a modem's port is caller ID's (opened by WatchForCalls, not by a dial
  // since); a line that hears calls while busy, always.
  virtual bool HearsCallsNow() const { return HearsCallsWhileBusy(); }
  // Gets ready to hear calls while the main list waits (a modem's port
  // opened and its caller-ID command sent); the line's trouble, if any,
  // comes as news.
  virtual void WatchForCalls() {}
  // Reads what has come and gives the news since the last call.
  // fdSignalled: the wait ended because WatchFd was ready.
  virtual std::vector<LineNews> Idle(bool /*fdSignalled*/) { return {}; }
  // How soon Idle has something to do without WatchFd (news to give, a
  // ringing call's line to take away, a registration to try again); none:
  // only when WatchFd is ready.
  virtual std::optional<std::chrono::milliseconds> IdleWakeIn() const {
    return std::nullopt;
  }
  // The call that rings now (the one that rang first), if any.
  virtual std::optional<RingingCall> Ringing() const { return std::nullopt; }
  // True when the line can answer a call that rings (a modem's user lifts
  // the handset instead).
  virtual bool AnswersCalls() const { return false; }
  // Answers the call that rings with this id (as Ringing() named it);
  // false when it rings no more. How the answer goes: Answering.
  virtual bool Answer(std::string_view /*id*/) { return false; }
  // Reads what has come and tells how the answer stands.
  virtual AnswerState Answering(bool /*fdSignalled*/) { return AnswerState::Failed; }
  // Why the answer failed, in words; "" when there are none.
  virtual std::string AnswerProblem() const { return ""; }
  // Refuses the call that rings with this id: the caller is turned away
  // (a busy refusal), and the call is not among those TakeMissed gives (the
  // screen that declined it tells of it). False when it rings no more or
  // the line cannot refuse one.
  virtual bool Decline(std::string_view /*id*/) { return false; }
  // The calls that rang here and were not talked, each given once; ending:
  // the program ends, so those that could still be taken are missed too.
  virtual std::vector<callerid::Caller> TakeMissed(bool /*ending*/) { return {}; }
  // The caller of a call that rang lately and may still be timed as an
  // incoming call ("Begin call timer"); it is not offered again.
  virtual std::optional<callerid::Caller> TakeRecentCaller() { return std::nullopt; }

  // The line's account and its registration.
  virtual LineState State() const { return {}; }
};

}  // namespace tavlik
