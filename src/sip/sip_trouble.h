#pragma once
// The SIP line's trouble in words a user reads: why the account did not
// register (from the reason of baresip's REGISTER_FAIL event: a status
// line such as "401 Unauthorized", or an error's text such as "Network is
// unreachable") and why baresip stopped at its start (from what it wrote).
// Nothing baresip wrote reaches the screen as it was: its colour codes and
// any other control characters are taken out first.
#include <string>
#include <string_view>

#include "calls/dial_result.h"

namespace tavlik::sip {

struct RegistrationTrouble {
  // One line for row 25, at most kTroubleWidth characters.
  std::string words;
  // The same in a few words, at most kBriefWidth characters ("wrong
  // login"), where a screen has little room.
  std::string brief;
  // The registrar refused the account itself (401, 403, 407): no retry
  // helps until the account file is mended, and no dial can go out.
  bool account = false;
};

inline constexpr std::size_t kTroubleWidth = 78;
inline constexpr std::size_t kBriefWidth = 11;

RegistrationTrouble TroubleOfRegistration(std::string_view reason);

// Why baresip stopped at its start, from its output (what it wrote to its
// standard output and error) and the SIP address it was to listen on
// (empty: baresip's own choice, port 5060).
std::string TroubleOfStart(std::string_view output, std::string_view sipListen);

// baresip found no network address at its start: the "Local network
// address:" line of its output names none, and no "IP-address changed"
// followed (baresip looks again each minute).
bool NoNetworkAddress(std::string_view output);
inline constexpr std::string_view kNoAddressTrouble =
    "No network: baresip found no network address to use.";

// The text with escape sequences (ESC [ ... letter, and ESC with one more
// character) and every other control character taken out, tabs made
// blanks, and blanks at either end trimmed.
std::string PlainText(std::string_view text);

// baresip, and with it the line, has stopped.
inline constexpr std::string_view kLineStopped =
    "The SIP line has stopped; it starts again at the next dial.";
inline constexpr std::string_view kLineStoppedBrief = "stopped";

// The dial's result on a line whose account the registrar refused: the
// message said, no redial, and a run of tagged entries ends.
DialResult AccountRefused();

}  // namespace tavlik::sip
