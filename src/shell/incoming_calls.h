#pragma once
// Calls that come in, watched on the main list over the Line, whatever
// kind it is (the modem's caller ID, the SIP account): the call that rings
// is shown on row 25, a new one with one beep, and the line's trouble is
// said there once. A line that answers calls answers the one shown at
// ENTER (see StartIncomingCall); a call that rang and was not talked is
// logged as missed.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "calls/caller_id.h"
#include "lines/line.h"
#include "textwin/kit.h"

namespace tavlik {

struct App;
struct CallPeer;

// Where the notice of a call that rings stands on row 25: over the whole
// row (a screen's key help, a pick list's info), or beside the message at
// its start when row 25 is the status row with the clock (the call timer,
// a dial's waits), from the column after the timer.
enum class RingPlace { Row, BesideStatus };
inline constexpr int kBesideStatusColumn = 23;

// The call that rings, told on row 25 of every screen: the kit's watch, so
// that every wait of every screen follows the line (a new call beeps once,
// the line's trouble is kept for the main list to say, a call that gave up
// is logged as missed) and, while a call rings, its caller stands over row
// 25 of the picture shown; the screen's own row shows again once it stops.
// On the main list its own watch (IncomingCallWatch) follows the line
// instead, and this shows the call only on a line that answers calls: it
// stays while the bar moves, and it is the call ENTER answers and ESC
// declines. Made only on a line that hears calls.
class RingNotice final : public textwin::KitWatch {
 public:
  explicit RingNotice(App& app) : app_(app) {}

  int Fd() override;
  int TimeoutMs() override;
  void Wake(bool fdReady) override;
  std::optional<textwin::RowOverlay> Overlay() override;

  // The call row 25 showed when the picture was last shown; none.
  const std::optional<RingingCall>& Shown() const { return shown_; }

 private:
  friend class RingNoticeAt;
  bool Follows() const;

  App& app_;
  RingPlace place_ = RingPlace::Row;
  bool mainList_ = false;
  std::optional<RingingCall> shown_;
  std::string key_;   // what the text was made of: the call, its caller, the place
  std::string text_;  // the overlay's text
};

// For as long as it lives, the notice of a call that rings stands at place;
// mainList: the main list's own watch follows the line. Nothing on a line
// that hears no calls.
class RingNoticeAt {
 public:
  RingNoticeAt(App& app, RingPlace place, bool mainList = false);
  ~RingNoticeAt();
  RingNoticeAt(const RingNoticeAt&) = delete;
  RingNoticeAt& operator=(const RingNoticeAt&) = delete;

 private:
  RingNotice* notice_;
  RingPlace place_ = RingPlace::Row;
  bool mainList_ = false;
};

class IncomingCallWatch final : public textwin::PickWatch {
 public:
  explicit IncomingCallWatch(App& app) : app_(app) {}

  int Fd() override;
  int TimeoutMs() override;
  textwin::PickNotice Wake(bool fdReady) override;

 private:
  App& app_;
  std::string shownId_;       // the call row 25 shows; empty: none
  std::string shownProblem_;  // the problem last shown, while it may still show
};

// Reads what the line has told since it was last watched (while a menu
// was open, say): its trouble waits to be said on the main list, and calls
// that ended unanswered are logged. Nothing on a line that hears no calls.
void CatchUpCalls(App& app);

// The call row 25 shows on a line that answers calls, what came meanwhile
// read first (see CatchUpCalls): the one ENTER answers and ESC declines,
// whether or not it still rings; none when row 25 shows none, or on a line
// that does not answer calls.
std::optional<RingingCall> ShownCall(App& app);
// True when a call rings on a line that answers calls (what came meanwhile
// read first).
bool CallRings(App& app);
// Said when the call row 25 showed rings no more at ENTER.
inline constexpr std::string_view kCallerGaveUp = "The caller hung up before the answer.";

// Declines the call: the caller is refused and the call logged as
// declined; nothing when it rings no more (it is missed then).
void DeclineCall(App& app, const RingingCall& call);

// "Incoming call: " and who calls, for row 25 (see callerid::IncomingText).
std::string IncomingCallText(const App& app, const callerid::Caller& caller,
                             std::size_t width = callerid::kRowText);
// The name of the list's entry whose number is the caller's; "" when none.
std::string CallerEntryName(const App& app, const callerid::Caller& caller);
// Whom a call of that caller is with, as the calls record keeps it.
CallPeer CallPeerOf(const App& app, const callerid::Caller& caller);
// The name a call of that caller is logged with (see callerid::LogNameFor).
std::string CallerLogName(const App& app, const callerid::Caller& caller);

// The name "Begin call timer" logs a call with that rang lately (the
// entry's name, else the caller's name and number); empty when none. The
// call is not offered again; peer, when given, is set to its caller's.
std::string RecentCallerLogName(App& app, CallPeer* peer = nullptr);

// Appends a record of each call that rang and was not taken to the list's
// log (length OO:OO:OO, the note "Missed call"); ending: the program ends,
// so a call that might still be timed (or still rings) is missed too.
// False when a record could not be appended.
bool LogMissedCalls(App& app, bool ending);
// Appends the record of a call declined here (length OO:OO:OO, the note
// "Declined call"); false when it could not be appended.
bool LogDeclinedCall(App& app, const callerid::Caller& caller);
// The missed calls of a line that hears calls during a dial or a call,
// logged meanwhile; a record that could not be appended is said on the
// main list.
void LogMissedNow(App& app);

}  // namespace tavlik
