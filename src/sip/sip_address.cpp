#include "sip/sip_address.h"

namespace tavlik::sip {
namespace {

bool IsKey(char c) { return (c >= '0' && c <= '9') || c == '*' || c == '#'; }

}  // namespace

SipDial SipDialFor(std::string_view number, std::string_view domain) {
  SipDial dial;
  const std::size_t pause = number.find('~');
  const std::string_view called = number.substr(0, pause);
  std::string user;
  for (const char c : called) {
    if (c == '+' && user.empty()) user += '+';
    if (!IsKey(c)) continue;
    if (c == '#') {
      user += "%23";
    } else {
      user += c;
    }
  }
  if (pause != std::string_view::npos) {
    for (const char c : number.substr(pause)) {
      if (IsKey(c) || c == '~') dial.tones += c;
    }
  }
  if (user.empty() || user == "+") return SipDial{"", dial.tones};
  dial.uri = "sip:" + user + "@" + std::string(domain);
  return dial;
}

}  // namespace tavlik::sip
