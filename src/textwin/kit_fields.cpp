// The field editor shared by input boxes and forms, and the input box.
#include <algorithm>
#include <stdexcept>

#include "textwin/kit.h"
#include "textwin/kit_rules.h"

namespace tavlik::textwin {

namespace {

// The end code of a key that endKeys lists ("E" ESC, "R" ENTER, a digit n
// the function key Fn, "0" F10), or 0.
int EndCode(const Key& key, std::string_view endKeys) {
  if (key.FunctionNumber() != 0) return rules::FunctionEndCode(key, endKeys);
  if (key.Is(KeyCode::Esc) && rules::Has(endKeys, 'E')) return kEndEsc;
  if (key.Is(KeyCode::Enter) && rules::Has(endKeys, 'R')) return kEndEnter;
  return 0;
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

Kit::EditEnd Kit::EditField(const Field& field, std::string& text, bool formEnds,
                            std::string_view formEndKeys, std::string_view boxEndKeys) {
  if (field.width < 1) throw std::logic_error("field without width");
  const auto width = static_cast<std::size_t>(field.width);
  // Trailing blanks are the field's empty room, not text: the cursor goes
  // after the last character shown and typing can still insert.
  text.resize(TrimTrailingBlanks(text).size());
  std::size_t pos = cursorAtStart_ ? 0 : text.size();
  // Type-over: the first accepted character replaces the whole text.
  bool replaceAll = typeOver_ && !text.empty();

  for (;;) {
    pos = std::min(pos, text.size());
    DrawField(field, text, true);
    PlaceCursor(field.row, field.column + static_cast<int>(std::min(pos, width - 1)));
    const Key key = WaitKey();

    if (formEnds) {
      if (const int code = EndCode(key, formEndKeys); code != 0) {
        return EditEnd{EditEnd::Kind::End, code};
      }
    } else {
      if (key.Is(KeyCode::Enter)) return EditEnd{EditEnd::Kind::End, kEndEnter};
      if (key.Is(KeyCode::Esc)) return EditEnd{EditEnd::Kind::End, kEndEsc};
      if (const int code = EndCode(key, boxEndKeys); code != 0) {
        return EditEnd{EditEnd::Kind::End, code};
      }
    }

    switch (key.code) {
      case KeyCode::Char: {
        const std::uint8_t ch =
            field.kind == kFieldCapitals ? rules::Capital(key.ch) : key.ch;
        const std::string typed = TypedText(field.typedTexts, field.allowed, ch);
        if (typed.empty()) {
          Click();
          continue;
        }
        if (replaceAll) {
          text.clear();
          pos = 0;
          replaceAll = false;
        }
        if (text.size() + typed.size() > width) {
          Click();
          continue;
        }
        text.insert(pos, typed);
        pos += typed.size();
        if (formEnds && field.kind == kFieldAutoSkip && pos >= width) {
          DrawField(field, text, false);
          return EditEnd{EditEnd::Kind::Next, 0};
        }
        continue;
      }
      case KeyCode::Backspace:
        replaceAll = false;
        if (pos > 0) text.erase(--pos, 1);
        continue;
      case KeyCode::Delete:
        replaceAll = false;
        if (pos < text.size()) text.erase(pos, 1);
        continue;
      case KeyCode::Left:
        replaceAll = false;
        if (pos > 0) {
          --pos;
        } else if (formEnds) {
          return EditEnd{EditEnd::Kind::Previous, 0};
        }
        continue;
      case KeyCode::Right:
        replaceAll = false;
        if (pos < text.size()) {
          ++pos;
        } else if (formEnds) {
          return EditEnd{EditEnd::Kind::Next, 0};
        }
        continue;
      case KeyCode::Home:
        replaceAll = false;
        pos = 0;
        continue;
      case KeyCode::End:
        replaceAll = false;
        pos = text.size();
        continue;
      case KeyCode::Enter:
      case KeyCode::Tab:
      case KeyCode::Down:
        if (formEnds) return EditEnd{EditEnd::Kind::Next, 0};
        break;
      case KeyCode::BackTab:
      case KeyCode::Up:
        if (formEnds) return EditEnd{EditEnd::Kind::Previous, 0};
        break;
      case KeyCode::DoubleClick:
        continue;  // the mouse does not edit fields
      default:
        break;
    }
    Click();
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
                    {}};
  std::string typed(text);
  const EditEnd end = EditField(field, typed, false, "", boxEndKeys_);
  DrawField(field, typed, false);
  HideCursor();
  return InputResult{end.endKey, Trimmed(typed)};
}

void Kit::InputBoxClose(int) {}  // the field stays drawn as it was left

}  // namespace tavlik::textwin
