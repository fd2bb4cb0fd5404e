/*
 * Turns a dialled number into a SIP address and tones, and a caller's address back into a number.
 * Both functions for dialling cut at the first "~" and share IsKey, so a number that
 * IsCallableNumber accepts gets an address from SipDialFor.
 */
#include "sip/sip_address.h"

#include <algorithm>

#include "base/plus_rule.h"

namespace tavlik::sip {
namespace {

bool IsKey(char c) { return (c >= '0' && c <= '9') || c == '*' || c == '#'; }

}  // namespace

SipDial SipDialFor(std::string_view number, std::string_view domain) {
  SipDial dial;
  const std::size_t pause = number.find('~');
  const std::string_view called = number.substr(0, pause);
  // An international number is called as such, its "+" kept.
  std::string user = InternationalPlus(called) != std::string_view::npos ? "+" : "";
  for (const char c : called) {
    if (!IsKey(c)) continue;
    if (c == '#') {
      user += "%23";
    } else {
      user += c;
    }
  }
  // substr would throw at npos, hence the test. The first "~" is kept: 030~12 gives the tones
  // "~12".
  if (pause != std::string_view::npos) {
    for (const char c : number.substr(pause)) {
      if (IsKey(c) || c == '~') dial.tones += c;
    }
  }
  // A "+" without digits calls nobody; the tones are returned all the same.
  if (user.empty() || user == "+") return SipDial{"", dial.tones};
  dial.uri = "sip:" + user + "@" + std::string(domain);
  return dial;
}

bool IsCallableNumber(std::string_view number) {
  const std::string_view called = number.substr(0, number.find('~'));
  const auto isLetter = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  };
  const auto isModifier = [](char c) {
    return std::string_view("TPWtpw").find(c) != std::string_view::npos;
  };
  return std::any_of(called.begin(), called.end(), IsKey) &&
         std::none_of(called.begin(), called.end(),
                      [&](char c) { return isLetter(c) && !isModifier(c); });
}

std::string CallerNumber(std::string_view address) {
  if (const std::size_t colon = address.find(':'); colon != std::string_view::npos) {
    address.remove_prefix(colon + 1);
  }
  const bool telephone = address.find('@') == std::string_view::npos;
  // For sip:+4930123@host;x, "@" at 8 comes before ";" at 13. npos, when neither is found, is cut
  // to the size below.
  const std::size_t end =
      telephone ? address.find(';') : std::min(address.find('@'), address.find(';'));
  return std::string(address.substr(0, std::min(end, address.size())));
}

}  // namespace tavlik::sip
