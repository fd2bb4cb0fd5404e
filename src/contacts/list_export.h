#pragma once
// A list written out for other programs, in UTF-8; both forms read back
// through the import into the same entries.
#include <string>
#include <vector>

#include "phonelist/phone_list.h"

namespace tavlik::contacts {

// vCard 4.0, one card per entry: FN, TEL (a tel: URI where the number is
// one, else the number as text), NOTE, and the call count in X-TAVLIK-CALLS.
std::string FormatVCard(const std::vector<PhoneEntry>& entries);
// CSV (RFC 4180, CR LF) with the header Name,Note,Number,Calls.
std::string FormatListCsv(const std::vector<PhoneEntry>& entries);
// A CSV field, quoted when it holds a comma, a quote, a line break or a
// blank at either end.
std::string CsvField(std::string_view text);
// A text as a spreadsheet cell that is never a formula: one that would
// begin with =, +, -, @, a tab or a CR gets a leading apostrophe (and so
// does one that would otherwise be read back wrongly: an apostrophe
// followed by such a text). FromSpreadsheetCell takes it off again.
std::string ToSpreadsheetCell(std::string_view text);
std::string FromSpreadsheetCell(std::string_view cell);
// A CP437 text as a guarded CSV field in UTF-8.
std::string CsvCell(std::string_view cp437);

}  // namespace tavlik::contacts
