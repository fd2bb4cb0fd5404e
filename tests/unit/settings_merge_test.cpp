// A settings save over a file another copy saved meanwhile: only what this
// copy changed goes over it.
#include "dialing/settings_merge.h"

#include <gtest/gtest.h>

#include <string>

#include "dialing/settings_table.h"
#include "test_files.h"

namespace tavlik {
namespace {

// The file as this copy read it.
Settings Read() {
  Settings s = testing::DefaultSettings({"9,"});
  s.initString = "ATZ";
  return s;
}

TEST(SettingsMerge, OnlyTheFieldsThisCopyChangedGoOverTheFileAsItNowIs) {
  Settings mine = Read();
  mine.macros[2] = "1800CARD";  // the macro screen
  Settings now = Read();
  now.baudRate = "9600";  // another copy's configure screen
  now.macros[0] = "8,";
  Settings merged = MergeSettings(Read(), mine, now);
  EXPECT_EQ(merged.baudRate, "9600");
  EXPECT_EQ(merged.macros[0], "8,");
  EXPECT_EQ(merged.macros[2], "1800CARD");
  EXPECT_EQ(merged.comPort, "1");

  // Both changed one field: this save is the later one and wins it.
  mine = Read();
  mine.baudRate = "2400";
  mine.ignoreDigits = "1";
  merged = MergeSettings(Read(), mine, now);
  EXPECT_EQ(merged.baudRate, "2400");
  EXPECT_EQ(merged.ignoreDigits, "1");
  EXPECT_EQ(merged.macros[0], "8,");

  // A field set back to what was read is no change.
  mine = Read();
  EXPECT_EQ(MergeSettings(Read(), mine, now).baudRate, "9600");
}

// Every row of the table, the ones added after this test was written too:
// this copy's change to it is kept, and another copy's change to the next
// row with it.
TEST(SettingsMerge, EveryRowOfTheTableIsMerged) {
  const auto rows = SettingRows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const SettingRow& row = rows[i];
    const SettingRow& other = rows[(i + 1) % rows.size()];
    SCOPED_TRACE(row.line);
    Settings mine = Read();
    TextOf(mine, row) = "mine " + TextOf(mine, row);
    Settings now = Read();
    TextOf(now, other) = "theirs " + TextOf(now, other);
    const Settings merged = MergeSettings(Read(), mine, now);
    for (const SettingRow& each : rows) {
      SCOPED_TRACE(each.line);
      const Settings& from = &each == &row ? mine : &each == &other ? now : Read();
      EXPECT_EQ(TextOf(merged, each), TextOf(from, each));
    }
  }
}

}  // namespace
}  // namespace tavlik
