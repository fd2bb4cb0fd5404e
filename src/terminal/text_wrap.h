#pragma once
// Breaking a text into lines between words.
#include <string>
#include <string_view>
#include <vector>

namespace tavlik::terminal {

// Lines of at most width characters, broken at blanks; a word longer than
// the width is cut.
std::vector<std::string> WrapWords(std::string_view text, int width);

}  // namespace tavlik::terminal
