#include "base/visible_text.h"

#include <gtest/gtest.h>

namespace tavlik {
namespace {

TEST(VisibleText, ControlCharactersShowInCaretForm) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"--plain", "--plain"},
      {"--x\x1b[31m\a", "--x^[[31m^G"},
      {std::string("a\0b", 3), "a^@b"},
      {"tab\there\nnext\r", "tab^Ihere^Jnext^M"},
      {"del\x7f", "del^?"},
      {"\x1f", "^_"},
      // UTF-8 letters stay; a C1 control (U+009B, a CSI) does not.
      {"caf\xC3\xA9 \xC2\xA0", "caf\xC3\xA9 \xC2\xA0"},
      {"\xC2\x9B"
       "2J",
       "M-^[2J"},
      {"\xC2\x80", "M-^@"},
      {"end\xC2", "end\xC2"},
  };
  for (const Case& c : cases) EXPECT_EQ(VisibleText(c.in), c.out) << c.out;
}

}  // namespace
}  // namespace tavlik
