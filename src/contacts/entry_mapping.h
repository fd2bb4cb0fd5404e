#pragma once
// Contacts to list entries: one entry per telephone number.
#include <string>
#include <string_view>
#include <vector>

#include "contacts/contact.h"
#include "phonelist/number_text.h"
#include "phonelist/phone_list.h"

namespace tavlik::contacts {

struct MappingOptions {
  std::string plusPrefix =
      std::string(kDefaultPlusPrefix);  // what a leading "+" of a number becomes
};

struct MappedEntries {
  std::vector<PhoneEntry> entries;  // in file order, texts in CP437
  int withoutNumber = 0;            // contacts that gave no entry
};

// The name is the formatted name, else the name's parts, else the
// organization (else the number), with "(type)" when the contact has more
// than one number; the note is the organization, else the first e-mail,
// else the note. Cut to the list's widths.
MappedEntries ContactsToEntries(const std::vector<Contact>& contacts,
                                const MappingOptions& options);

}  // namespace tavlik::contacts
