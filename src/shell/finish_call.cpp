// The end of a timed call: the final notes, the log record, the call count
// and the next tagged entry.
#include <string>
#include <string_view>

#include "base/failure.h"
#include "base/file_ops.h"
#include "calls/call_log.h"
#include "shell/app.h"
#include "shell/call_history.h"
#include "shell/call_log_file.h"
#include "shell/dial_sequence.h"
#include "shell/incoming_calls.h"
#include "shell/list_store.h"
#include "shell/notes.h"
#include "shell/screen_parts.h"
#include "shell/trap.h"

namespace tavlik {
namespace {

const std::string kCountNotSavedText =
    " The call was logged, but its count could not be saved. ";

const std::string kNotLoggedText =
    " The call could not be written to the log; it was not logged. ";

// The call count saved; false when the list cannot take it (another program
// changed the entry, a full disk, a file that cannot be written).
bool SaveCallCount(App& app, const ListChange& change) {
  try {
    return SaveListChange(app, change);
  } catch (const Failure& failure) {
    // A save held up by another, or a link not followed, is said as such.
    if (failure.kind != FailureKind::Plain) throw;
    return false;
  }
}

// The record is in the log but the list lacks the call: row 25 says so, two
// beeps, a key, and Restart paints the whole screen anew.
Step CountNotSavedMessage(App& app) {
  TwoBeeps(app);
  StatusMessage(app, kCountNotSavedText, 1);
  WaitAnyKey(app);
  return Step::Restart;
}

}  // namespace

void AppendStartingWith(App& app, const std::string& file, std::string_view header,
                        std::string_view bytes) {
  // Only a file that is not there at all is started afresh; an existing one
  // is never emptied. It comes into being whole with its heading, so a start
  // that fails (a full disk) leaves no headless file for the next call.
  if (!FileExists(file)) {
    OnFailure(app, Step::FilesProblemBox);
    try {
      WriteFileAtomic(file, header, app.list.FileName());
    } catch (const FileAppeared&) {
      // Another program started it meanwhile: the record goes after.
    }
  }
  OnFailure(app, Step::EnterMainScreen);
  AppendFile(file, bytes, app.list.FileName());
}

void AppendToCallLog(App& app, std::string_view record) {
  AppendStartingWith(app, app.list.LogName(), LogHeader(), record);
}

void AppendCallRecord(App& app) {
  // The message reaches the terminal before the log is written.
  app.kit.PutText(25, 23, "\xB3 Saving your log. ", kWindowAttr);
  app.kit.WindowColor(kWindowAttr);
  app.kit.PlaceCursor(1, 1);
  app.kit.HideCursor();
  app.kit.Present();
  app.CloseAllFiles();
  const CallRecord& call = app.call;
  try {
    AppendToCallLog(app, LogRecord(app.dial.target.logName, call.startDate,
                                   call.startTime, call.lengthText, call.notes));
  } catch (const Failure& failure) {
    // A record that could not be appended (the log is there, the main list
    // is the recovery) is said, then on to the main list: the call is not
    // counted either. A log that could not be started ends in its box. A
    // log that is a link not to be followed is said as such, and the call
    // goes unlogged as well.
    const bool link = failure.kind == FailureKind::LinkRefused;
    if (app.trap == Step::EnterMainScreen || link) {
      TwoBeeps(app);
      StatusMessage(app, link ? " " + std::string(failure.what()) + ". " : kNotLoggedText,
                    1);
      WaitAnyKey(app);
      // The main list comes back on a clean screen, as after a Restart: the
      // call's windows go.
      app.kit.CloseWindow(kCallTimerWindow);
      ShowBackground(app);
    }
    if (link) {
      OnFailure(app, Step::EnterMainScreen);
      throw Failure(failure.what(), failure.error);
    }
    throw;
  }
}

Step FinishCall(App& app) {
  app.CloseAllFiles();
  TakeNotes(app, "@Type any notes.  Press F1 to save/end call.  Call's length was: " +
                     app.call.lengthText);
  AppendCallRecord(app);
  history::RecordTalked(app);

  PhoneList& list = app.list;
  const int dialled = app.dial.dialledEntry;
  const bool fromList = dialled >= 1 && dialled <= list.count();
  // Only a call dialled from the list works through the tags: a manual or
  // incoming call leaves them for the user.
  if (!fromList) {
    if (!SaveListChange(app, {})) return ListChangedMessage(app);
    return Step::Restart;
  }
  UntagDialledEntry(app);
  if (!SaveCallCount(app, {ListChange::Kind::CountCall, dialled, {}})) {
    return CountNotSavedMessage(app);
  }
  // Only a run of tagged entries goes on to the next: an entry dialled by
  // itself (a link, a recent call) leaves the tags for the user. A call that
  // rang during this one and still rings is offered at once, on the main
  // list; the run goes on from there at the next ENTER.
  if (app.dial.taggedDialPos != 0 && AnyTagLeft(app))
    return CallRings(app) ? Step::Restart : Step::DialFromList;
  // The run of tagged entries is over.
  app.dial.taggedDialPos = 0;
  return Step::Restart;
}

}  // namespace tavlik
