#include "calls/caller_id.h"

#include <algorithm>

#include "base/text_rules.h"
#include "calls/call_log.h"

namespace tavlik::callerid {
namespace {

// 8-bit bytes are text (a name in Latin-1 or the code page); control bytes
// are not.
bool Readable(unsigned char c) { return c >= 0x20 && c != 0x7f; }

// A field value that marks a number (or name) withheld, or not to be had.
NumberKind MarkerKind(std::string_view value) {
  const std::string word = InCapitals(TrimBlanks(value));
  if (word == "P" || word == "PRIVATE" || word == "ANONYMOUS")
    return NumberKind::Withheld;
  if (word == "O" || word == "UNAVAILABLE" || word == "OUT OF AREA")
    return NumberKind::Unavailable;
  // An empty value ends here too, so KindOfNumber has to test for emptiness itself.
  return NumberKind::Given;
}

// The number as the screen and the log say it.
std::string NumberText(const Caller& caller) {
  switch (KindOfNumber(caller)) {
    case NumberKind::Withheld:
      return "withheld number";
    case NumberKind::Unavailable:
      return "number unavailable";
    case NumberKind::Given:
      return caller.number;
    case NumberKind::None:
      break;
  }
  return "";
}

// NAME= unless it only marks the caller withheld.
std::string RealName(const Caller& caller) {
  return MarkerKind(caller.name) == NumberKind::Given ? caller.name : "";
}

// At most this many missed calls wait to be logged; a flood of calls keeps
// no more.
constexpr std::size_t kMissedKept = 8;

std::string Trimmed(std::string_view text) { return std::string(TrimBlanks(text)); }

// iaxmodem marks a field it has no value for as "<NONE>".
std::string FieldValue(std::string_view text) {
  std::string value = Trimmed(text);
  return value == "<NONE>" ? "" : value;
}

bool Within(const std::optional<TimePoint>& at, TimePoint now,
            std::chrono::steady_clock::duration span) {
  // The span's end is excluded: exactly 10 s after a ring is no longer within 10 s. An unset time,
  // or one later than now, is never within.
  return at && now >= *at && now - *at < span;
}

}  // namespace

std::vector<LineSplitter::Line> LineSplitter::Feed(std::string_view bytes) {
  std::vector<Line> lines;
  for (const char c : bytes) {
    if (c == '\r' || c == '\n') {
      // The LF of a CR LF pair finds partial_ empty and adds no line. A line without its end stays
      // in partial_ for the next Feed, so one line may arrive over several reads.
      if (!partial_.empty() && !overlong_) lines.push_back(Line{partial_, false});
      partial_.clear();
      overlong_ = false;
    } else if (overlong_) {
      // The rest of a line already given as overlong.
    } else if (partial_.size() < kLineLimit) {
      // A line of exactly 160 bytes is still whole; the 161st byte makes it overlong and is itself
      // dropped.
      partial_.push_back(c);
    } else {
      // Given at once, so a flood without line ends is seen as it comes.
      lines.push_back(Line{partial_, true});
      partial_.clear();
      overlong_ = true;
    }
  }
  return lines;
}

ModemLine ParseLine(const LineSplitter::Line& line) {
  using Kind = ModemLine::Kind;
  const std::string_view text = line.text;
  // One control byte, a tab included, spoils the whole line, and its text is not passed on.
  if (line.overlong || !std::all_of(text.begin(), text.end(), [](char c) {
        return Readable(static_cast<unsigned char>(c));
      })) {
    return ModemLine{Kind::Garbage, ""};
  }
  const std::string word = Trimmed(text);
  if (word == "RING") return ModemLine{Kind::Ring, ""};
  if (word == "OK") return ModemLine{Kind::Ok, ""};
  if (word == "ERROR") return ModemLine{Kind::Error, ""};
  struct Field {
    std::string_view key;
    Kind kind;
  };
  static constexpr Field kFields[] = {{"DATE", Kind::Date},
                                      {"TIME", Kind::Time},
                                      {"NAME", Kind::Name},
                                      {"NMBR", Kind::Number},
                                      {"NDID", Kind::Called}};
  // Split at the first "=" only, so a later one stays in the value; blanks around the key do not
  // matter.
  const std::size_t eq = word.find('=');
  if (eq != std::string::npos) {
    const std::string key = Trimmed(std::string_view(word).substr(0, eq));
    for (const Field& field : kFields) {
      if (key == field.key) {
        return ModemLine{field.kind, FieldValue(std::string_view(word).substr(eq + 1))};
      }
    }
  }
  return ModemLine{Kind::Other, ""};
}

std::string Digits(std::string_view number) {
  std::string digits;
  for (const char c : number) {
    if (c >= '0' && c <= '9') digits.push_back(c);
  }
  return digits;
}

int MatchNumber(const std::vector<std::string>& numbers, std::string_view caller) {
  constexpr std::size_t kTail = 7;
  const std::string wanted = Digits(caller);
  // Without this, a caller with no digits would equal a list entry that has none.
  if (wanted.empty()) return 0;
  int tailMatch = 0;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const std::string digits = Digits(numbers[i]);
    if (digits == wanted) return static_cast<int>(i + 1);
    // A tail match is only remembered, as an exact one further down wins: for 15551234567, the
    // list "123-4567", "1 555 123 4567" gives 2, not 1.
    if (tailMatch == 0 && digits.size() >= kTail && wanted.size() >= kTail &&
        digits.compare(digits.size() - kTail, kTail, wanted, wanted.size() - kTail,
                       kTail) == 0) {
      tailMatch = static_cast<int>(i + 1);
    }
  }
  return tailMatch;
}

