#pragma once
// Appending to the list's call log.
#include <string>
#include <string_view>

namespace tavlik {

struct App;

// Appends bytes to file, flushed (a failed append is cut back), starting a
// file that is not there whole with header (it takes the list's owner and
// group). The recovery actions in force: the files problem box while the
// file is started, the main screen while the bytes are appended.
void AppendStartingWith(App& app, const std::string& file, std::string_view header,
                        std::string_view bytes);

// Appends a record (LogRecord's lines) to the list's log, starting a log
// that is not there with its header. The recovery actions in force are a
// call's end's: the files problem box while the log is started, the main
// screen while the record is appended.
void AppendToCallLog(App& app, std::string_view record);

// Appends the call in app.call for app.dial.target.logName to the list's log
// (creating it with its header), showing "│ Saving your log. " first.
void AppendCallRecord(App& app);

}  // namespace tavlik
