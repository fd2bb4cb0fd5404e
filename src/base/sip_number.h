#pragma once
// A list entry's number that names a SIP address instead of digits:
// "sip:alice@example.org", or "sip:alice" at the account's own host. Only
// the SIP line calls one, as it stands: no macro letters, no ignored
// digits, no keypad tones. The list keeps it as it was typed, since the
// user part of a SIP address tells small letters from capitals.
#include <string>
#include <string_view>

namespace tavlik {

inline constexpr std::string_view kSipScheme = "sip:";

// What a number field takes after a leading "sip:": the letters, digits
// and signs of a user and a host, and ":" before a port.
inline constexpr std::string_view kSipAddressCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789@.-_:+";

// True when the number begins with "sip:" in any case: it is a SIP address
// (well formed or not), never digits to dial.
bool IsSipNumber(std::string_view number);

// The address a SIP number calls: sip:USER@HOST[:PORT], its host in small
// letters; one that names no host is at domain (HOST[:PORT], the
// account's). Empty when the number is none a list entry can hold (a user
// and a host of the characters above, a port of 1-65535, nothing more) or
// names no host and domain is empty.
std::string SipNumberAddress(std::string_view number, std::string_view domain);

// True when the number is a SIP address a list entry can hold, with its
// host or without.
bool IsWellFormedSipNumber(std::string_view number);

// True when a and b, SIP numbers or a caller's address, call the same
// address: the same user, the same host in any case, the same port or
// none; one without a host is at domain.
bool SameSipAddress(std::string_view a, std::string_view b, std::string_view domain);

}  // namespace tavlik
