#pragma once
// What a dial came to, as every kind of line reports it: the outcome that
// decides the next step and the message row 25 shows for it.
#include <string_view>

namespace tavlik {

enum class DialOutcome {
  // A failed try (busy, no answer, no dial tone): the message, a short wait,
  // then the same number again or the next tagged entry.
  Redial,
  // Something that is no telephone answered (a modem, a fax): the dial is
  // given up without a word.
  Abandon,
  // The far end answered and the line knows it: the call timer starts.
  Connected,
  // The number cannot be reached (no such number): the message, then the
  // next tagged entry; the number is not dialled again.
  Failed,
  // The line cannot call at all (a SIP account that the registrar refused,
  // a sound device that cannot be opened): the message, then back to the
  // main list, the call hung up once. A run of tagged entries ends there,
  // its tags kept, rather than dialling on.
  LineRefused,
  // Not an end: the far phone rings. Row 25 shows the message and the wait
  // for the answer goes on.
  Ringing,
};

struct DialResult {
  DialOutcome outcome = DialOutcome::Redial;
  // Empty: nothing to say. A line's own text stays valid until its next
  // dial.
  std::string_view message;
  bool operator==(const DialResult&) const = default;
};

}  // namespace tavlik
