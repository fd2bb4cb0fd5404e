#include "dialing/phone_link.h"

#include <algorithm>
#include <vector>

#include "base/sip_number.h"

namespace tavlik {
namespace {

constexpr std::string_view kVisualSeparators = "-.() ";

char SmallLetter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::string InSmall(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), SmallLetter);
  return out;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  // prefix must be given in small letters, since only text is lowered.
  return text.size() >= prefix.size() && InSmall(text.substr(0, prefix.size())) == prefix;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  const char small = SmallLetter(c);
  return small >= 'a' && small <= 'f' ? small - 'a' + 10 : -1;
}

// Percent-decoding; none for a broken escape or a decoded byte that is no
// printable ASCII (a control byte, or UTF-8 where a number belongs).
std::optional<std::string> PercentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = HexValue(text[i + 1]);
      const int low = HexValue(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      c = static_cast<char>(high * 16 + low);
      // Steps over the two digits. The result is not decoded again: %2541 gives %41, not A.
      i += 2;
    }
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
      return std::nullopt;
    out.push_back(c);
  }
  return out;
}

std::string WithoutSeparators(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (kVisualSeparators.find(c) == std::string_view::npos) out.push_back(c);
  }
  return out;
}

std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const std::size_t end = text.find(separator);
    // With no separator left, end is npos and the whole rest is the last piece. So there is always
    // at least one piece, which ParseTelephone's front() relies on; a;;b gives an empty one in the
    // middle.
    pieces.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return pieces;
    text.remove_prefix(end + 1);
  }
}

PhoneLinkResult Refused(std::string why) { return {std::nullopt, std::move(why)}; }

// The parameters a telephone link's number takes; the others are ignored,
// but for one that carries digits no telephone line can dial.
struct TelParameters {
  std::optional<std::string> ext;
  std::optional<std::string> postDial;  // ;postd= of the older tel: form
  std::optional<std::string> context;
};

// One ";name=value" of a tel: link into parameters; the error, or "".
std::string TakeParameter(std::string_view piece, TelParameters& parameters) {
  const std::size_t equals = piece.find('=');
  const std::string name = InSmall(piece.substr(0, equals));
  const std::string_view raw =
      equals == std::string_view::npos ? std::string_view{} : piece.substr(equals + 1);
  if (name == "isub") return "an ISDN subaddress (;isub=) cannot be dialled";
  std::optional<std::string>* slot = nullptr;
  if (name == "ext") slot = &parameters.ext;
  if (name == "postd") slot = &parameters.postDial;
  if (name == "phone-context") slot = &parameters.context;
  if (slot == nullptr) return "";  // user parameters...: nothing to dial
  if (slot->has_value()) return "it gives ;" + name + "= twice";
  const std::optional<std::string> value = PercentDecoded(raw);
  if (!value || value->empty()) return ";" + name + "= needs a value";
  *slot = *value;
  return "";
}

// The digits a number's text gives, without its separators: "+" and digits
// for a global number, digits "*" and "#" for a local one; the error, or "".
std::string CheckNumber(const std::string& number) {
  // Separators are already gone, so "+" alone stands for input such as "+ -" too.
  if (number.empty() || number == "+") return "it holds no number";
  const bool global = number.front() == '+';
  const std::string_view rest = std::string_view(number).substr(global ? 1 : 0);
  const std::string_view allowed = global ? "0123456789" : "0123456789*#";
  if (rest.find_first_not_of(allowed) == std::string_view::npos) return "";
  const bool letters = std::any_of(rest.begin(), rest.end(), [](char c) {
    return HexValue(c) >= 10 || (SmallLetter(c) >= 'a' && SmallLetter(c) <= 'z');
  });
  if (letters) return "its number holds letters";
  return global ? "a number after \"+\" holds only digits"
                : "its number holds characters a telephone cannot dial";
}

// Post-dial digits as the list writes what follows a number: after a pause,
// as an extension, each "p" (a pause) and "w" (a wait) a "~" too. None when
// they hold what the list cannot carry (the tones A-D are macro letters there).
std::optional<std::string> PostDialDigits(std::string_view text) {
  std::string out;
  for (const char c : WithoutSeparators(text)) {
    const char small = SmallLetter(c);
    if (small == 'p' || small == 'w') {
      out += '~';
    } else if (IsDigit(c) || c == '*' || c == '#') {
      out += c;
    } else {
      return std::nullopt;
    }
  }
  if (out.empty()) return std::nullopt;
  return out.starts_with('~') ? out : "~" + out;
}

