#include "sip/sip_outcome.h"

#include <array>
#include <utility>

namespace tavlik::sip {
namespace {

constexpr DialResult kBusy{DialOutcome::Redial, "Busy!"};
constexpr DialResult kNoAnswer{DialOutcome::Redial, "No answer."};
constexpr DialResult kNoDialTone{DialOutcome::Redial, "No dial tone."};
constexpr DialResult kNotFound{DialOutcome::Failed, kNumberNotFound};

struct CodeRow {
  int code;
  DialResult result;
};

// Final responses a caller gets, and what the dialer makes of each.
constexpr std::array<CodeRow, 12> kCodes = {{
    {486, kBusy},        // Busy Here (baresip's "Max Calls" and rejects too)
    {600, kBusy},        // Busy Everywhere
    {603, kBusy},        // Decline: the far end turned the call away
    {480, kNoAnswer},    // Temporarily Unavailable
    {408, kNoAnswer},    // Request Timeout
    {487, kNoAnswer},    // Request Terminated
    {403, kNoDialTone},  // Forbidden: the account may not call
    {503, kNoDialTone},  // Service Unavailable
    {404, kNotFound},    // Not Found
    {484, kNotFound},    // Address Incomplete
    {604, kNotFound},    // Does Not Exist Anywhere
    {410, kNotFound},    // Gone
}};

// The three-digit code a reason begins with; 0 when it has none.
int LeadingCode(std::string_view reason) {
  if (reason.size() < 3) return 0;
  int code = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    const char c = reason[i];
    if (c < '0' || c > '9') return 0;
    code = code * 10 + (c - '0');
  }
  if (reason.size() > 3 && reason[3] != ' ') return 0;
  return code >= 100 && code <= 699 ? code : 0;
}

}  // namespace

DialResult ClosedBeforeAnswer(std::string_view reason, std::chrono::seconds rang) {
  const int code = LeadingCode(reason);
  // A redirect is not followed (the preload library keeps baresip from
  // it): the number dialled is not where the call can go unasked.
  if (code >= 300 && code <= 399) return kNotFound;
  for (const CodeRow& row : kCodes) {
    if (row.code != code) continue;
    if (row.result == kBusy && rang > kLongRing) return kNoAnswer;
    return row.result;
  }
  // Any other failure of the request, and a transport that failed, leave
  // the line without a way out: as a modem without a dial tone.
  return kNoDialTone;
}

std::string ReasonInWords(std::string_view reason) {
  // baresip's errors as its libraries give them (strerror texts).
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kWords = {
      {
          {"Destination address required", "host not found"},
          {"Network is unreachable", "no network"},
          {"Cannot assign requested address", "no network address"},
          {"Connection refused", "connection refused"},
          {"Connection timed out", "no reply"},
          {"No route to host", "no route"},
          {"Connection reset by peer", "connection reset"},
      }};
  for (const auto& [text, words] : kWords) {
    if (reason == text) return std::string(words);
  }
  return std::string(reason);
}

DialResult RegistrationFailed() { return kNoDialTone; }

DialResult RingTimedOut() { return kNoAnswer; }

std::chrono::seconds RingTimeOf(std::string_view initString) {
  constexpr std::chrono::seconds kModemDefault{45};
  const auto skipBlanks = [&](std::size_t at) {
    while (at < initString.size() && initString[at] == ' ') ++at;
    return at;
  };
  for (std::size_t s = 0; s < initString.size(); ++s) {
    if (initString[s] != 'S' && initString[s] != 's') continue;
    std::size_t at = skipBlanks(s + 1);
    if (at >= initString.size() || initString[at] != '7') continue;
    at = skipBlanks(at + 1);
    if (at >= initString.size() || initString[at] != '=') continue;
    at = skipBlanks(at + 1);
    int value = 0;
    std::size_t digits = 0;
    for (; at < initString.size() && initString[at] >= '0' && initString[at] <= '9' &&
           digits < 3;
         ++at, ++digits) {
      value = value * 10 + (initString[at] - '0');
    }
    // A modem keeps S7 within 1-255 seconds.
    if (digits > 0 && value >= 1 && value <= 255) return std::chrono::seconds(value);
    return kModemDefault;
  }
  return kModemDefault;
}

}  // namespace tavlik::sip
