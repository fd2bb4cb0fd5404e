/*
 * A three-way merge by table row: where both copies changed the same row, mine wins over now.
 */
#include "dialing/settings_merge.h"

#include "dialing/settings_table.h"

namespace tavlik {

Settings MergeSettings(const Settings& read, const Settings& mine, const Settings& now) {
  Settings merged = now;
  for (const SettingRow& row : SettingRows()) {
    if (TextOf(mine, row) != TextOf(read, row)) TextOf(merged, row) = TextOf(mine, row);
  }
  return merged;
}

}  // namespace tavlik
