// The end of a timed call: the final notes, the log record, the call count
// and the next tagged entry.
#include <string>
#include <string_view>

#include "base/failure.h"
#include "base/file_ops.h"
#include "calls/call_log.h"
#include "shell/app.h"
#include "shell/call_log_file.h"
#include "shell/list_store.h"
#include "shell/notes.h"
#include "shell/screen_parts.h"

namespace tavlik {
namespace {

const std::string kNotLoggedText =
    " The call could not be written to the log; it was not logged. ";

bool AnyTagLeft(const PhoneList& list) {
  const std::string_view tags(list.tags);
  return tags.substr(0, static_cast<std::size_t>(list.count())).find(kTagged) !=
         std::string_view::npos;
}

}  // namespace

void AppendToCallLog(App& app, std::string_view record) {
  const std::string logFile = app.list.LogName();
  // Only a log that is not there at all is started afresh; an existing one
  // is never emptied. It comes into being whole with its heading, so a start
  // that fails (a full disk) leaves no headless log for the next call.
  if (!FileExists(logFile)) {
    app.trap = Step::FilesProblemBox;
    WriteFileAtomic(logFile, LogHeader(), app.list.FileName());
  }
  app.trap = Step::EnterMainScreen;
  AppendFile(logFile, record, app.list.FileName());
}

void AppendCallRecord(App& app) {
  app.CloseAllFiles();
  const CallRecord& call = app.call;
  try {
    AppendToCallLog(app, LogRecord(app.dial.target.logName, call.startDate,
                                   call.startTime, call.lengthText, call.notes));
  } catch (const Failure&) {
    // A record that could not be appended (the log is there, the main list
    // is the recovery) is said, then on to the main list: the call is not
    // counted either. A log that could not be started ends in its box.
    if (app.trap == Step::EnterMainScreen) {
      TwoBeeps(app);
      StatusMessage(app, kNotLoggedText, 1);
      WaitAnyKey(app);
    }
    throw;
  }

  app.kit.PutText(25, 23, "\xB3 Saving your log. ", kWindowAttr);
  app.kit.WindowColor(kWindowAttr);
  app.kit.PlaceCursor(1, 1);
  app.kit.HideCursor();
}

Step FinishCall(App& app) {
  app.CloseAllFiles();
  TakeNotes(app, "@Type any notes.  Press F1 to save/end call.  Call's length was: " +
                     app.call.lengthText);
  AppendCallRecord(app);

  PhoneList& list = app.list;
  const int dialled = app.dial.dialledEntry;
  const bool fromList = dialled >= 1 && dialled <= list.count();
  ListChange change;
  if (fromList) change = {ListChange::Kind::CountCall, dialled, {}};
  if (!SaveListChange(app, change)) return ListChangedMessage(app);

  // Only a call dialled from the list works through the tags: a manual or
  // incoming call leaves them for the user.
  if (!fromList) return Step::Restart;
  const int position = app.dial.taggedDialPos;
  if (position >= 1 && static_cast<std::size_t>(position) <= list.tags.size()) {
    list.tags[static_cast<std::size_t>(position - 1)] = ' ';
  }
  if (AnyTagLeft(list)) return Step::DialFromList;
  // The run of tagged entries is over.
  app.dial.taggedDialPos = 0;
  return Step::Restart;
}

}  // namespace tavlik
