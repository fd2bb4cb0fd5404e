#include "base/sip_number.h"

#include <optional>

#include "base/sip_uri.h"
#include "base/text_rules.h"

namespace tavlik {
namespace {

bool OfTheField(std::string_view text) {
  return !text.empty() &&
         text.find_first_not_of(kSipAddressCharacters) == std::string_view::npos;
}

}  // namespace

bool IsSipNumber(std::string_view number) {
  return number.size() >= kSipScheme.size() &&
         InSmallLetters(number.substr(0, kSipScheme.size())) == kSipScheme;
}

std::string SipNumberAddress(std::string_view number, std::string_view domain) {
  if (!IsSipNumber(number)) return "";
  const std::string_view rest = number.substr(kSipScheme.size());
  const bool hosted = rest.find('@') != std::string_view::npos;
  if (!hosted && (domain.empty() || rest.find(':') != std::string_view::npos)) return "";
  const std::string whole = std::string(kSipScheme) + std::string(rest) +
                            (hosted ? "" : "@" + std::string(domain));
  std::optional<SipUri> uri = TakeApartSipUri(whole);
  // The account's domain was checked with the account; what the number
  // gives is what its field could take.
  if (!uri || !uri->parameters.empty() || !OfTheField(uri->user) ||
      (hosted && !OfTheField(uri->host)))
    return "";
  uri->host = InSmallLetters(uri->host);
  return JoinedSipUri(*uri);
}

bool IsWellFormedSipNumber(std::string_view number) {
  // Any host serves to check a number that names none.
  return !SipNumberAddress(number, "example.org").empty();
}

bool SameSipAddress(std::string_view a, std::string_view b, std::string_view domain) {
  const std::string address = SipNumberAddress(a, domain);
  return !address.empty() && address == SipNumberAddress(b, domain);
}

}  // namespace tavlik
