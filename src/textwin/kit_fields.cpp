// The field editor shared by input boxes and forms.
#include "textwin/kit.h"

namespace tavlik::textwin {

void Kit::InputOptions(int, int, int cursorAtStart, int typeOver, int) {
  cursorAtStart_ = cursorAtStart != 0;
  typeOver_ = typeOver != 0;
}

void Kit::DrawField(const Field&, const std::string&, bool) {}

Kit::EditEnd Kit::EditField(const Field&, std::string&, bool, std::string_view,
                            std::string_view) {
  return EditEnd{EditEnd::Kind::End, kEndEsc};
}

void Kit::InputBoxKeys(std::string_view endKeys, std::string_view allowed) {
  boxEndKeys_ = endKeys;
  boxAllowed_ = allowed;
}

InputResult Kit::InputBox(std::string_view, int, int, int, int, int, std::string_view text) {
  return InputResult{kEndEsc, std::string(text)};
}

void Kit::InputBoxClose(int) {}

}  // namespace tavlik::textwin
