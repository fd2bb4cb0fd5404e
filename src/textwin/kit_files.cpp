// The file lister for pick lists of file names.
#include <algorithm>

#include "base/file_ops.h"
#include "base/text_rules.h"
#include "textwin/kit.h"

namespace tavlik::textwin {

namespace {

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
  const std::string pattern = InCapitals(mask);
  std::vector<std::string> names;
  for (const std::string& file : OrdinaryFileNames()) {
    if (file.front() == '.') continue;  // hidden files are not offered
    const std::string name = InCapitals(file);
    if (Matches(pattern, name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  // "a.lst" and "A.LST" show as one name.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace tavlik::textwin
