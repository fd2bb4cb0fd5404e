// The field editor shared by input boxes and forms, and the input box.
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

#include "textwin/kit.h"
#include "textwin/kit_rules.h"

namespace tavlik::textwin {

namespace {

// The end code of a key that endKeys lists ("E" ESC, "R" ENTER, a digit n
// the function key Fn, "0" F10), or 0.
int EndCode(const Key& key, std::string_view endKeys) {
  if (key.FunctionNumber() != 0) return rules::FunctionEndCode(key, endKeys);
  if (key.Is(KeyCode::Esc) && rules::Has(endKeys, kEndsOnEsc)) return kEndEsc;
  if (key.Is(KeyCode::Enter) && rules::Has(endKeys, kEndsOnEnter)) return kEndEnter;
  return 0;
}

// The end code of a key that ends the field, or 0: a form ends on its own
// end keys; an input box on ENTER, ESC and its extra end keys.
int FieldEndCode(const Key& key, bool formEnds, std::string_view formEndKeys,
                 std::string_view boxEndKeys) {
  if (formEnds) return EndCode(key, formEndKeys);
  if (key.Is(KeyCode::Enter)) return kEndEnter;
  if (key.Is(KeyCode::Esc)) return kEndEsc;
  return EndCode(key, boxEndKeys);
}

// What typing ch enters in the field: the field's own text for it, else ch
// when the field allows it, else nothing (a refused key).
std::string TypedText(const std::vector<std::pair<std::uint8_t, std::string>>& texts,
                      std::string_view allowed, std::uint8_t ch) {
  for (const auto& [typed, text] : texts) {
    if (typed == ch) return text;
  }
  const bool ok = allowed.empty()
                      ? ch >= 32
                      : allowed.find(static_cast<char>(ch)) != std::string::npos;
  return ok ? std::string(1, static_cast<char>(ch)) : std::string();
}

// What the field's scheme rule makes of ch typed at pos of text (all of
// it replaced when replaceAll): taken as typed while the text is the
// scheme so far, or begins with it and ch is among the allowed after it;
// refused when it would begin with it otherwise, or break a scheme the text
// begins with; else the field's own rules decide.
enum class SchemeRule { None, AsTyped, Refused };
SchemeRule AfterScheme(std::string_view scheme, std::string_view allowed,
                       std::string text, std::size_t pos, bool replaceAll,
                       std::uint8_t ch) {
  if (scheme.empty()) return SchemeRule::None;
  if (replaceAll) {
    text.clear();
    pos = 0;
  }
  const auto begins = [&](std::string_view with) {
    const std::size_t shared = std::min(with.size(), scheme.size());
    return !with.empty() &&
           InSmallLetters(with.substr(0, shared)) == scheme.substr(0, shared);
  };
  const bool had = text.size() >= scheme.size() && begins(text);
  text.insert(pos, 1, static_cast<char>(ch));
  if (begins(text)) {
    if (pos < scheme.size() || allowed.find(static_cast<char>(ch)) != std::string::npos)
      return SchemeRule::AsTyped;
    return SchemeRule::Refused;
  }
  return had ? SchemeRule::Refused : SchemeRule::None;
}

}  // namespace

std::string Kit::Trimmed(std::string_view text) { return std::string(TrimBlanks(text)); }

void Kit::InputOptions(int, int, int cursorAtStart, int typeOver, int) {
  cursorAtStart_ = cursorAtStart != 0;
  typeOver_ = typeOver != 0;
}

void Kit::DrawField(const Field& field, const std::string& text, bool editing) {
  if (field.width <= 0) return;
  std::string shown = text.substr(0, std::min<std::size_t>(text.size(), field.width));
  shown.resize(field.width, ' ');
  picture_.Put(field.row, field.column, shown,
               static_cast<std::uint8_t>(editing ? field.editColour : field.colour));
}

// A field being edited: its text, the cursor and whether the next accepted
// character replaces the whole text (type-over).
struct Kit::EditState {
  const Field& field;
  std::string& text;
  bool formEnds;
  std::size_t pos = 0;
  bool replaceAll = false;

