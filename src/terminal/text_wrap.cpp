/*
 * Fills each line with as many words as fit, joining them with one blank however many stood
 * between them. Lengths are counted in bytes.
 */
#include "terminal/text_wrap.h"

#include <algorithm>

namespace tavlik::terminal {

std::vector<std::string> WrapWords(std::string_view text, int width) {
  // At least 1, or the cutting loop below would never shorten the word.
  const std::size_t limit = static_cast<std::size_t>(std::max(1, width));
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    std::size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(at, end - at);
    at = end;
    while (word.size() > limit) {  // a word wider than the window
      if (!line.empty()) lines.push_back(std::move(line)), line.clear();
      lines.emplace_back(word.substr(0, limit));
      word.remove_prefix(limit);
    }
    if (word.empty()) continue;
    // The 1 is the joining blank: at width 5, "ab" and "cd" share a line, as 2 + 1 + 2 is 5.
    if (!line.empty() && line.size() + 1 + word.size() > limit) {
      lines.push_back(std::move(line));
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace tavlik::terminal
