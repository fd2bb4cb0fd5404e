#pragma once
// What a SIP call's end means for a dial: baresip's reason for a closed
// call ("486 Busy Here", "Connection timed out") or a failed registration
// mapped to the outcome and message a modem's result word has. One table:
// a new reason is one row.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "calls/dial_result.h"

namespace tavlik::sip {

inline constexpr std::string_view kNumberNotFound = " Number not found. ";

// Row 25 has room for a result's message from column 2 up to the status
// date, which may begin at column 38.
inline constexpr std::size_t kResultRoom = 36;

// A refusal after a ring this long is a person who let it ring, not a
// line that was engaged: no answer rather than busy.
inline constexpr std::chrono::seconds kLongRing{10};

// The result of a dial that ended before it was answered, from the reason
// baresip gave and how long the far phone rang. Reasons change wording
// between baresip versions, so the leading three-digit status code decides;
// a reason without one is a transport failure (no dial tone, its words
// told by ReasonInWords).
DialResult ClosedBeforeAnswer(std::string_view reason,
                              std::chrono::seconds rang = std::chrono::seconds(0));

// A reason without a status code (baresip's error text, "Network is
// unreachable") in the few words row 25 says it with ("no network"); one
// not known as it came.
std::string ReasonInWords(std::string_view reason);

// A failed registration, or no account to register: no dial tone.
DialResult RegistrationFailed();

// A ring that lasted longer than the ring time: no answer.
DialResult RingTimedOut();

// The ring time a modem would keep: the S7 register set in the init
// string ("S7=45"; blanks may stand between), 45 s when it sets none.
std::chrono::seconds RingTimeOf(std::string_view initString);

}  // namespace tavlik::sip
