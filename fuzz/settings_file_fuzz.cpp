// The settings reader on arbitrary bytes and the writer's round trip.
#include <string>

#include "dialing/settings_file.h"
#include "fuzz_check.h"

namespace {

using tavlik::Settings;

// No value read from a file can hold a line end, so this marks a field that
// the reader has not touched.
const std::string kUntouched = "untouched\n";

Settings Untouched() {
  Settings settings;
  for (std::string* field :
       {&settings.comPort, &settings.baudRate, &settings.fileViewer, &settings.dialMode,
        &settings.pauseSeconds, &settings.initString, &settings.hangUpCommand,
        &settings.ignoreDigits}) {
    *field = kUntouched;
  }
  for (std::string& macro : settings.macros) macro = kUntouched;
  return settings;
}

bool SameTexts(const Settings& a, const Settings& b) {
  return a.comPort == b.comPort && a.baudRate == b.baudRate &&
         a.fileViewer == b.fileViewer && a.dialMode == b.dialMode &&
         a.pauseSeconds == b.pauseSeconds && a.initString == b.initString &&
         a.hangUpCommand == b.hangUpCommand && a.ignoreDigits == b.ignoreDigits &&
         a.macros == b.macros;
}

bool HasSmallLetter(std::string_view text) {
  return text.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = tavlik::fuzz::AsText(data, size);
  Settings read = Untouched();
  const bool whole = tavlik::ParseSettings(bytes, read);
  // Line 18 is the last one read: it is set exactly when all were there.
  FUZZ_CHECK(whole == (read.macros[9] != kUntouched));
  if (read.fileViewer != kUntouched) FUZZ_CHECK(!HasSmallLetter(read.fileViewer));
  if (read.dialMode != kUntouched) FUZZ_CHECK(!HasSmallLetter(read.dialMode));
  if (!whole) return 0;

  const std::string written = tavlik::FormatSettings(read);
  Settings again;
  FUZZ_CHECK(tavlik::ParseSettings(written, again));
  FUZZ_CHECK(SameTexts(read, again));
  FUZZ_CHECK(tavlik::FormatSettings(again) == written);
  // 18 lines, each ended by CR LF, with no other line end inside.
  std::size_t lines = 0;
  for (std::size_t at = 0; at < written.size(); ++lines) {
    const std::size_t end = written.find_first_of("\r\n", at);
    FUZZ_CHECK(end != std::string::npos && written.compare(end, 2, "\r\n") == 0);
    at = end + 2;
  }
  FUZZ_CHECK(lines == 18);
  return 0;
}
