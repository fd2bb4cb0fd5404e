// The contact formats' readers on arbitrary bytes, each row of the table
// in turn: what a reader makes of them maps to entries that fit the list,
// the import keeps them whole, and the list it makes reads back unchanged
// through each format's export, told as that format by its content (the
// CSV export with no cell a spreadsheet would take as a formula). Read a
// few bytes at a time, a file gives what it gives read whole.
#include <algorithm>
#include <string>
#include <vector>

#include "contacts/contact_formats.h"
#include "contacts/contacts_file.h"
#include "contacts/csv_rows.h"
#include "contacts/entry_mapping.h"
#include "contacts/list_export.h"
#include "contacts/list_import.h"
#include "fuzz_check.h"
#include "phonelist/list_file.h"

namespace tavlik::fuzz {
namespace {

void CheckEntryFits(const PhoneEntry& entry) {
  FUZZ_CHECK(!entry.name.empty() && entry.name.size() <= 36);
  FUZZ_CHECK(entry.note.size() <= 60 && !entry.number.empty() &&
             entry.number.size() <= 60);
  for (const std::string* text : {&entry.name, &entry.note, &entry.number}) {
    // No control byte reaches a list from outside.
    for (const char c : *text) {
      FUZZ_CHECK(static_cast<unsigned char>(c) >= 32 && c != 127);
    }
    FUZZ_CHECK(text->empty() || text->back() != ' ');
  }
  // Only the user's own export, with --keep-macros, brings macro letters.
  FUZZ_CHECK(entry.number.find_first_of("ABCDEFGHIJ") == std::string::npos);
}

// The list an import into an empty list makes of contacts.
std::vector<PhoneEntry> ImportedList(const contacts::ReadResult& read) {
  const contacts::MappedEntries mapped =
      contacts::ContactsToEntries(read.contacts, {"00"});
  for (const PhoneEntry& entry : mapped.entries) CheckEntryFits(entry);
  const contacts::ImportOutcome outcome = contacts::ImportIntoList("", mapped);
  FUZZ_CHECK(outcome.error.empty());
  FUZZ_CHECK(outcome.added + outcome.duplicates + outcome.leftOut ==
             static_cast<int>(mapped.entries.size()));
  if (outcome.added == 0) return {};
  const ListFileContents list = ParseListFile(outcome.bytes);
  FUZZ_CHECK(list.end == ListFileContents::End::Complete);
  FUZZ_CHECK(static_cast<int>(list.entries.size()) == outcome.added);
  return list.entries;
}

void CheckReadsBack(const std::vector<PhoneEntry>& list,
                    const contacts::ContactFormat& format) {
  const std::string exported = format.write(list);
  FUZZ_CHECK(contacts::DetectContactsFormat(exported) == &format);
  const contacts::ReadResult again = contacts::ReadContacts(exported);
  FUZZ_CHECK(again.error.empty() && again.unreadable == 0);
  const std::vector<PhoneEntry> back = ImportedList(again);
  FUZZ_CHECK(back.size() == list.size());
  FUZZ_CHECK(FormatListFile(back) == FormatListFile(list));
}

// The name, note and number cells of a CSV export (the count is a number).
void CheckCsvCellsGuarded(const std::string& exported) {
  const contacts::CsvRows rows = contacts::ReadCsvRows(exported, ',');
  for (const contacts::CsvRow& row : rows.rows) {
    for (std::size_t i = 0; i < row.size() && i < 3; ++i) {
      FUZZ_CHECK(row[i].empty() ||
                 std::string_view("=+-@\t\r").find(row[i][0]) == std::string_view::npos);
    }
  }
}

// Pieces of 7 bytes: a UTF-16 unit, a CR LF or a card mark cut in two.
void CheckReadInPieces(std::string_view bytes) {
  const contacts::ReadResult whole = contacts::ReadContacts(bytes);
  const ByteSource source = [bytes](char* buffer, std::size_t size) mutable {
    const std::size_t n = std::min({size, bytes.size(), std::size_t{7}});
    std::copy_n(bytes.data(), n, buffer);
    bytes.remove_prefix(n);
    return n;
  };
  std::vector<contacts::Contact> pieces;
  const contacts::ReadSummary summary = contacts::ReadContacts(
      source, [&pieces](contacts::Contact&& c) { pieces.push_back(std::move(c)); });
  FUZZ_CHECK(summary.error == whole.error && summary.unreadable == whole.unreadable);
  FUZZ_CHECK(pieces.size() == whole.contacts.size());
  const auto entries = [](const std::vector<contacts::Contact>& c) {
    return FormatListFile(contacts::ContactsToEntries(c, {"00"}).entries);
  };
  FUZZ_CHECK(entries(pieces) == entries(whole.contacts));
}

// What the format's reader makes of bytes, as the import would read them
// had their first bytes told that format.
contacts::ReadResult ReadAs(const contacts::ContactFormat& format,
                            std::string_view bytes) {
  return contacts::ReadAllContacts(
      bytes, [&format](const ByteSource& source, const contacts::ContactSink& sink) {
        return contacts::ReadContactsAs(format, source, sink);
      });
}

}  // namespace
}  // namespace tavlik::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fuzz = tavlik::fuzz;
  const std::string_view bytes = fuzz::AsText(data, size);
  fuzz::CheckReadInPieces(bytes);
  for (const tavlik::contacts::ContactFormat& format :
       tavlik::contacts::ContactFormats()) {
    const tavlik::contacts::ReadResult read = fuzz::ReadAs(format, bytes);
    if (!read.error.empty()) continue;
    const auto list = fuzz::ImportedList(read);
    if (list.empty()) continue;
    for (const tavlik::contacts::ContactFormat* writer :
         tavlik::contacts::ExportFormats())
      fuzz::CheckReadsBack(list, *writer);
    fuzz::CheckCsvCellsGuarded(tavlik::contacts::FormatListCsv(list));
  }
  return 0;
}
