#pragma once
// Reads CSV address books: this program's own export (Name,Note,Number,
// Calls) and the header rows the common address books write: one "Name"
// column or "First Name"/"Middle Name"/"Last Name"; numbers in "Phone 1 -
// Value" columns with their "Phone 1 - Type" (or "- Label"), or in columns
// such as "Mobile Phone", "Home Phone", "Business Fax"; the note from
// "Organization"/"Company", an e-mail column or "Notes".
#include "base/line_reader.h"
#include "contacts/contact.h"

namespace tavlik::contacts {

// Read a piece at a time from source. A file whose first row names no
// column of numbers has no usable header: an error for the whole file.
ReadSummary ReadContactsCsv(const ByteSource& source, const ContactSink& sink);

}  // namespace tavlik::contacts
