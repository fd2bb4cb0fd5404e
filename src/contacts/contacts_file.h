#pragma once
// An address book file told apart by its content: vCard when its first
// line that is not blank is BEGIN:VCARD, CSV when that line holds a comma,
// semicolon or tab, else neither. UTF-16 with a byte order mark is read as
// the text it holds.
#include <string_view>

#include "base/line_reader.h"
#include "contacts/contact.h"

namespace tavlik::contacts {

enum class ContactsFormat { VCard, Csv, Unknown };

// head: the file's first bytes as UTF-8 (4 KiB or more tell it).
ContactsFormat DetectContactsFormat(std::string_view head);
// The contacts of the file in whichever form it has, read a piece at a
// time and handed to sink as they are read; an error when it has neither
// form or cannot be used as a whole.
ReadSummary ReadContacts(const ByteSource& source, const ContactSink& sink);
ReadResult ReadContacts(std::string_view bytes);

}  // namespace tavlik::contacts
