// Forms: several fields edited together.
#include "textwin/kit.h"

namespace tavlik::textwin {

void Kit::FormStart(int form, int, std::string_view endKeys, int) {
  forms_.at(form) = Form{std::string(endKeys), {}};
}

void Kit::FormField(int form, int n, int kind, int row, int column, int width, int colour,
                    int editColour, int, std::string_view allowed) {
  auto& fields = forms_.at(form).fields;
  if (static_cast<int>(fields.size()) < n) fields.resize(n);
  fields[n - 1] = Field{kind, row, column, width, colour, editColour, std::string(allowed)};
}

FormResult Kit::FormScreen(int, int startField, std::vector<std::string>&) {
  return FormResult{kEndEsc, startField};
}

}  // namespace tavlik::textwin
