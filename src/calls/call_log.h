#pragma once
// The call log: listName + ".log", two header lines written once, then a
// record line per call and its note lines. CP437, CR LF.
#include <array>
#include <string>
#include <string_view>

namespace tavlik {

inline constexpr int kNoteLines = 21;
using CallNotes = std::array<std::string, kNoteLines>;

std::string LogHeader();  // both header lines with their CR LF
// The record line and its note lines, each with CR LF.
std::string LogRecord(std::string_view logName, std::string_view startDate,
                      std::string_view startTime, std::string_view lengthText,
                      const CallNotes& notes);

struct App;
// Appends the call in app.call for app.dial.target.logName to the list's log
// (creating it with its header), then shows "│ Saving your log. ".
void AppendCallRecord(App& app);

}  // namespace tavlik
