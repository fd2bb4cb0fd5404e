/*
 * Starts from a copy of the file's present settings and lets Take overwrite the fields this copy
 * changed. Macros are compared one by one, so edits to different macros both survive. The fields
 * are named here by hand: one added to Settings needs its own Take line.
 */
#include "dialing/settings_merge.h"

#include <cstddef>
#include <string>

namespace tavlik {
namespace {

// With read "1" and mine "2", merged becomes "2" whatever it held.
void Take(std::string& merged, const std::string& read, const std::string& mine) {
  if (mine != read) merged = mine;
}

}  // namespace

Settings MergeSettings(const Settings& read, const Settings& mine, const Settings& now) {
  Settings merged = now;
  Take(merged.comPort, read.comPort, mine.comPort);
  Take(merged.baudRate, read.baudRate, mine.baudRate);
  Take(merged.fileViewer, read.fileViewer, mine.fileViewer);
  Take(merged.dialMode, read.dialMode, mine.dialMode);
  Take(merged.pauseSeconds, read.pauseSeconds, mine.pauseSeconds);
  Take(merged.initString, read.initString, mine.initString);
  Take(merged.hangUpCommand, read.hangUpCommand, mine.hangUpCommand);
  Take(merged.ignoreDigits, read.ignoreDigits, mine.ignoreDigits);
  for (std::size_t i = 0; i < merged.macros.size(); ++i) {
    Take(merged.macros[i], read.macros[i], mine.macros[i]);
  }
  return merged;
}

}  // namespace tavlik