void CallState::TakeField(const ModemLine& line, TimePoint now) {
  // Between the rings of a call its fields are the call's own; before the
  // first ring they wait for it, but only as long as a ring may take.
  const bool ringing = Within(lastRing_, now, kShowFor);
  // Fields that waited too long belong to a call that never rang, and must not mix with the new
  // one's.
  if (!ringing && !Within(fieldsAt_, now, kShowFor)) fields_ = Caller{};
  Caller& target = ringing ? call_ : fields_;
  if (line.kind == ModemLine::Kind::Name) target.name = line.value;
  if (line.kind == ModemLine::Kind::Number) target.number = line.value;
  if (line.kind == ModemLine::Kind::Called) target.called = line.value;
  // Every field renews the wait, including a date or time, whose value is not stored.
  if (!ringing) fieldsAt_ = now;
}

CallState::Event CallState::OnLine(const ModemLine& line, TimePoint now) {
  using Kind = ModemLine::Kind;
  switch (line.kind) {
    case Kind::Date:
    case Kind::Time:
    case Kind::Name:
    case Kind::Number:
    case Kind::Called:
      TakeField(line, now);
      return Event::None;
    case Kind::Ring:
      break;
    default:
      return Event::None;
  }
  // Measured from the latest ring, not the first, so a call goes on as long as its rings come less
  // than 10 s apart.
  const bool sameCall = Within(lastRing_, now, kShowFor);
  if (sameCall) {
    lastRing_ = now;
    return Event::Ring;
  }
  // A call not taken that a new one follows is missed.
  if (lastRing_ && missed_.size() < kMissedKept) missed_.push_back(call_);
  // The earlier call had to be saved before this, since call_ is overwritten next. With eight
  // already waiting, it is dropped.
  lastRing_ = now;
  call_ = Within(fieldsAt_, now, kShowFor) ? fields_ : Caller{};
  fields_ = Caller{};
  // Cleared so that these fields cannot be given to a second call.
  fieldsAt_.reset();
  return Event::NewCall;
}

bool CallState::Showing(TimePoint now) const { return Within(lastRing_, now, kShowFor); }

std::optional<std::chrono::milliseconds> CallState::ShowLeft(TimePoint now) const {
  if (!Showing(now)) return std::nullopt;
  // Rounded up, so that a wait of this length does not end while the line is still showing.
  return std::chrono::ceil<std::chrono::milliseconds>(*lastRing_ + kShowFor - now);
}

