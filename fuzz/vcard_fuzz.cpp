// The vCard reader on arbitrary bytes: what it reads maps to entries that
// fit the list, and the list an import makes reads back through the vCard
// export as the same entries; read in small pieces, the file gives the same.
#include "contacts/list_export.h"
#include "contacts/vcard_reader.h"
#include "contacts_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = tavlik::fuzz::AsText(data, size);
  tavlik::fuzz::CheckReadInPieces(bytes);
  const tavlik::contacts::ReadResult read = tavlik::contacts::ParseVCards(bytes);
  if (!read.error.empty()) return 0;
  const auto list = tavlik::fuzz::ImportedList(read);
  if (!list.empty())
    tavlik::fuzz::CheckReadsBack(list, tavlik::contacts::FormatVCard(list));
  return 0;
}
