#pragma once
// Outside text (a command-line word, a file or device name) made safe to
// print on a terminal: control characters never reach it as such.
#include <string>
#include <string_view>

namespace tavlik {

// Control characters in caret form: ESC as "^[", BEL as "^G", DEL as "^?";
// a C1 control written in UTF-8 (U+0080 to U+009F) as "M-" and the caret
// form of its low seven bits, as cat -v shows them. Everything else,
// other UTF-8 included, is kept.
std::string VisibleText(std::string_view text);

}  // namespace tavlik
