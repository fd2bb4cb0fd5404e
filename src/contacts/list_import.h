#pragma once
// Adds mapped entries to a list file's bytes: the existing entries keep
// their bytes exactly, the new ones follow in the list file's format.
#include <string>
#include <string_view>

#include "contacts/entry_mapping.h"

namespace tavlik::contacts {

struct ImportOutcome {
  std::string error;  // non-empty: the list cannot take an import
  std::string bytes;  // the new list file (only when added > 0)
  int added = 0;
  int duplicates = 0;  // the same person and number already in the list
  int leftOut = 0;     // past the list's 300 entries
};

// existing: the list file as it is on disk ("" when there is none).
ImportOutcome ImportIntoList(std::string_view existing, const MappedEntries& mapped);

}  // namespace tavlik::contacts
