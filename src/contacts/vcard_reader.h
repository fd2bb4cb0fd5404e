#pragma once
// Reads vCard 2.1, 3.0 and 4.0 files as phones, address books and mail
// programs write them: folded lines, quoted-printable and CHARSET= (2.1),
// backslash escapes, grouped properties (item1.TEL), TYPE= in each of its
// forms, several cards in one file.
#include "base/line_reader.h"
#include "contacts/contact.h"

namespace tavlik::contacts {

// Read a piece at a time from source. A card that cannot be read (a line
// that is no property, a card begun inside another) is counted in
// unreadable; a file that ends inside a card is an error for the whole file.
ReadSummary ReadVCards(const ByteSource& source, const ContactSink& sink);

}  // namespace tavlik::contacts
