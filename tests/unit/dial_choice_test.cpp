// Which entry a dial from the list takes, and how the number is shown.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "shell/dial_sequence.h"

namespace tavlik {
namespace {

// Tags as the main list keeps them: '>' in the picture stands for code 16.
std::string Tags(std::string picture) {
  // The picture comes in by value, so the swap changes only this copy. Character i stands for
  // entry i + 1: "  >   > " tags entries 3 and 7.
  for (char& c : picture) {
    if (c == '>') c = '\x10';
  }
  return picture;
}

// The search starts just behind the last dialled position and wraps: with tags on 3 and 7,
// position 3 gives 7, and 7 gives 3 again.
TEST(ChooseDialEntry, TakesTheNextTagOrTheSelectedEntry) {
  struct Case {
    const char* what;
    std::string tags;
    // Each value is the entry it stood behind, 0 meaning before the first. One at 3 still comes
    // next when position 3 was dialled last.
    std::vector<int> gone;  // where tagged entries that are gone stood
    int taggedDialPos;
    int selected;
    int count;
    int entry;
    // Falls back to 0 when the selected entry is taken, even if it was 7 before.
    int position;
    // An index into gone, not a position: {7, 0} with three entries gives 1. Index 0 differs from
    // empty, and entry is 0 whenever this is set.
    std::optional<std::size_t> goneComes;
  };
  const Case cases[] = {
      {"no tags at all", "", {}, 0, 4, 8, 4, 0, {}},
      {"no tags leaves the rotation", "", {}, 7, 4, 8, 4, 0, {}},
      {"only blanks", "        ", {}, 3, 2, 8, 2, 0, {}},
      {"first tag from the start", Tags("  >   > "), {}, 0, 1, 8, 3, 3, {}},
      {"next tag after the last dialled", Tags("  >   > "), {}, 3, 1, 8, 7, 7, {}},
      {"wraps to the first tag", Tags("  >   > "), {}, 7, 1, 8, 3, 3, {}},
      {"the only tag again", Tags("  >     "), {}, 3, 5, 8, 3, 3, {}},
      {"tag on the first entry", Tags(">       "), {}, 0, 5, 8, 1, 1, {}},
      {"tag on the last entry", Tags("       >"), {}, 0, 5, 8, 8, 8, {}},
      {"position beyond the tags wraps", Tags(" >  "), {}, 9, 1, 4, 2, 2, {}},
      {"a mark past the list is no tag", Tags("   >"), {}, 0, 2, 3, 2, 0, {}},
      {"a gone one comes after the entry it came after",
       Tags(">  > "),
       {2},
       1,
       1,
       5,
       0,
       2,
       0},
      {"a gone one after the last dialled is passed",
       Tags(">  > "),
       {2},
       3,
       1,
       5,
       4,
       4,
       {}},
      {"a gone one before the first entry", Tags("  >"), {7, 0}, 0, 1, 3, 0, 0, 1},
      {"a gone one just after the last dialled", "     ", {3}, 3, 1, 5, 0, 3, 0},
      {"a gone one alone wraps", "     ", {1}, 4, 1, 5, 0, 1, 0},
  };
  for (const Case& c : cases) {
    const DialChoice choice =
        ChooseDialEntry(c.tags, c.gone, c.taggedDialPos, c.selected, c.count);
    EXPECT_EQ(choice.entry, c.entry) << c.what;
    EXPECT_EQ(choice.taggedDialPos, c.position) << c.what;
    EXPECT_EQ(choice.gone, c.goneComes) << c.what;
  }
}

TEST(ShownNumber, LongNumbersAreCutAtSeventy) {
  const std::string seventy(70, '5');
  EXPECT_EQ(ShownNumber(seventy), seventy);
  // The mark is added to the seventy kept digits, so 75 digits show as 73 characters.
  EXPECT_EQ(ShownNumber(seventy + "12345"), seventy + " >>");
  EXPECT_EQ(ShownNumber(""), "");
}

}  // namespace
}  // namespace tavlik
