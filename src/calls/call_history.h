#pragma once
// The calls record beside a list's log (LIST.calls): one line for every
// call, dialled or come in, for the recent-calls window, --export-log and
// the user's own tools. Tab-separated UTF-8 text, each line ended by LF
// (CR LF is read too), the first line naming the columns:
//
//   direction<TAB>number<TAB>name<TAB>start<TAB>seconds<TAB>outcome
//
// direction "out" or "in"; number and name as the list holds them (its code
// page written as UTF-8, where a control code is its picture, so a field
// never holds a tab or a line end); start the local time the call began in
// ISO 8601 with its offset ("2027-01-03T14:05:07+01:00"); seconds the
// talk's length; outcome one word of the outcome table. The columns are
// found by their names, so a reader takes a file with more of them. Pure:
// lines in, values out.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "calls/dial_result.h"

namespace tavlik::history {

enum class Direction { Out, In };

enum class Outcome {
  Talked,       // timed: the far end answered, or the user took the call
  Busy,         // a dial's try: busy (a far end that turned the call away too)
  NoAnswer,     // a dial's try: rang out
  NoDialTone,   // a dial's try: the line could not call out
  NotFound,     // a dial's try: no such number
  LineRefused,  // a dial's try: the account or the sound device refused
  NoVoice,      // a dial's try: a modem or a fax answered
  GivenUp,      // a dial the user gave up before it was answered
  Missed,       // it rang here and was not taken
  Declined,     // it rang here and the user turned it away
};

struct Call {
  Direction direction = Direction::Out;
  Outcome outcome = Outcome::Talked;
  std::string number;  // the list's code page
  std::string name;    // the list's code page
  std::string start;   // ISO 8601 with the offset
  long seconds = 0;
};

// The header line and a call's line, each with its LF.
std::string HeaderLine();
std::string CallLine(const Call& call);

// The outcome's word in the file ("no-answer"), and how a window short of
// room says it ("no answer"; "" for a call talked, missed or declined,
// whose length or direction tells it).
std::string_view OutcomeWord(Outcome outcome);
std::string_view OutcomeShort(Outcome outcome);
// "dialled", "answered", "missed" or "declined".
std::string_view ShownDirection(const Call& call);

// The outcome of a try of a dial that has ended before an answer (the
// result of a line); none for a result that is no such end.
std::optional<Outcome> OutcomeOfTry(const DialResult& result);

// Reads a record line by line, from its first line. A line that is not
// what the header makes a call (a field missing, a word not known, a start
// that is no time) is passed over, and so is every line of a file whose
// first line is not the header.
class CallReader {
 public:
  // Longer lines are no record's; a reader keeps this much of a line.
  static constexpr std::size_t kMostLineBytes = 2048;
  // The next line, without its line end; the call it holds.
  std::optional<Call> Take(std::string_view line);

 private:
  bool first_ = true;
  bool ours_ = false;
  std::size_t columns_[6] = {};  // where each field of a call stands
  std::size_t fields_ = 0;       // how many fields a line needs
};

// A local time of day and date, as the log's records and a start hold it.
struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool operator==(const LocalTime&) const = default;
};

// The start of a call whose clock read dateText ("mm-dd-yyyy") and timeText
// ("hh:mm:ss"), with the offset the local time zone had then; "" when the
// texts are no date and time.
std::string IsoStart(std::string_view dateText, std::string_view timeText);
// The local date and time an ISO start holds; none when it holds none.
std::optional<LocalTime> LocalStart(std::string_view iso);

}  // namespace tavlik::history
