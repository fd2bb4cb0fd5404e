#pragma once
// tel:, callto: and sip: links, as a browser or a mail program hands them
// over. A tel: link is read as RFC 3966 has it: percent-decoding, the
// visual separators "-.()" (and blanks) dropped, a global number's "+"
// turned into the international prefix, ";ext=" dialled after a pause,
// ";phone-context=" kept for a local number. The older form's post-dial
// digits (";postd=", RFC 2806) follow as an extension does, its "p" and
// "w" written "~"; an ISDN subaddress (";isub=") is refused, since no line
// here can dial it; other parameters are ignored. Nothing that carries
// digits is dropped. Pure: the link and the prefix go in, the number to
// dial comes out.
#include <optional>
#include <string>
#include <string_view>

namespace tavlik {

struct PhoneLink {
  enum class Kind { Telephone, Sip };
  Kind kind = Kind::Telephone;
  std::string number;      // Telephone: digits, "*" and "#" ("+" made the prefix)
  std::string dialNumber;  // number, then "~" and the extension's digits, then
                           // the post-dial digits, if any; Sip: the address
                           // as a list entry holds it, "" when none can
  std::string context;     // Telephone: the phone-context of a local number, or ""
  std::string sipAddress;  // Sip: the address after the scheme, decoded
};

struct PhoneLinkResult {
  std::optional<PhoneLink> link;  // none: refused
  std::string error;              // why, as a short clause
};

// The longest number a link may give: what a list entry's number holds.
inline constexpr std::size_t kLinkNumberLimit = 60;

// What a tel: number's parameters (the text after the number, from its
// first ";", as in ";ext=12;postd=pp34") give: what is dialled after the
// number ("~" and the extension's digits, then the post-dial digits), the
// phone-context, or why they cannot be dialled (an ISDN subaddress, a
// broken value). Shared by the links and the address books' tel: numbers.
struct TelParts {
  std::string dialled;
  std::string context;
  std::string error;  // "" unless refused
};
TelParts ReadTelParameters(std::string_view parameters);

// True when arg begins with one of the link schemes (any case): such a word
// of the command line is a link, not a list name.
bool LooksLikeLink(std::string_view arg);
// plusPrefix replaces the "+" of a global number (such as "00"; "+" keeps
// it, for a line that calls the international form).
PhoneLinkResult ParsePhoneLink(std::string_view link, std::string_view plusPrefix);

}  // namespace tavlik
