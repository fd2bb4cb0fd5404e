#pragma once
// The command-line transfers, run before (and instead of) the full screen:
//   tavlik --import FILE [LIST]       adds FILE's contacts to LIST
//   tavlik --export WORD [LIST]       writes LIST to standard output
//   tavlik --export-log csv [LIST]    writes LIST's call log to standard output
// Each returns the exit status: 0 done, 1 when it could not be done (with a
// one-line message on standard error and nothing written).
#include <string>

#include "contacts/contact_formats.h"
#include "contacts/entry_mapping.h"

namespace tavlik::contacts {

// file "-" reads standard input; the summary line goes to standard output.
int RunImport(const std::string& file, const std::string& listName,
              const MappingOptions& options);
// format: a row of the formats' table that writes lists.
int RunExport(const ContactFormat& format, const std::string& listName);
int RunExportLog(const std::string& listName);

}  // namespace tavlik::contacts
