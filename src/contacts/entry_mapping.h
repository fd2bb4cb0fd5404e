#pragma once
// Contacts to list entries: one entry per telephone number.
#include <string>
#include <string_view>
#include <vector>

#include "contacts/contact.h"
#include "phonelist/phone_list.h"

namespace tavlik::contacts {

struct MappingOptions {
  std::string plusPrefix = "00";  // what a leading "+" of a number becomes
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

// A number as the list's number field holds it: digits and # * ( ) - ~
// kept, blanks, dots and slashes dropped, a leading "+" written as
// plusPrefix, letters (vanity numbers) as their keypad digits, "," and ";"
// (pauses) as "~". At most 60 characters.
std::string ListNumber(std::string_view number, std::string_view plusPrefix);

}  // namespace tavlik::contacts
