#pragma once
// An address book file told apart by its content: the first row of the
// formats' table (contact_formats.h) whose test its first bytes pass reads
// it; a file that passes none is refused. UTF-16 with a byte order mark is
// read as the text it holds.
#include <functional>
#include <string_view>

#include "base/line_reader.h"
#include "contacts/contact.h"
#include "contacts/contact_formats.h"

namespace tavlik::contacts {

// head: the file's first bytes as UTF-8 (4 KiB or more tell it); none when
// no format takes it.
const ContactFormat* DetectContactsFormat(std::string_view head);
// The contacts of the file in whichever format it has, read a piece at a
// time and handed to sink as they are read; an error when it has no format
// of the table or cannot be used as a whole.
ReadSummary ReadContacts(const ByteSource& source, const ContactSink& sink);
// The same, read as the given format whatever its first bytes.
ReadSummary ReadContactsAs(const ContactFormat& format, const ByteSource& source,
                           const ContactSink& sink);

// Bytes held in memory read whole by read (ReadContacts, or a format read
// through ReadContactsAs), the contacts gathered in the result.
using ContactsRead = std::function<ReadSummary(const ByteSource&, const ContactSink&)>;
ReadResult ReadAllContacts(std::string_view bytes, const ContactsRead& read);
ReadResult ReadContacts(std::string_view bytes);

}  // namespace tavlik::contacts
