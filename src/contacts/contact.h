#pragma once
// A contact as an address book holds it, before it becomes list entries.
// Texts are UTF-8; line breaks inside them are kept until the mapping.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavlik::contacts {

struct ContactPhone {
  std::string number;  // as the file wrote it
  std::string type;    // "cell", "home fax", ... or "" when not given
  // Written in a form that carries what no list entry can dial (a tel: URI
  // with an ISDN subaddress): a number that could not be read.
  bool unreadable = false;
};

inline constexpr std::size_t kMostPhones = 600;
inline constexpr std::size_t kMostEmails = 4;

struct Contact {
  std::string formattedName;           // vCard FN, CSV "Name"
  std::vector<std::string> nameParts;  // given, middle, family ... in order
  std::string organization;
  std::vector<std::string> emails;
  std::string note;
  std::vector<ContactPhone> phones;
  // SIP addresses (vCard IMPP:sip: and X-SIP), each "sip:..." as written;
  // entries only on a line that calls them.
  std::vector<std::string> sipAddresses;
  // Numbers past kMostPhones (more than any list could take) are counted,
  // not kept; so are e-mails past kMostEmails (only the first is used).
  int phonesLeftOut = 0;
  // Set for files this program wrote: their numbers are taken as they stand
  // (macro letters included) and their call counts come back.
  bool ownExport = false;
  std::optional<long> calls;

  void AddPhone(ContactPhone phone) {
    if (phones.size() < kMostPhones) {
      phones.push_back(std::move(phone));
    } else {
      ++phonesLeftOut;
    }
  }
  void AddSipAddress(std::string address) {
    if (sipAddresses.size() < kMostPhones) {
      sipAddresses.push_back(std::move(address));
    } else {
      ++phonesLeftOut;
    }
  }
  void AddEmail(std::string email) {
    if (emails.size() < kMostEmails) emails.push_back(std::move(email));
  }
};

// What a reader makes of a file: the contacts, the cards or rows that could
// not be read (counted, not fatal), or a fatal error for the file as a whole.
struct ReadResult {
  std::vector<Contact> contacts;
  int unreadable = 0;
  std::string error;  // non-empty: nothing of the file is to be used
};

// Readers fed a piece at a time hand each contact on as it is read, and
// say at the end what ReadResult says besides the contacts.
using ContactSink = std::function<void(Contact&&)>;
struct ReadSummary {
  int unreadable = 0;
  std::string error;  // non-empty: none of the contacts is to be used
};

}  // namespace tavlik::contacts
