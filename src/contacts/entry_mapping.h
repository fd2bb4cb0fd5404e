#pragma once
// Contacts to list entries: one entry per telephone number.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "contacts/contact.h"
#include "phonelist/number_text.h"
#include "phonelist/phone_list.h"

namespace tavlik::contacts {

struct MappingOptions {
  std::string plusPrefix = std::string(kDefaultPlusPrefix);  // what a "+" becomes
  bool keepMacros = false;  // own exports keep their macro letters A to J
  bool withFax = false;     // fax and pager numbers become entries too
  // The line calls SIP addresses: a contact's (and a number that is one)
  // become entries, as the list keeps them ("sip:alice@example.org").
  bool sipAddresses = false;
};

struct MappedEntries {
  std::vector<PhoneEntry> entries;  // in file order, texts in CP437
  int withoutNumber = 0;            // contacts that gave no entry
  int tooLong = 0;                  // numbers longer than the number field
  int unreadableNumbers = 0;        // numbers (TEL values) that are no number
  int faxOrPager = 0;               // fax and pager numbers left out
  int repeated = 0;                 // the same person and number again in the file
  int macrosKept = 0;               // numbers that kept macro letters
  int macrosLeftOff = 0;            // numbers whose macro letters were left off
};

// The name is the formatted name, else the name's parts, else the
// organization (else the number), with "(type)" when the contact has more
// than one number, shortened by ShortenedName; the note is the
// organization, else the contact's note, else the first e-mail, cut to the
// list's width. Numbers go through ListNumber; one too long for the field is
// skipped and counted, as are one that is no number (a word, a tel: URI it
// cannot read), fax and pager numbers (unless withFax) and an entry the
// file already gave (SamePersonKey), whatever other numbers the contact has.
// With sipAddresses the contact's SIP addresses follow its numbers, typed
// "sip"; one that is not one a list entry can call is counted as a number
// that was not read.
MappedEntries ContactsToEntries(const std::vector<Contact>& contacts,
                                const MappingOptions& options);

// name + " (type)" (no suffix when type is "") in the list's 36 characters,
// keeping the surname: middle names become initials first ("Malgorzata K.
// Kowalczyk (cell)"), then the given name; only then is the name cut. A
// surname keeps its lower-case particles ("von der Lange").
std::string ShortenedName(std::string_view name, std::string_view type);

// One person's one number: the name without a "(type)" at its end and the
// number's SameNumberKey. Entries with the same key are the same entry.
std::pair<std::string, std::string> SamePersonKey(const PhoneEntry& entry);

}  // namespace tavlik::contacts
