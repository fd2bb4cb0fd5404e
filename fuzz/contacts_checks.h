#pragma once
// What the vcard and contacts_csv targets check after reading a file: the
// entries fit the list file, the import keeps them whole, a list made by an
// import reads back unchanged through its own export, the CSV export has no
// cell a spreadsheet would take as a formula, and a file read a few bytes
// at a time gives what it gives read whole.
#include <algorithm>
#include <string>
#include <vector>

#include "contacts/contacts_file.h"
#include "contacts/csv_rows.h"
#include "contacts/entry_mapping.h"
#include "contacts/list_import.h"
#include "fuzz_check.h"
#include "phonelist/list_file.h"

namespace tavlik::fuzz {

inline void CheckEntryFits(const PhoneEntry& entry) {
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
inline std::vector<PhoneEntry> ImportedList(const contacts::ReadResult& read) {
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

inline void CheckReadsBack(const std::vector<PhoneEntry>& list,
                           const std::string& exported) {
  const contacts::ReadResult again = contacts::ReadContacts(exported);
  FUZZ_CHECK(again.error.empty() && again.unreadable == 0);
  const std::vector<PhoneEntry> back = ImportedList(again);
  FUZZ_CHECK(back.size() == list.size());
  FUZZ_CHECK(FormatListFile(back) == FormatListFile(list));
}

// The name, note and number cells of a CSV export (the count is a number).
inline void CheckCsvCellsGuarded(const std::string& exported) {
  const contacts::CsvRows rows = contacts::ReadCsvRows(exported, ',');
  for (const contacts::CsvRow& row : rows.rows) {
    for (std::size_t i = 0; i < row.size() && i < 3; ++i) {
      FUZZ_CHECK(row[i].empty() ||
                 std::string_view("=+-@\t\r").find(row[i][0]) == std::string_view::npos);
    }
  }
}

// Pieces of 7 bytes: a UTF-16 unit, a CR LF or a card mark cut in two.
inline void CheckReadInPieces(std::string_view bytes) {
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

}  // namespace tavlik::fuzz