PhoneLinkResult ParseTelephone(std::string_view rest, std::string_view plusPrefix) {
  if (rest.find('?') != std::string_view::npos)
    return Refused("a tel: link has no \"?\"");
  const std::size_t semicolon = rest.find(';');
  const std::optional<std::string> decoded = PercentDecoded(rest.substr(0, semicolon));
  if (!decoded) return Refused("it holds a broken or unprintable %-escape");
  const std::string number = WithoutSeparators(*decoded);
  if (std::string error = CheckNumber(number); !error.empty()) return Refused(error);

  const TelParts parts = ReadTelParameters(
      semicolon == std::string_view::npos ? std::string_view{} : rest.substr(semicolon));
  if (!parts.error.empty()) return Refused(parts.error);
  const bool global = number.front() == '+';
  if (global && !parts.context.empty())
    return Refused("a number with \"+\" takes no phone-context");

  PhoneLink link;
  link.number = global ? std::string(plusPrefix) + number.substr(1) : number;
  link.dialNumber = link.number + parts.dialled;
  if (link.dialNumber.size() > kLinkNumberLimit)
    return Refused("its number is longer than 60 characters");
  link.context = parts.context;
  return {link, ""};
}

PhoneLinkResult ParseSip(std::string_view scheme, std::string_view rest) {
  const std::optional<std::string> address = PercentDecoded(rest);
  if (!address) return Refused("it holds a broken or unprintable %-escape");
  const std::size_t at = address->find('@');
  const std::size_t hostStart = at == std::string::npos ? 0 : at + 1;
  if (address->find(' ') != std::string::npos || hostStart >= address->size() ||
      (*address)[hostStart] == ';' || (*address)[hostStart] == '?')
    return Refused("it names no SIP address");
  PhoneLink link;
  link.kind = PhoneLink::Kind::Sip;
  link.sipAddress = *address;
  // The SIP line calls the address without its parameters and headers, as
  // a list entry would hold it.
  const std::string called =
      std::string(kSipScheme) + address->substr(0, address->find_first_of(";?"));
  if (scheme == "sip" && called.size() <= kLinkNumberLimit &&
      IsWellFormedSipNumber(called))
    link.dialNumber = called;
  return {link, ""};
}

}  // namespace

TelParts ReadTelParameters(std::string_view parameters) {
  TelParameters taken;
  TelParts parts;
  const std::vector<std::string_view> pieces = SplitAt(parameters, ';');
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    if (pieces[i].empty()) continue;
    if (std::string error = TakeParameter(pieces[i], taken); !error.empty())
      return {"", "", error};
  }
  if (taken.ext) {
    const std::string ext = WithoutSeparators(*taken.ext);
    if (ext.empty() || ext.find_first_not_of("0123456789") != std::string::npos)
      return {"", "", ";ext= needs digits"};
    parts.dialled += "~" + ext;
  }
  if (taken.postDial) {
    const std::optional<std::string> digits = PostDialDigits(*taken.postDial);
    if (!digits)
      return {"", "", ";postd= takes only digits, \"*\", \"#\", \"p\" and \"w\""};
    parts.dialled += *digits;
  }
  parts.context = taken.context.value_or("");
  return parts;
}

bool LooksLikeLink(std::string_view arg) {
  // The prefixes are in small letters with their colon, so sips: needs a test of its own: sip:
  // does not match it.
  return StartsWithNoCase(arg, "tel:") || StartsWithNoCase(arg, "callto:") ||
         StartsWithNoCase(arg, "sip:") || StartsWithNoCase(arg, "sips:");
}

PhoneLinkResult ParsePhoneLink(std::string_view link, std::string_view plusPrefix) {
  const std::size_t colon = link.find(':');
  if (!LooksLikeLink(link) || colon == std::string_view::npos)
    return Refused("it is no tel:, callto: or sip: link");
  const std::string scheme = InSmall(link.substr(0, colon));
  std::string_view rest = link.substr(colon + 1);
  if (scheme == "sip" || scheme == "sips") return ParseSip(scheme, rest);
  // callto: has no standard: "callto:NUMBER" and "callto://NUMBER" are seen.
  if (scheme == "callto" && rest.starts_with("//")) rest.remove_prefix(2);
  return ParseTelephone(rest, plusPrefix);
}

}  // namespace tavlik
