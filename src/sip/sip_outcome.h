#pragma once
// What a SIP call's end means for a dial: baresip's reason for a closed
// call ("486 Busy Here", "Connection timed out") or a failed registration
// mapped to the outcome and message a modem's result word has. One table:
// a new reason is one row.
#include <chrono>
#include <string_view>

#include "calls/dial_result.h"

namespace tavlik::sip {

inline constexpr std::string_view kNumberNotFound = " Number not found. ";

// The result of a dial that ended before it was answered, from the reason
// baresip gave. Reasons change wording between baresip versions, so the
// leading three-digit status code decides; a reason without one is a
// transport failure (no dial tone).
DialResult ClosedBeforeAnswer(std::string_view reason);

// A failed registration, or no account to register: no dial tone.
DialResult RegistrationFailed();

// A ring that lasted longer than the ring time: no answer.
DialResult RingTimedOut();

// The ring time a modem would keep: the S7 register set in the init
// string ("S7=45"; blanks may stand between), 45 s when it sets none.
std::chrono::seconds RingTimeOf(std::string_view initString);

}  // namespace tavlik::sip
