// Forms: several fields at screen positions, edited one after another.
#include <algorithm>
#include <stdexcept>
#include <utility>

#include "textwin/kit.h"

namespace tavlik::textwin {

// Keeps forms as lists of numbered fields and runs a form as a ring of field edits. Starting a
// form empties it, and defining a field again drops its typed texts and scheme, so the calls go
// form, field, then extras. FormScreen draws all the fields, then passes them one by one to
// EditField, which works on the caller's texts in place, until an edit ends the form.
void Kit::FormStart(int form, int, std::string_view endKeys, int) {
  forms_.at(form) = Form{std::string(endKeys), {}};
}

void Kit::FormField(int form, int n, int kind, int row, int column, int width, int colour,
                    int editColour, int, std::string_view allowed) {
  if (n < 1) throw std::logic_error("form fields are numbered from 1");
  auto& fields = forms_.at(form).fields;
  // Fields may be defined in any order: field 3 first makes the list three long, and fields 1 and
  // 2 hold defaults until their own call.
  if (static_cast<int>(fields.size()) < n) fields.resize(n);
  fields[n - 1] = Field{
      kind, row, column, width, colour, editColour, std::string(allowed), {}, {}, {}};
}

void Kit::FieldTypedText(int form, int n, std::uint8_t typed, std::string_view text) {
  auto& fields = forms_.at(form).fields;
  if (n < 1 || n > static_cast<int>(fields.size()))
    throw std::logic_error("typed text for a field that is not defined");
  fields[n - 1].typedTexts.emplace_back(typed, text);
}

void Kit::FieldAfterScheme(int form, int n, std::string_view scheme,
                           std::string_view allowed) {
  auto& fields = forms_.at(form).fields;
  if (n < 1 || n > static_cast<int>(fields.size()))
    throw std::logic_error("a scheme for a field that is not defined");
  fields[n - 1].scheme = scheme;
  fields[n - 1].schemeAllowed = allowed;
}

FormResult Kit::FormScreen(int form, int startField, std::vector<std::string>& texts,
                           PickWatch* watch) {
  const Form& f = forms_.at(form);
  // The watch is the form's for as long as it runs, however it ends.
  struct WatchScope {
    PickWatch*& slot;
    PickWatch* const before;
    ~WatchScope() { slot = before; }
  } const scope{formWatch_, std::exchange(formWatch_, watch)};
  const int count = static_cast<int>(f.fields.size());
  if (count == 0) throw std::logic_error("form without fields");
  // The list only grows: missing texts start empty, and texts beyond the last field are kept.
  if (static_cast<int>(texts.size()) < count) texts.resize(count);
  for (int n = 0; n < count; ++n) DrawField(f.fields[n], texts[n], false);

  int current = std::clamp(startField, 1, count);
  for (;;) {
    const Field& field = f.fields[current - 1];
    const EditEnd end = EditField(field, texts[current - 1], true, f.endKeys, "");
    DrawField(field, texts[current - 1], false);
    if (end.kind == EditEnd::Kind::End) {
      for (auto& text : texts) text = Trimmed(text);
      HideCursor();
      return FormResult{end.endKey, current};
    }
    // Both directions wrap. With three fields, Next on field 3 gives 3 % 3 + 1 = 1, and going back
    // from field 1 gives (1 + 3 - 2) % 3 + 1 = 3.
    current = end.kind == EditEnd::Kind::Next ? current % count + 1
                                              : (current + count - 2) % count + 1;
  }
}

}  // namespace tavlik::textwin
