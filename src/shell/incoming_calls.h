#pragma once
// Calls that come in, watched on the main list over the Line, whatever
// kind it is (the modem's caller ID, the SIP account): the call that rings
// is shown on row 25, a new one with one beep, and the line's trouble is
// said there once. A line that answers calls answers the one shown at
// ENTER (see StartIncomingCall); a call that rang and was not talked is
// logged as missed.
#include <optional>
#include <string>

#include "calls/caller_id.h"
#include "lines/line.h"
#include "textwin/kit.h"

namespace tavlik {

struct App;

class IncomingCallWatch final : public textwin::PickWatch {
 public:
  explicit IncomingCallWatch(App& app) : app_(app) {}

  int Fd() override;
  int TimeoutMs() override;
  textwin::PickNotice Wake(bool fdReady) override;

 private:
  App& app_;
  std::string shownId_;       // the call row 25 shows; empty: none
  std::string shownProblem_;  // the problem last shown, while it may still show
};

// Reads what the line has told since it was last watched (while a menu
// was open, say): its trouble waits to be said on the main list, and calls
// that ended unanswered are logged. Nothing on a line that hears no calls.
void CatchUpCalls(App& app);

// The call that rings on a line that answers calls, what came meanwhile
// read first (see CatchUpCalls); none on a line that does not.
std::optional<RingingCall> CallToAnswer(App& app);

// "Incoming call: " and who calls, for row 25 (see callerid::IncomingText).
std::string IncomingCallText(const App& app, const callerid::Caller& caller);
// The name a call of that caller is logged with (see callerid::LogNameFor).
std::string CallerLogName(const App& app, const callerid::Caller& caller);

// The name "Begin call timer" logs a call with that rang lately (the
// entry's name, else the caller's name and number); empty when none. The
// call is not offered again.
std::string RecentCallerLogName(App& app);

// Appends a record of each call that rang and was not taken to the list's
// log (length OO:OO:OO, the note "Missed call"); ending: the program ends,
// so a call that might still be timed (or still rings) is missed too.
// False when a record could not be appended.
bool LogMissedCalls(App& app, bool ending);
// The missed calls of a line that hears calls during a dial or a call,
// logged meanwhile; a record that could not be appended is said on the
// main list.
void LogMissedNow(App& app);

}  // namespace tavlik
