#pragma once
// What the SIP line sends for a number: the number's digits as a SIP
// address of the account's domain, and what follows a "~" as keypad tones
// sent once the far end has answered.
#include <string>
#include <string_view>

namespace tavlik::sip {

struct SipDial {
  std::string uri;    // sip:DIGITS@DOMAIN, "#" written %23
  std::string tones;  // after the answer: keypad characters, "~" a pause
};

// number: what the line dials (macros expanded, ignored digits removed).
// Its digits, "*" and "#" make the address, after the "+" of an
// international number (base/plus_rule.h): sip:+4930... Blanks and the
// separators - . ( ) / are dropped, and so is anything else a SIP address
// could not carry. An empty uri: no digits to call.
SipDial SipDialFor(std::string_view number, std::string_view domain);

// True when the SIP line can call number: it has a key (a digit, * or #)
// before any "~", and no letter there but a modem's dial modifiers (T, P,
// W). A name (alice) or a word (555-CALL) would otherwise be called as
// other digits, or none.
bool IsCallableNumber(std::string_view number);

// The caller's number from the address a call comes from: the user part of
// sip:+4930123@host;x or the number of tel:+4930123;phone-context=y.
std::string CallerNumber(std::string_view address);

}  // namespace tavlik::sip
