#pragma once
// Appending to the list's call log.
#include <string_view>

namespace tavlik {

struct App;

// Appends a record (LogRecord's lines) to the list's log, starting a log
// that is not there with its header. The recovery actions in force are a
// call's end's: the files problem box while the log is started, the main
// screen while the record is appended.
void AppendToCallLog(App& app, std::string_view record);

// Appends the call in app.call for app.dial.target.logName to the list's log
// (creating it with its header), showing "│ Saving your log. " first.
void AppendCallRecord(App& app);

}  // namespace tavlik
