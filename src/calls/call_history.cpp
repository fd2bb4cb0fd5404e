/*
 * Writes calls as tab-separated record lines and rebuilds calls from such lines; both directions
 * share kColumns for the field names and kOutcomes for the outcome words. IsoStart makes a start
 * text from a clock's date and time, CallLine copies the call's start into the line, and
 * LocalStart decides on reading whether it is a time. CallReader must get the header first, since
 * the places it learns there locate the fields of each later line.
 */
#include "calls/call_history.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <utility>
#include <vector>

#include "base/cp437.h"
#include "base/list_text.h"

namespace tavlik::history {
namespace {

struct OutcomeRow {
  Outcome outcome;
  std::string_view word;
  std::string_view shortly;
};

// In the order of the enumeration.
constexpr std::array<OutcomeRow, 10> kOutcomes = {{
    {Outcome::Talked, "talked", ""},
    {Outcome::Busy, "busy", "busy"},
    {Outcome::NoAnswer, "no-answer", "no answer"},
    {Outcome::NoDialTone, "no-dial-tone", "no tone"},
    {Outcome::NotFound, "not-found", "not found"},
    {Outcome::LineRefused, "line-refused", "refused"},
    {Outcome::NoVoice, "no-voice", "no voice"},
    {Outcome::GivenUp, "given-up", "hung up"},
    {Outcome::Missed, "missed", ""},
    {Outcome::Declined, "declined", ""},
}};

// OutcomeWord and OutcomeShort index kOutcomes by the enumerator's value, so row i must hold
// enumerator i. Only the rows present are checked: an enumerator added at the end without a row
// passes here, and its lookup would run past the array.
constexpr bool InEnumOrder() {
  for (std::size_t i = 0; i < kOutcomes.size(); ++i) {
    if (static_cast<std::size_t>(kOutcomes[i].outcome) != i) return false;
  }
  return true;
}
static_assert(InEnumOrder(), "kOutcomes must follow the enumeration");

// The columns of a call, in the order the header names them.
constexpr std::array<std::string_view, 6> kColumns = {"direction", "number",  "name",
                                                      "start",     "seconds", "outcome"};
// The values index both kColumns and CallReader's columns_, so a new column needs its place in all
// three.
enum Column : std::size_t { kDirection, kNumber, kName, kStart, kSeconds, kOutcome };

// The count is the number of tabs plus one: an empty line gives one empty field, a trailing tab an
// empty last one. The views point into the text of line and are valid only as long as it is.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

// The digits of text from pos, exactly count of them; -1 when not.
int DigitsAt(std::string_view text, std::size_t pos, std::size_t count) {
  // Checked before any character is read, so IsoStart and LocalStart may call this before they
  // test the size of their texts.
  if (pos + count > text.size()) return -1;
  int value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// A -1 from DigitsAt fails here too, as no lower bound is below 0. Each field is checked on its
// own, so day 31 passes in any month; second 60 admits a leap second.
bool InRange(const LocalTime& t) {
  return t.year >= 0 && t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 &&
         t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 &&
         t.second >= 0 && t.second <= 60;
}

bool SeparatorsAt(std::string_view text, std::initializer_list<std::size_t> positions,
                  char separator) {
  return std::ranges::all_of(positions, [&](std::size_t pos) {
    return pos < text.size() && text[pos] == separator;
  });
}

// At most nine digits, so the largest value, 999999999, fits even a 32-bit long. A sign or a blank
// makes the text no number.
std::optional<long> Seconds(std::string_view text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::optional<Outcome> OutcomeNamed(std::string_view word) {
  for (const OutcomeRow& row : kOutcomes) {
    if (row.word == word) return row.outcome;
  }
  return std::nullopt;
}

}  // namespace

std::string HeaderLine() {
  std::string line;
  for (const std::string_view column : kColumns) {
    if (!line.empty()) line += '\t';
    line += column;
  }
  return line + "\n";
}

// A negative length is written as 0, since Seconds takes digits only and the reader would pass the
// whole line over. An empty start is written as it is, and Take then rejects the line.
std::string CallLine(const Call& call) {
  return std::string(call.direction == Direction::In ? "in" : "out") + "\t" +
         Cp437ToUtf8(call.number) + "\t" + Cp437ToUtf8(call.name) + "\t" + call.start +
         "\t" + std::to_string(call.seconds < 0 ? 0 : call.seconds) + "\t" +
         std::string(OutcomeWord(call.outcome)) + "\n";
}

std::string_view OutcomeWord(Outcome outcome) {
  return kOutcomes[static_cast<std::size_t>(outcome)].word;
}

std::string_view OutcomeShort(Outcome outcome) {
  return kOutcomes[static_cast<std::size_t>(outcome)].shortly;
}

std::string_view ShownDirection(const Call& call) {
  if (call.direction == Direction::Out) return "dialled";
  switch (call.outcome) {
    case Outcome::Talked:
      return "answered";
    case Outcome::Declined:
      return "declined";
    default:
      return "missed";
  }
}

std::optional<Outcome> OutcomeOfTry(const DialResult& result) {
  switch (result.outcome) {
    case DialOutcome::Redial:
      // The messages every line gives a failed try ("Busy!", "No answer.",
      // "No dial tone." and its reason).
      if (result.message.starts_with("Busy")) return Outcome::Busy;
      if (result.message.starts_with("No answer")) return Outcome::NoAnswer;
      // Any other redial message ends here, so a line's own reason for a failed try is recorded as
      // no dial tone too.
      return Outcome::NoDialTone;
    case DialOutcome::Failed:
      return Outcome::NotFound;
    case DialOutcome::LineRefused:
      return Outcome::LineRefused;
    case DialOutcome::Abandon:
      return Outcome::NoVoice;
    case DialOutcome::Connected:
    case DialOutcome::Ringing:
      break;
  }
  return std::nullopt;
}

std::optional<Call> CallReader::Take(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::vector<std::string_view> fields = Fields(line);
  if (std::exchange(first_, false)) {
    // The header: where each column stands; every one must be there.
    ours_ = true;
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
      std::size_t at = 0;
      while (at < fields.size() && fields[at] != kColumns[c]) ++at;
      ours_ = ours_ && at < fields.size();
      columns_[c] = at;
      // One more than the rightmost place in use. With a header of "id" and then the six columns,
      // the places are 1 to 6 and a line needs 7 fields; columns after the last one used may be
      // missing from a line.
      fields_ = std::max(fields_, at + 1);
    }
    return std::nullopt;
  }
  // The count is tested before field() is used, since that indexes fields without a check.
  if (!ours_ || fields.size() < fields_) return std::nullopt;
  const auto field = [&](Column c) { return fields[columns_[c]]; };
  const std::string_view direction = field(kDirection);
  const std::optional<Outcome> outcome = OutcomeNamed(field(kOutcome));
  const std::optional<long> seconds = Seconds(field(kSeconds));
  if ((direction != "out" && direction != "in") || !outcome || !seconds ||
      !LocalStart(field(kStart))) {
    return std::nullopt;
  }
  Call call;
  call.direction = direction == "in" ? Direction::In : Direction::Out;
  call.outcome = *outcome;
  call.number = ToListText(field(kNumber));
  call.name = ToListText(field(kName));
  call.start = std::string(field(kStart));
  call.seconds = *seconds;
  return call;
}

std::string IsoStart(std::string_view dateText, std::string_view timeText) {
  LocalTime t{DigitsAt(dateText, 6, 4), DigitsAt(dateText, 0, 2),
              DigitsAt(dateText, 3, 2), DigitsAt(timeText, 0, 2),
              DigitsAt(timeText, 3, 2), DigitsAt(timeText, 6, 2)};
  if (dateText.size() != 10 || timeText.size() != 8 ||
      !SeparatorsAt(dateText, {2, 5}, '-') || !SeparatorsAt(timeText, {2, 5}, ':') ||
      !InRange(t)) {
    return "";
  }
  // mktime and localtime_r serve only to find the offset; the text below prints the clock's own
  // fields from t.
  std::tm local{};
  local.tm_year = t.year - 1900;
  local.tm_mon = t.month - 1;
  local.tm_mday = t.day;
  local.tm_hour = t.hour;
  local.tm_min = t.minute;
  local.tm_sec = t.second;
  local.tm_isdst = -1;  // the zone's rules say whether summer time held
  const std::time_t when = std::mktime(&local);
  std::tm zoned{};
  if (when == static_cast<std::time_t>(-1) || localtime_r(&when, &zoned) == nullptr)
    return "";
  // tm_gmtoff is in seconds east of UTC. The sign is split off so that the divisions work on a
  // positive size: -12600 gives -210 minutes, then 3 hours and 30 minutes, written "-03:30".
  const long offset = zoned.tm_gmtoff / 60;
  const long size = offset < 0 ? -offset : offset;
  // A zone's offset is below a day.
  const int hours = static_cast<int>(size / 60 % 24);
  const int minutes = static_cast<int>(size % 60);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d",
                t.year % 10000, t.month, t.day, t.hour, t.minute, t.second,
                offset < 0 ? '-' : '+', hours, minutes);
  return text;
}

std::optional<LocalTime> LocalStart(std::string_view iso) {
  const LocalTime t{DigitsAt(iso, 0, 4),  DigitsAt(iso, 5, 2),  DigitsAt(iso, 8, 2),
                    DigitsAt(iso, 11, 2), DigitsAt(iso, 14, 2), DigitsAt(iso, 17, 2)};
  if (iso.size() < 20 || !SeparatorsAt(iso, {4, 7}, '-') || iso[10] != 'T' ||
      !SeparatorsAt(iso, {13, 16}, ':') || !InRange(t)) {
    return std::nullopt;
  }
  // The offset is checked for its shape and then dropped: "2027-01-03T14:05:07+01:00" returns
  // 14:05:07, not the time in UTC.
  const std::string_view offset = iso.substr(19);
  const bool zoned =
      offset == "Z" ||
      (offset.size() == 6 && (offset[0] == '+' || offset[0] == '-') &&
       DigitsAt(offset, 1, 2) >= 0 && offset[3] == ':' && DigitsAt(offset, 4, 2) >= 0);
  if (!zoned) return std::nullopt;
  return t;
}

}  // namespace tavlik::history
