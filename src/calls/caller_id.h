#pragma once
// Caller ID from a voice modem: its lines split and read, the caller found in
// the list, and the state of the call that rings. Pure: bytes, texts and
// clock values go in, so all of it is tested without a port or a screen.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlik::callerid {

using TimePoint = std::chrono::steady_clock::time_point;

// A line longer than this is no caller-ID line: the splitter marks it
// overlong instead of keeping it.
inline constexpr std::size_t kLineLimit = 160;
// The incoming-call line stays this long after the last ring.
inline constexpr auto kShowFor = std::chrono::seconds(10);
// "Begin call timer" this soon after the last ring times that call.
inline constexpr auto kTimerWindow = std::chrono::seconds(60);

// Splits the modem's bytes into lines at CR and LF. Keeps at most kLineLimit
// bytes of a line in progress: a longer one is given at once as overlong
// (its first kLineLimit bytes) and the rest of it up to its end is dropped,
// so a flood without line ends grows nothing.
class LineSplitter {
 public:
  struct Line {
    std::string text;
    bool overlong = false;
  };
  // The complete lines in bytes (empty lines dropped).
  std::vector<Line> Feed(std::string_view bytes);

 private:
  std::string partial_;
  bool overlong_ = false;
};

struct ModemLine {
  enum class Kind {
    Ring,
    Ok,
    Error,
    Date,    // DATE=
    Time,    // TIME=
    Name,    // NAME=
    Number,  // NMBR=
    Called,  // NDID=, the number that was dialled
    Other,   // an echo, another result or field: ignored
    Garbage  // control bytes, or overlong
  };
  Kind kind = Kind::Other;
  std::string value;  // the field's text after "=", blanks trimmed
};

ModemLine ParseLine(const LineSplitter::Line& line);

// The digits of a number, nothing else.
std::string Digits(std::string_view number);
// The 1-based index of the number in numbers that is the caller's: the same
// digits, or else (both with at least seven digits) the same last seven;
// the first such in list order. 0 when none (or the caller has no digits).
int MatchNumber(const std::vector<std::string>& numbers, std::string_view caller);

// What the modem told of one call.
struct Caller {
  std::string name;        // NAME=
  std::string number;      // NMBR=, as the modem gave it
  std::string called;      // NDID=
  std::string date, time;  // when it first rang: "mm-dd-yyyy", "hh:mm:ss"
};

// Whether the caller's number came, or was withheld ("P", PRIVATE,
// ANONYMOUS) or could not be had ("O", UNAVAILABLE, OUT OF AREA). The
// number field decides; without one, a marker in the name field.
enum class NumberKind { Given, Withheld, Unavailable, None };
NumberKind KindOfNumber(const Caller& caller);
// The caller's name (NAME=), "" when it only marks the number withheld or
// not to be had; the caller's number, "" when it came as no number.
std::string NameOf(const Caller& caller);
std::string NumberOf(const Caller& caller);

// The call that rings, from the lines as they come. Fields sent before the
// first ring (as with most modems) or between rings (as in North America)
// both belong to the call.
class CallState {
 public:
  enum class Event { None, NewCall, Ring };
  // A line at time now: NewCall on the first ring of a call (one beep),
  // Ring on a later ring of the same call.
  Event OnLine(const ModemLine& line, TimePoint now);

  // True while the incoming-call line is to be shown (10 s after a ring).
  bool Showing(TimePoint now) const;
  // The time left until the line goes, when it is shown.
  std::optional<std::chrono::milliseconds> ShowLeft(TimePoint now) const;
  // The call that rang within the last 60 s, if any.
  std::optional<Caller> Recent(TimePoint now) const;
  const Caller& current() const { return call_; }
  // The recent call has been taken (timed): it is not offered again.
  void Forget();
  // Dates the call that has just begun to ring (after NewCall).
  void Stamp(std::string date, std::string time);
  // The calls that rang and were not taken: the one whose 60 s have passed
  // without Forget (or, when the program ends, the one that still may be
  // taken), and any that a later call followed. Each is given once.
  std::vector<Caller> TakeMissed(TimePoint now, bool ending);
  // The time left until the call that rang is missed, when one may be.
  std::optional<std::chrono::milliseconds> MissedLeft(TimePoint now) const;

 private:
  void TakeField(const ModemLine& line, TimePoint now);

  Caller call_;                 // the call that rings, or rang last
  std::vector<Caller> missed_;  // followed by another call before it was taken
  Caller fields_;               // fields not yet given to a call
  std::optional<TimePoint> fieldsAt_;
  std::optional<TimePoint> lastRing_;
};

// Row 25 shows this much text after its first blank.
inline constexpr std::size_t kRowText = 79;

// "Incoming call: " + who + "  " + the number as the modem gave it (the help
// line puts its blank before it), in at most width characters: a long who
// is cut so that the number stays. who is entryName when not empty, else
// NAME=, else NMBR=, else "unknown caller". A withheld or unavailable
// number is said so: "Incoming call: withheld number".
std::string IncomingText(const Caller& caller, std::string_view entryName,
                         std::size_t width = kRowText);
// The name an incoming call is logged with: the entry's name, else NAME=
// and the number ("withheld number" when so); empty when nothing is known.
std::string LogNameFor(const Caller& caller, std::string_view entryName);

}  // namespace tavlik::callerid
