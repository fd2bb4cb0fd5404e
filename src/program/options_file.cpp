#include "program/options_file.h"

#include <cstring>

#include "base/failure.h"
#include "base/small_file.h"
#include "base/text_rules.h"

namespace tavlik {
namespace {

// An options file is a few lines; anything longer is no options file.
constexpr std::size_t kMostBytes = std::size_t{64} * 1024;

// A value that begins with "~" alone or "~/" is under the home folder.
std::string WithHome(std::string_view value, std::string_view home) {
  if (value == "~" || value.starts_with("~/"))
    return std::string(home) + std::string(value.substr(1));
  return std::string(value);
}

std::vector<std::string> LineWords(std::string_view line, std::string_view home) {
  const std::size_t blank = line.find_first_of(" \t");
  std::string option(line.substr(0, blank));
  if (const std::size_t equals = option.find('='); equals != std::string::npos)
    option = option.substr(0, equals + 1) + WithHome(option.substr(equals + 1), home);
  if (blank == std::string_view::npos) return {option};
  const std::string_view value = TrimBlanksAndTabs(line.substr(blank));
  if (value.empty()) return {option};
  return {option, WithHome(value, home)};
}

}  // namespace

std::string OptionsFilePath(const char* xdgConfigHome, const char* home) {
  if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/')
    return std::string(xdgConfigHome) + "/tavlik/options";
  if (home != nullptr && home[0] == '/')
    return std::string(home) + "/.config/tavlik/options";
  return "";
}

std::vector<RememberedLine> RememberedLines(std::string_view text,
                                            std::string_view home) {
  std::vector<RememberedLine> lines;
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = TrimBlanksAndTabs(line);
    if (line.empty() || line.front() == '#') continue;
    lines.push_back({number, LineWords(line, home)});
  }
  return lines;
}

RememberedRead ReadRememberedOptions(const std::string& path, std::string_view home) {
  // A file that cannot be seen (missing, or behind a folder this user may
  // not enter, as another user's home is) is no file; one that is there
  // but cannot be read, or is no file of options at all, is a fault to tell.
  if (path.empty()) return {};
  const SmallFile file = ReadSmallFile(path, kMostBytes);
  switch (file.status) {
    case SmallFile::Status::Read:
      return {RememberedLines(file.bytes, home), ""};
    case SmallFile::Status::Missing:
      return {};
    case SmallFile::Status::NotRegular: {
      const std::string kind = NotRegularKind(file.info.st_mode);
      return {{},
              path + (kind.starts_with("a ") ? " is " + kind + ", not a regular file"
                                             : " is not a regular file")};
    }
    case SmallFile::Status::TooLong:
      return {{}, path + " is larger than 64 KiB, too long for an options file"};
    case SmallFile::Status::Unopenable:
    case SmallFile::Status::Unreadable:
      break;
  }
  return {{}, "cannot read " + path + ": " + ErrorText(file.error)};
}

}  // namespace tavlik
