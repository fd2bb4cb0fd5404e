#pragma once
// The calls record of the list in use (LIST.calls, calls/call_history.h)
// and the count of calls missed since the recent-calls window was last
// opened. Kept only on a line that hears calls (the SIP account, a modem
// with caller ID): on any other the functions below do nothing, write no
// file and run none of this part's code.
#include <string>
#include <string_view>
#include <vector>

#include "calls/call_history.h"
#include "calls/caller_id.h"
#include "shell/app.h"

namespace tavlik::history {

// Whether calls are recorded at all.
inline bool Kept(const App& app) { return app.line->HearsCalls(); }

// "LIST.calls", beside the list's log.
std::string RecordName(const PhoneList& list);

// Appends the call to the record, as the log is appended (a new record
// starts whole with its header line, takes the list's owner; a failed
// append is cut back). One that fails is said on the main list's next
// wait; false then. Nothing on a line that hears no calls.
bool RecordCallNow(App& app, const Call& call);
inline bool RecordCall(App& app, const Call& call) {
  return !Kept(app) || RecordCallNow(app, call);
}

// A call that rang here and was not talked (Missed or Declined), first
// rung at dateText ("mm-dd-yyyy") and timeText ("hh:mm:ss"), as its log
// record is dated; the caller's name is the list entry's when the number
// is one's.
bool RecordNotTalkedNow(App& app, const callerid::Caller& caller, Outcome outcome,
                        std::string_view dateText, std::string_view timeText);
inline bool RecordNotTalked(App& app, const callerid::Caller& caller, Outcome outcome,
                            std::string_view dateText, std::string_view timeText) {
  return !Kept(app) || RecordNotTalkedNow(app, caller, outcome, dateText, timeText);
}

// The dial about to go out: when its try starts.
inline void DialledNow(App& app) {
  if (!Kept(app)) return;
  app.dial.triedDate = app.clock.DateText();
  app.dial.triedTime = app.clock.TimeText();
}
// A try of the dial in progress that ended so (dated when it was dialled).
void RecordTryNow(App& app, Outcome outcome);
inline void RecordTry(App& app, Outcome outcome) {
  if (Kept(app)) RecordTryNow(app, outcome);
}
// The call just timed (app.call), with whom app.dial.peer says.
void RecordTalkedNow(App& app);
inline void RecordTalked(App& app) {
  if (Kept(app)) RecordTalkedNow(app);
}

// The last calls of the record, newest first, at most most of them.
std::vector<Call> RecentCalls(App& app, std::size_t most);

// The calls missed since the window was last opened in this run (all the
// record's missed calls before it first is). The record is read again only
// when it has changed.
int MissedCount(App& app);
// The window is open: no call counts as missed before now.
void SeenNow(App& app);
// The version box's last inner line: the window's key and the missed
// count; nothing on a line that hears no calls.
void ShowMissedLineNow(App& app);
inline void ShowMissedLine(App& app) {
  if (Kept(app)) ShowMissedLineNow(app);
}

}  // namespace tavlik::history
