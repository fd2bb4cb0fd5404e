#pragma once
// What the vcard and contacts_csv targets check after reading a file: the
// entries fit the list file, the import keeps them whole, and a list made
// by an import reads back unchanged through its own export.
#include <string>
#include <vector>

#include "contacts/contacts_file.h"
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

}  // namespace tavlik::fuzz
