#pragma once
// The list file: three CP437 lines per entry, each ended by CR LF.
//   name padded or cut to 36, directly followed by the signed count text
//   note padded or cut to 60
//   number padded or cut to 60
// Reading also accepts lines ended by LF alone; a CR that no LF follows is a
// character of its line (a note may hold one). The file ends at its physical
// end or at a Ctrl-Z where a name line would begin. Reading stops after the
// 300th entry and keeps of each line only what its field holds.
#include <string>
#include <string_view>
#include <vector>

#include "base/line_reader.h"
#include "phonelist/phone_list.h"

namespace tavlik {

struct ListFileContents {
  enum class End {
    Complete,     // every entry whole
    InsideFirst,  // the file ended inside (or could not hold) entry 1
    InsideLater,  // ... inside a later entry
  };
  std::vector<PhoneEntry> entries;  // at most 300; the rest is ignored
  End end = End::Complete;
};

inline constexpr LineEnds kListLineEnds = LineEnds::CrLfOrLf;

// size: the bytes the source holds where that is known (the file's size).
ListFileContents ParseListFile(const ByteSource& source, std::size_t size = 0);
ListFileContents ParseListFile(std::string_view bytes);
std::string FormatListFile(const std::vector<PhoneEntry>& entries);

// An entry made from typed texts: calls 0 (or as given), display line built.
PhoneEntry MakeEntry(std::string_view name, std::string_view note,
                     std::string_view number, std::int16_t calls = 0);
// The note padded to 60 + " │ Calls:" + countText.
std::string DisplayLine(std::string_view note, std::string_view countText);

PhoneEntry SampleEntry();

}  // namespace tavlik
