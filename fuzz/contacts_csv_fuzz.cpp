// The CSV address book reader on arbitrary bytes: what it reads maps to
// entries that fit the list, and the list an import makes reads back
// through the CSV export (its cells guarded against formulas) as the same
// entries; read in small pieces, the file gives the same.
#include "contacts/csv_reader.h"
#include "contacts/list_export.h"
#include "contacts_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = tavlik::fuzz::AsText(data, size);
  tavlik::fuzz::CheckReadInPieces(bytes);
  const tavlik::contacts::ReadResult read = tavlik::contacts::ParseContactsCsv(bytes);
  if (!read.error.empty()) return 0;
  const auto list = tavlik::fuzz::ImportedList(read);
  if (list.empty()) return 0;
  const std::string exported = tavlik::contacts::FormatListCsv(list);
  tavlik::fuzz::CheckCsvCellsGuarded(exported);
  tavlik::fuzz::CheckReadsBack(list, exported);
  return 0;
}
