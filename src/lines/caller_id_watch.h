#pragma once
// Caller ID on the main list (--caller-id): while the list is shown the
// modem's port stays open, the caller-ID command is sent once each time it
// is opened, and the modem's lines are read in the list's own wait. Any
// problem (the port, ERROR for the command, a modem gone, an overlong line
// or a flood of unreadable ones) is said once on row 25 and turns caller ID
// off for the rest of the run; a single unreadable line is passed over. A
// call that rang and was not timed is logged as missed.
#include <string>

#include "calls/caller_id.h"
#include "textwin/kit.h"

namespace tavlik {

struct App;
namespace sip {
struct Caller;
}

// Program-wide: lives across visits to the main list.
struct CallerIdState {
  bool off = false;             // a problem turned it off
  std::string problem;          // caller ID's or the SIP line's, said on the next wait
  bool awaitingAnswer = false;  // the command sent, no OK or ERROR yet
  int unreadableRun = 0;        // unreadable lines since the last readable one
  callerid::LineSplitter splitter;
  callerid::CallState call;
};

class CallerIdWatch final : public textwin::PickWatch {
 public:
  explicit CallerIdWatch(App& app) : app_(app) {}
  // Opens the port and sends the command, unless it is open already (or
  // caller ID is not asked for, or off).
  void Start();

  int Fd() override;
  int TimeoutMs() override;
  textwin::PickNotice Wake(bool fdReady) override;

  // Reads what the modem has sent and feeds the call state. After a
  // problem caller ID is off and the problem waits to be said.
  enum class Read { Nothing, NewCall, Ring, Problem };
  Read TakeLines(bool fdReady);

 private:
  void TurnOff(std::string problem);
  std::string ShownText() const;

  App& app_;
};

// "Incoming call: " and who calls, for row 25 (see callerid::IncomingText):
// the call that rings, or the caller given.
std::string IncomingCallText(const App& app);
std::string IncomingCallText(const App& app, const callerid::Caller& caller);
// A call that rings on the SIP line as caller ID would have told it.
callerid::Caller SipCallerId(const sip::Caller& call);
// The name a call of that caller is logged with (see callerid::LogNameFor).
std::string CallerLogName(const App& app, const callerid::Caller& caller);

// The name "Begin call timer" logs a call with that rang within the last
// 60 s (the entry's name, else the caller's name and number); empty when
// none. The call is not offered again.
std::string RecentCallerLogName(App& app);

// Appends a record of each call that rang and was not taken to the list's
// log (length OO:OO:OO, the note "Missed call"): of caller ID's and of the
// SIP line's; ending: the program ends, so a call that might still be timed
// (or still rings) is missed too. False when a record could not be
// appended.
bool LogMissedCalls(App& app, bool ending);
// The SIP line's missed calls, logged while a dial or a call goes on; a
// record that could not be appended is said on the main list.
void LogMissedNow(App& app);

}  // namespace tavlik