std::optional<Caller> CallState::Recent(TimePoint now) const {
  // The extra millisecond lets a call exactly 60 s old still count, because Within leaves out the
  // end of its span.
  if (!Within(lastRing_, now, kTimerWindow + std::chrono::milliseconds(1))) {
    return std::nullopt;
  }
  return call_;
}

void CallState::Forget() {
  // With no last ring, Showing is false at once and the next ring starts a new call.
  lastRing_.reset();
  call_ = Caller{};
}

void CallState::Stamp(std::string date, std::string time) {
  // Must follow NewCall, which replaces call_ whole; fields arriving between later rings leave the
  // date and time alone.
  call_.date = std::move(date);
  call_.time = std::move(time);
}

std::vector<Caller> CallState::TakeMissed(TimePoint now, bool ending) {
  std::vector<Caller> missed = std::move(missed_);
  missed_.clear();
  // Calls overtaken by others come first and the latest last. Forget then keeps this one from
  // being given again.
  if (lastRing_ && (ending || !Recent(now))) {
    missed.push_back(call_);
    Forget();
  }
  return missed;
}

std::optional<std::chrono::milliseconds> CallState::MissedLeft(TimePoint now) const {
  // Zero means that TakeMissed has something to give now.
  if (!missed_.empty()) return std::chrono::milliseconds(0);
  if (!lastRing_) return std::nullopt;
  // The same limit as in Recent, so when this reaches zero TakeMissed finds the call no longer
  // recent and takes it.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(
      *lastRing_ + kTimerWindow + std::chrono::milliseconds(1) - now);
  return std::max(left, std::chrono::milliseconds(0));
}

NumberKind KindOfNumber(const Caller& caller) {
  if (!caller.number.empty()) return MarkerKind(caller.number);
  const NumberKind byName = MarkerKind(caller.name);
  // A real name without a number says nothing about the number, so the result is None.
  return caller.name.empty() || byName == NumberKind::Given ? NumberKind::None : byName;
}

std::string NameOf(const Caller& caller) { return RealName(caller); }

std::string NumberOf(const Caller& caller) {
  return KindOfNumber(caller) == NumberKind::Given ? caller.number : "";
}

namespace {

constexpr std::string_view kIncoming = "Incoming call: ";

// who, two blanks and the number in at most width characters: a long name
// (a caller's display name may be any length) is cut, so that the number,
// by which the call can be returned, stays.
std::string WhoAndNumber(std::string_view who, std::string_view number,
                         std::size_t width) {
  if (number.empty()) return std::string(who);
  const std::size_t room = width > number.size() + 2 ? width - number.size() - 2 : 0;
  if (who.size() > room) who = TrimTrailingBlanks(who.substr(0, room));
  return std::string(who) + "  " + std::string(number);
}

}  // namespace

std::string IncomingText(const Caller& caller, std::string_view entryName,
                         std::size_t width) {
  const std::string number = NumberText(caller);
  std::string who(entryName);
  if (who.empty()) who = RealName(caller);
  const NumberKind kind = KindOfNumber(caller);
  const bool notGiven = kind == NumberKind::Withheld || kind == NumberKind::Unavailable;
  if (who.empty() && notGiven) return "Incoming call: " + number;
  if (who.empty()) who = caller.number;
  if (who.empty()) who = "unknown caller";
  const std::size_t room = width > kIncoming.size() ? width - kIncoming.size() : 0;
  std::string text = std::string(kIncoming) + WhoAndNumber(who, number, room);
  text.resize(std::min(text.size(), width));
  return text;
}

std::string LogNameFor(const Caller& caller, std::string_view entryName) {
  if (!entryName.empty()) return std::string(entryName);
  const std::string name = RealName(caller);
  const std::string number = NumberText(caller);
  if (name.empty() || number.empty()) return name.empty() ? number : name;
  return WhoAndNumber(name, number, kLogNameWidth);
}

}  // namespace tavlik::callerid
