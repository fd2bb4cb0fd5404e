#pragma once
// A SIP address taken apart: scheme:[user@]host[:port][;parameters], as
// RFC 3261 spells it, without what a line of baresip's account or a list
// entry cannot carry (headers after "?", a password in the user part).
#include <optional>
#include <string>
#include <string_view>

namespace tavlik {

struct SipUri {
  std::string scheme;           // "sip" or "sips"
  std::string user;             // empty when it has none
  std::string host;             // a name, an IPv4 address or an IPv6 one in brackets
  std::string port;             // empty when it has none
  std::string_view parameters;  // from the first ";" on, within the text taken apart
};

// The address's parts; nullopt when it is none of that form (a "?", a
// password in it, a malformed user, host or port, a scheme not written in
// small letters).
std::optional<SipUri> TakeApartSipUri(std::string_view text);

// sip:[user@]host[:port], the parameters left off.
std::string JoinedSipUri(const SipUri& uri);

// The host and port of a SIP address: "sip:alice@example.net:5070;x" gives
// "example.net:5070"; empty when it has none.
std::string SipAddressDomain(std::string_view address);

}  // namespace tavlik
