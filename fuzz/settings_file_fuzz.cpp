// The settings reader on arbitrary bytes and the writer's round trip.
#include <algorithm>
#include <string>

#include "dialing/settings_file.h"
#include "dialing/settings_table.h"
#include "fuzz_check.h"

namespace {

using tavlik::Letters;
using tavlik::SettingRow;
using tavlik::Settings;
using tavlik::TextOf;

// No value read from a file can hold a line end, so this marks a field that
// the reader has not touched.
const std::string kUntouched = "untouched\n";

Settings Untouched() {
  Settings settings;
  for (const SettingRow& row : tavlik::SettingRows()) TextOf(settings, row) = kUntouched;
  return settings;
}

bool SameTexts(const Settings& a, const Settings& b) {
  return std::ranges::all_of(tavlik::SettingRows(), [&](const SettingRow& row) {
    return TextOf(a, row) == TextOf(b, row);
  });
}

bool HasSmallLetter(std::string_view text) {
  return text.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = tavlik::fuzz::AsText(data, size);
  Settings read = Untouched();
  const bool whole = tavlik::ParseSettings(bytes, read);
  // The lines are read in order: the settings read come first. The file is
  // whole exactly when the last line every file holds was there; then the
  // optional rows after it are set too, from the file or to their defaults.
  const auto rows = tavlik::SettingRows();
  bool untouchedSeen = false;
  for (const SettingRow& row : rows) {
    const std::string& text = TextOf(read, row);
    FUZZ_CHECK(!(untouchedSeen && text != kUntouched));
    untouchedSeen = untouchedSeen || text == kUntouched;
    if (row.onRead == Letters::kCapitals && text != kUntouched)
      FUZZ_CHECK(!HasSmallLetter(text));
  }
  const SettingRow& lastRequired = rows[tavlik::kRequiredLines - 1];
  FUZZ_CHECK(whole == (TextOf(read, lastRequired) != kUntouched));
  FUZZ_CHECK(whole == !untouchedSeen);
  if (!whole) return 0;

  const std::string written = tavlik::FormatSettings(read);
  Settings again;
  FUZZ_CHECK(tavlik::ParseSettings(written, again));
  FUZZ_CHECK(SameTexts(read, again));
  FUZZ_CHECK(tavlik::FormatSettings(again) == written);
  // One line a setting, each ended by CR LF, with no other line end inside.
  std::size_t lines = 0;
  for (std::size_t at = 0; at < written.size(); ++lines) {
    const std::size_t end = written.find_first_of("\r\n", at);
    FUZZ_CHECK(end != std::string::npos && written.compare(end, 2, "\r\n") == 0);
    at = end + 2;
  }
  FUZZ_CHECK(lines == rows.size());
  return 0;
}
