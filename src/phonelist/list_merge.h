#pragma once
// A saved change merged into the list as the file now holds it: what a save
// applies when another program changed the file since it was read.
#include <cstddef>
#include <optional>
#include <vector>

#include "phonelist/phone_list.h"

namespace tavlik {

// One change to the list, as a save applies it.
struct ListChange {
  enum class Kind {
    None,       // the list saved as it is (after a manual or incoming call)
    Add,        // entry appended
    Replace,    // entry `index` gets the name, note and number of entry
    Remove,     // entry `index` deleted
    CountCall,  // entry `index` gets one call more
  };
  Kind kind = Kind::None;
  int index = 0;
  PhoneEntry entry;
};

bool SameEntry(const PhoneEntry& a, const PhoneEntry& b);
bool SameEntries(const std::vector<PhoneEntry>& a, const std::vector<PhoneEntry>& b);

// Where `wanted`, entry `index` (from 1) of the list as it was read, stands
// in entries: the same place when it is there unchanged, else the first
// place that holds it unchanged.
std::optional<std::size_t> LocateEntry(const std::vector<PhoneEntry>& entries,
                                       const PhoneEntry& wanted, int index);

// Applies change to entries; before is the entry `change.index` concerned
// as the list was read (null for an add or none). False, with entries as
// they were, when it does not apply: the entry is gone or changed, or the
// list is full.
bool ApplyChange(std::vector<PhoneEntry>& entries, const ListChange& change,
                 const PhoneEntry* before);

}  // namespace tavlik
