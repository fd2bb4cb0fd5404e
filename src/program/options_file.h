#pragma once
// Remembered options: $XDG_CONFIG_HOME/tavlik/options (else
// ~/.config/tavlik/options) holds command-line options, one a line, read
// before the command line. Blank lines and lines beginning with "#" are
// skipped; a leading "~" of a value is the home folder.
#include <string>
#include <string_view>
#include <vector>

#include "program/command_line.h"

namespace tavlik {

// The file's path from the environment's values (null when unset); "" when
// neither gives an absolute folder.
std::string OptionsFilePath(const char* xdgConfigHome, const char* home);

// The lines of the file's text as words: "--com1 /dev/ttyUSB0" gives the
// option and the rest of the line as its value ("--dir ~/My Phone" keeps its
// blank), "--caller-id" one word.
std::vector<RememberedLine> RememberedLines(std::string_view text, std::string_view home);

struct RememberedRead {
  std::vector<RememberedLine> lines;
  std::string error;  // "" when the file was read or is missing
};
// Only a regular file of at most 64 KiB is read: anything else (a FIFO, a
// device behind a link, a larger file) is an error naming it, found without
// blocking on it.
RememberedRead ReadRememberedOptions(const std::string& path, std::string_view home);

}  // namespace tavlik
