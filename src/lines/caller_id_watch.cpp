/*
 * Listens on the modem's port for incoming calls and turns its lines into news. Start opens the
 * port and sends the command; Take then reads the bytes, splits them and passes each line to
 * TakeLine, which feeds the call state that WakeIn, Ringing and TakeRecent ask. Trouble in any of
 * the first three goes through TurnOff; off_ then stays set, so neither Start nor Take uses the
 * port again.
 */
#include "lines/caller_id_watch.h"

#include <algorithm>
#include <utility>

#include "base/failure.h"

namespace tavlik {
namespace {

using callerid::ModemLine;

// This many unreadable lines in a row are a flood, not a stray line.
constexpr int kUnreadableFlood = 5;

}  // namespace

void CallerIdWatch::Start(SerialPort& port, const ModemSetup& setup,
                          const Settings& settings) {
  if (off_ || port.IsOpen()) return;
  const auto failed = Attempt([&] {
    OpenModemChannel(port, setup, settings);
    // Part of a line left from an earlier opening must not join the first bytes of this one.
    splitter_ = callerid::LineSplitter{};
    SendModemLine(port, command_);
    awaitingAnswer_ = true;
  });
  // A failed send ends here too, and TurnOff closes the port that did open.
  if (failed) TurnOff(port, "the modem's port cannot be opened");
}

void CallerIdWatch::TurnOff(SerialPort& port, const std::string& problem) {
  port.Close();
  off_ = true;
  awaitingAnswer_ = false;
  call_.Forget();
  news_.push_back({LineNews::Kind::Trouble, {}, "Caller ID is off: " + problem + "."});
}

std::optional<std::chrono::milliseconds> CallerIdWatch::WakeIn(
    callerid::TimePoint now) const {
  if (!news_.empty()) return std::chrono::milliseconds(0);
  auto left = call_.ShowLeft(now);
  // The earlier of the two times wins: 4 s left to show and 54 s until missed give 4 s.
  if (const auto missed = call_.MissedLeft(now); missed && (!left || *missed < *left))
    left = missed;
  if (!left) return std::nullopt;
  // A time already run out gives 1 ms; 0 is returned only for waiting news.
  return std::max(*left, std::chrono::milliseconds(1));
}

bool CallerIdWatch::TakeLine(const callerid::LineSplitter::Line& text, SerialPort& port,
                             const Clock& clock, std::vector<LineNews>& read) {
  const ModemLine line = callerid::ParseLine(text);
  if (line.kind == ModemLine::Kind::Garbage) {
    // An overlong line is enough by itself; otherwise four in a row are passed over and the fifth
    // turns caller ID off.
    if (text.overlong || ++unreadableRun_ >= kUnreadableFlood) {
      TurnOff(port, "the modem sends unreadable lines");
      return false;
    }
    return true;
  }
  unreadableRun_ = 0;
  // ERROR counts as a refusal only until the first OK; echoes and rings leave the wait standing.
  if (awaitingAnswer_ && line.kind == ModemLine::Kind::Error) {
    TurnOff(port, "the modem refused " + command_);
    return false;
  }
  if (line.kind == ModemLine::Kind::Ok) awaitingAnswer_ = false;
  switch (call_.OnLine(line, clock.Now())) {
    case callerid::CallState::Event::NewCall:
      // Stamped before current() is copied, so the news carries the date and time.
      call_.Stamp(clock.DateText(), clock.TimeText());
      ++calls_;
      read.push_back({LineNews::Kind::NewCall, call_.current(), ""});
      break;
    case callerid::CallState::Event::Ring:
      read.push_back({LineNews::Kind::Ring, call_.current(), ""});
      break;
    case callerid::CallState::Event::None:
      break;
  }
  return true;
}

std::vector<LineNews> CallerIdWatch::Take(SerialPort& port, bool fdReady,
                                          const Clock& clock) {
  if (!off_ && port.IsOpen()) {
    std::string bytes;
    bool hungUp = false;
    const auto failed = Attempt([&] {
      // Readable with nothing to give: the line has hung up.
      if (port.Waiting() > 0) {
        bytes = port.ReadWaiting();
      } else {
        // Without fdReady an empty port only means that nothing came.
        hungUp = fdReady;
      }
    });
    if (failed || hungUp) {
      TurnOff(port, "the modem has gone");
    } else {
      // A problem in what was read drops the rings read before it: its
      // call is forgotten.
      std::vector<LineNews> read;
      bool kept = true;
      for (const auto& text : splitter_.Feed(bytes)) {
        if (kept = TakeLine(text, port, clock, read); !kept) break;
      }
      if (kept) news_.insert(news_.end(), read.begin(), read.end());
    }
  }
  // Handing over empties news_, so WakeIn stops asking for an immediate wake; trouble from Start
  // is given here even when off.
  return std::exchange(news_, {});
}

std::optional<RingingCall> CallerIdWatch::Ringing(callerid::TimePoint now) const {
  if (!call_.Showing(now)) return std::nullopt;
  return RingingCall{std::to_string(calls_), call_.current()};
}

std::optional<callerid::Caller> CallerIdWatch::TakeRecent(callerid::TimePoint now) {
  std::optional<callerid::Caller> caller = call_.Recent(now);
  // A call too old to offer is not forgotten here.
  if (caller) call_.Forget();
  return caller;
}

}  // namespace tavlik
