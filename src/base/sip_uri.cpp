/*
 * Splits a SIP address into its parts, checks each one, and writes checked parts back as one text.
 * TakeApartSipUri cuts from the outside in, scheme, parameters, user, then port and host, and
 * gives nothing as soon as one part fails its check. The parameters stay a view into the caller's
 * text, so that text must outlive the result; the other parts are copies. SipAddressDomain stands
 * apart: it only cuts and checks nothing.
 */
#include "base/sip_uri.h"

#include <algorithm>

namespace tavlik {
namespace {

bool IsAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The user part of a SIP address as RFC 3261 spells it, without the
// characters an account line cannot carry (";", "?", quotes): letters,
// digits, - _ . ! ~ * ' ( ) & = + $ , and %-escapes.
bool IsUserPart(std::string_view user) {
  if (user.empty()) return false;
  for (std::size_t i = 0; i < user.size(); ++i) {
    const char c = user[i];
    if (c == '%') {
      // Both hex digits must lie inside the text: "a%41" passes, "a%4" ends too early and is
      // refused.
      if (i + 2 >= user.size() || !IsHex(user[i + 1]) || !IsHex(user[i + 2]))
        return false;
      i += 2;
    } else if (!IsAlnum(c) &&
               std::string_view("-_.!~*'()&=+$,").find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

// A host name, an IPv4 address or an IPv6 address in brackets.
bool IsHost(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    if (host.size() < 4 || host.back() != ']') return false;
    const std::string_view inside = host.substr(1, host.size() - 2);
    return std::all_of(inside.begin(), inside.end(),
                       [](char c) { return IsHex(c) || c == ':' || c == '.'; }) &&
           inside.find(':') != std::string_view::npos;
  }
  if (host.front() == '.' || host.front() == '-' || host.back() == '-' ||
      host.find("..") != std::string_view::npos)
    return false;
  return std::all_of(host.begin(), host.end(),
                     [](char c) { return IsAlnum(c) || c == '-' || c == '.'; });
}

bool IsPort(std::string_view port) {
  // Five digits at most keep value at 99999 or less, so the sum cannot overflow before the range
  // is checked.
  if (port.empty() || port.size() > 5) return false;
  int value = 0;
  for (const char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 65535;
}

}  // namespace

std::optional<SipUri> TakeApartSipUri(std::string_view text) {
  SipUri uri;
  if (text.starts_with("sip:")) {
    uri.scheme = "sip";
  } else if (text.starts_with("sips:")) {
    uri.scheme = "sips";
  } else {
    return std::nullopt;
  }
  text.remove_prefix(uri.scheme.size() + 1);
  if (text.find('?') != std::string_view::npos) return std::nullopt;
  // With no ";" find gives npos; the smaller of the two is then the text's size, which leaves the
  // parameters empty instead of making substr throw.
  const std::size_t semicolon = std::min(text.find(';'), text.size());
  uri.parameters = text.substr(semicolon);
  std::string_view hostPort = text.substr(0, semicolon);
  // An "@" with nothing before it fails IsUserPart, so an empty user in the result means there was
  // no "@". A password fails too, since ":" is not a user character, and a second "@" is left for
  // IsHost to refuse.
  if (const std::size_t at = hostPort.find('@'); at != std::string_view::npos) {
    uri.user = std::string(hostPort.substr(0, at));
    if (!IsUserPart(uri.user)) return std::nullopt;
    hostPort.remove_prefix(at + 1);
  }
  // The colons inside an IPv6 address are not the port's: in "[::1]:5070" the bracket closes at 4
  // and the port's colon is at 5.
  std::size_t colon = std::string_view::npos;
  if (!hostPort.empty() && hostPort.front() == '[') {
    const std::size_t close = hostPort.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    if (close + 1 < hostPort.size()) {
      if (hostPort[close + 1] != ':') return std::nullopt;
      colon = close + 1;
    }
  } else {
    colon = hostPort.find(':');
  }
  uri.host = std::string(hostPort.substr(0, colon));
  if (colon != std::string_view::npos) {
    uri.port = std::string(hostPort.substr(colon + 1));
    // "host:" is refused here, so an empty port means that no colon was written.
    if (!IsPort(uri.port)) return std::nullopt;
  }
  if (!IsHost(uri.host)) return std::nullopt;
  return uri;
}

std::string JoinedSipUri(const SipUri& uri) {
  return "sip:" + (uri.user.empty() ? "" : uri.user + "@") + uri.host +
         (uri.port.empty() ? "" : ":" + uri.port);
}

std::string SipAddressDomain(std::string_view address) {
  std::size_t colon = address.find(':');
  if (colon == std::string_view::npos) return "";
  std::string_view rest = address.substr(colon + 1);
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
    rest.remove_prefix(at + 1);
  }
  // A sign that is not found gives npos, the largest value, so the earliest one present ends the
  // domain, or else the end of the text.
  rest = rest.substr(
      0, std::min({rest.find(';'), rest.find('?'), rest.find('>'), rest.size()}));
  return std::string(rest);
}

}  // namespace tavlik
