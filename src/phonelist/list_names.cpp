/*
 * Reduces file names and typed names to list names by cutting at the first dot and trimming
 * trailing blanks.
 */
#include "phonelist/list_names.h"

#include "base/text_rules.h"

namespace tavlik {
namespace {

constexpr std::size_t kNameLength = 8;

}  // namespace

std::string ListNameOfFile(std::string fileName) {
  if (const auto dot = fileName.find('.'); dot != std::string::npos && dot > 0) {
    fileName.resize(dot);
  }
  return std::string(TrimTrailingBlanks(Utf8Prefix(fileName, kNameLength)));
}

NameCheck CheckListName(std::string& name) {
  if (!name.empty() && name.front() == '.') return NameCheck::Abandon;
  if (const auto dot = name.find('.'); dot != std::string::npos) name.resize(dot);
  // The extension is gone before the wildcard test, so "ab.*" is accepted as "ab"; an empty name
  // is accepted too.
  name = std::string(TrimTrailingBlanks(name));
  // "/" would reach another directory: refused like the wildcards.
  if (name.find_first_of("*?/") != std::string::npos) return NameCheck::TypeAgain;
  return NameCheck::Accepted;
}

}  // namespace tavlik