  std::size_t Width() const { return static_cast<std::size_t>(field.width); }
};

// Cursor and deletion keys; false for any other key. Each ends type-over.
bool Kit::EditMove(EditState& e, const Key& key) {
  std::string& text = e.text;
  switch (key.code) {
    case KeyCode::Backspace:
      if (e.pos > 0) text.erase(--e.pos, 1);
      break;
    case KeyCode::Delete:
      if (e.pos < text.size()) text.erase(e.pos, 1);
      break;
    case KeyCode::Left:
      if (e.pos > 0) --e.pos;
      break;
    case KeyCode::Right:
      if (e.pos < text.size()) ++e.pos;
      break;
    case KeyCode::Home:
      e.pos = 0;
      break;
    case KeyCode::End:
      e.pos = text.size();
      break;
    default:
      return false;
  }
  e.replaceAll = false;
  return true;
}

// Where a form's field is left for the next or the previous one, if the key
// leaves it.
std::optional<Kit::EditEnd> Kit::LeavesForm(const Key& key) {
  switch (key.code) {
    case KeyCode::Enter:
    case KeyCode::Tab:
    case KeyCode::Down:
      return EditEnd{EditEnd::Kind::Next, 0};
    case KeyCode::BackTab:
    case KeyCode::Up:
      return EditEnd{EditEnd::Kind::Previous, 0};
    default:
      return std::nullopt;
  }
}

std::optional<Kit::EditEnd> Kit::TypeInto(EditState& e, std::uint8_t typed) {
  const Field& field = e.field;
  const SchemeRule rule =
      AfterScheme(field.scheme, field.schemeAllowed, e.text, e.pos, e.replaceAll, typed);
  const std::uint8_t ch = field.kind == kFieldCapitals ? rules::Capital(typed) : typed;
  std::string entered;
  if (rule == SchemeRule::AsTyped) {
    entered = std::string(1, static_cast<char>(typed));
  } else if (rule == SchemeRule::None) {
    entered = TypedText(field.typedTexts, field.allowed, ch);
  }
  if (entered.empty()) {
    Click();
    return std::nullopt;
  }
  if (e.replaceAll) {
    e.text.clear();
    e.pos = 0;
    e.replaceAll = false;
  }
  if (e.text.size() + entered.size() > e.Width()) {
    Click();
    return std::nullopt;
  }
  e.text.insert(e.pos, entered);
  e.pos += entered.size();
  if (e.formEnds && e.field.kind == kFieldAutoSkip && e.pos >= e.Width()) {
    DrawField(e.field, e.text, false);
    return EditEnd{EditEnd::Kind::Next, 0};
  }
  return std::nullopt;
}

std::optional<Kit::EditEnd> Kit::EditKey(EditState& e, const Key& key) {
  if (key.Is(KeyCode::Char)) return TypeInto(e, key.ch);
  // In a form, Left at the start and Right at the end go to the neighbour.
  if (e.formEnds && key.Is(KeyCode::Left) && e.pos == 0)
    return EditEnd{EditEnd::Kind::Previous, 0};
  if (e.formEnds && key.Is(KeyCode::Right) && e.pos >= e.text.size())
    return EditEnd{EditEnd::Kind::Next, 0};
  if (EditMove(e, key)) return std::nullopt;
  if (e.formEnds) {
    if (std::optional<EditEnd> leaves = LeavesForm(key)) return leaves;
  }
  if (!key.Is(KeyCode::DoubleClick)) Click();  // the mouse does not edit fields
  return std::nullopt;
}

Kit::EditEnd Kit::EditField(const Field& field, std::string& text, bool formEnds,
                            std::string_view formEndKeys, std::string_view boxEndKeys) {
  if (field.width < 1) throw std::logic_error("field without width");
  // Trailing blanks are the field's empty room, not text: the cursor goes
  // after the last character shown and typing can still insert.
  text.resize(TrimTrailingBlanks(text).size());
  EditState e{field, text, formEnds};
  e.pos = cursorAtStart_ ? 0 : text.size();
  e.replaceAll = typeOver_ && !text.empty();

  for (;;) {
    e.pos = std::min(e.pos, text.size());
    DrawField(field, text, true);
    PlaceCursor(field.row,
                field.column + static_cast<int>(std::min(e.pos, e.Width() - 1)));
    const Key key = formEnds ? WaitKeyWatched(formWatch_) : WaitKey();
    if (const int code = FieldEndCode(key, formEnds, formEndKeys, boxEndKeys);
        code != 0) {
      return EditEnd{EditEnd::Kind::End, code};
    }
    if (std::optional<EditEnd> end = EditKey(e, key)) return *end;
  }
}

void Kit::InputBoxKeys(std::string_view endKeys, std::string_view allowed) {
  boxEndKeys_ = endKeys;
  boxAllowed_ = allowed;
}

InputResult Kit::InputBox(std::string_view kind, int row, int column, int width,
                          int colour, int editColour, std::string_view text) {
  const Field field{kind == kBoxCapitals ? kFieldCapitals : kFieldAsTyped,
                    row,
                    column,
                    width,
                    colour,
                    editColour,
                    boxAllowed_,
                    {},
                    {},
                    {}};
  std::string typed(text);
  const EditEnd end = EditField(field, typed, false, "", boxEndKeys_);
  DrawField(field, typed, false);
  HideCursor();
  return InputResult{end.endKey, Trimmed(typed)};
}

void Kit::InputBoxClose(int) {}  // the field stays drawn as it was left

}  // namespace tavlik::textwin
