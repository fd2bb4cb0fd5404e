// The file lister for pick lists of file names.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "textwin/kit.h"
#include "textwin/kit_rules.h"

namespace tavlik::textwin {

namespace {

std::string Capitals(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(rules::Capital(static_cast<std::uint8_t>(c)));
  return out;
}

// Wildcard match: "*" any run of characters, "?" any one character. Both
// sides are given in capitals.
bool Matches(std::string_view mask, std::string_view name) {
  std::size_t m = 0, n = 0;
  std::size_t starAt = std::string_view::npos, resumeAt = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || mask[m] == name[n])) {
      ++m;
      ++n;
    } else if (m < mask.size() && mask[m] == '*') {
      starAt = m++;
      resumeAt = n;
    } else if (starAt != std::string_view::npos) {
      m = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace

std::vector<std::string> Kit::FilePicker(std::string_view mask) const {
  namespace fs = std::filesystem;
  const std::string pattern = Capitals(mask);
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator it(".", error);
  if (error) return names;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    std::error_code statError;
    if (!it->is_regular_file(statError)) continue;  // directories never
    const std::string file = it->path().filename().string();
    if (file.front() == '.') continue;  // hidden files are not offered
    const std::string name = Capitals(file);
    if (Matches(pattern, name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  // "a.lst" and "A.LST" show as one name.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace tavlik::textwin
