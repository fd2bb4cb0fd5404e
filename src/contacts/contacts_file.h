#pragma once
// An address book file told apart by its content: vCard when its first
// line that is not blank is BEGIN:VCARD, CSV when that line holds a comma,
// semicolon or tab, else neither.
#include <string_view>

#include "contacts/contact.h"

namespace tavlik::contacts {

enum class ContactsFormat { VCard, Csv, Unknown };

ContactsFormat DetectContactsFormat(std::string_view bytes);
// The contacts of the file in whichever form it has; an error when it has
// neither or cannot be used as a whole.
ReadResult ReadContacts(std::string_view bytes);

}  // namespace tavlik::contacts
