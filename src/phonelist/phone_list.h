#pragma once
// The one telephone list in memory.
#include <cstdint>
#include <string>
#include <vector>

namespace tavlik {

inline constexpr int kListCapacity = 300;
inline constexpr int kNameWidth = 36;
inline constexpr int kNoteWidth = 60;
inline constexpr int kNumberWidth = 60;

struct PhoneEntry {
  std::string name;    // at most 36 characters, no trailing blanks
  std::string note;    // at most 60 characters
  std::string number;  // at most 60 characters, no trailing blanks
  std::int16_t calls = 0;
  // The note padded to 60, " │ Calls:" and the count text as read.
  std::string displayLine;
};

// The list file as this program last read or wrote it: before a rewrite the
// program checks that the file still holds this.
struct ListSeen {
  bool exists = false;
  std::vector<PhoneEntry> entries;
};

struct PhoneList {
  std::string listName = "tavlik";
  std::vector<PhoneEntry> entries;  // entries[i - 1] is entry i
  int current = 1;                  // highlighted entry of the main list
  int selected = 1;                 // current when the main list was left
  std::string tags;                 // one toolkit tag mark or blank per entry, or empty
  ListSeen seen;

  int count() const { return static_cast<int>(entries.size()); }
  PhoneEntry& entry(int i) { return entries.at(static_cast<std::size_t>(i - 1)); }
  const PhoneEntry& entry(int i) const {
    return entries.at(static_cast<std::size_t>(i - 1));
  }
  std::string FileName() const { return listName + ".lst"; }
  std::string LogName() const { return listName + ".log"; }
  std::string BackupName() const { return listName + ".old"; }
};

}  // namespace tavlik
