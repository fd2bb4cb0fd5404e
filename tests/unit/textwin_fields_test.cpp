// Input boxes and forms: the shared field editor, type-over, refused keys,
// moving between fields and how a form ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripted_console.h"
#include "textwin/kit.h"

namespace tavlik::textwin {
namespace {

using tavlik::testing::ScriptedConsole;

// One scripted step: a typed text or a key.
struct Step {
  Step(const char* text) : text(text) {}  // NOLINT: tables read better
  Step(KeyCode code) : code(code) {}      // NOLINT
  std::string text;
  KeyCode code = KeyCode::None;
};

class Fields : public ::testing::Test {
 protected:
  Fields() : kit(console) {}
  void Script(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      if (s.code == KeyCode::None) {
        console.Type(s.text);
      } else {
        console.Press(s.code);
      }
    }
  }
  Cell At(int row, int col) const { return kit.picture().At(row, col); }

  ScriptedConsole console;
  Kit kit;
};

TEST_F(Fields, InputBoxTypeOverAndEditingKeys) {
  const struct {
    int cursorAtStart, typeOver;
    std::vector<Step> steps;
    std::string result;
  } cases[] = {
      {0, 1, {"jo"}, "jo"},                        // the first character replaces
      {0, 1, {}, "smith"},                         // ENTER alone keeps the text
      {0, 1, {KeyCode::Backspace, "x"}, "smitx"},  // editing keys cancel type-over
      {0, 1, {KeyCode::Left, "x"}, "smitxh"},
      {0, 1, {KeyCode::Home, "x"}, "xsmith"},
      {0, 1, {KeyCode::Delete, "x"}, "smithx"},
      {1, 1, {KeyCode::End, "y"}, "smithy"},
      {1, 1, {KeyCode::Right, KeyCode::Delete}, "sith"},
      {1, 0, {"j"}, "jsmith"},  // insert at the start
      {0, 0, {"!"}, "smith!"},  // insert after the text
      {0,
       0,
       {KeyCode::Home, KeyCode::Backspace, KeyCode::End, KeyCode::Delete, "s"},
       "smiths"},
  };
  for (const auto& c : cases) {
    kit.InputOptions(1, 1, c.cursorAtStart, c.typeOver, 1);
    kit.InputBoxKeys("", "");
    Script(c.steps);
    console.Press(KeyCode::Enter);
    const InputResult r = kit.InputBox("A", 21, 4, 36, 79, 79, "smith");
    EXPECT_EQ(r.endKey, kEndEnter);
    EXPECT_EQ(r.text, c.result) << c.cursorAtStart << c.typeOver << " " << c.steps.size();
  }
  EXPECT_EQ(console.bells, 0);
}

TEST_F(Fields, InputBoxEndsOnEnterOrEscWithTheTextTrimmed) {
  kit.InputOptions(1, 1, 1, 1, 1);
  kit.InputBoxKeys("", "");
  console.Type("  john s  ").Press(KeyCode::Esc);
  InputResult r = kit.InputBox("A", 21, 4, 36, 79, 79, "");
  EXPECT_EQ(r.endKey, kEndEsc);
  EXPECT_EQ(r.text, "john s");
  // The field stays drawn as typed, after the box ends.
  EXPECT_EQ(kit.picture().RowText(21, 4, 39), "  john s" + std::string(28, ' '));

  console.Press(KeyCode::Tab).Press(KeyCode::F1).Press(KeyCode::Up).Press(KeyCode::Enter);
  r = kit.InputBox("A", 21, 4, 36, 79, 79, "   ");
  EXPECT_EQ(r.text, "");
  EXPECT_EQ(console.bells, 3);  // keys without a meaning in a box click
}

TEST_F(Fields, InputBoxCapitalsAllowedCharactersAndWidth) {
  kit.InputOptions(1, 1, 1, 1, 1);
  kit.InputBoxKeys("ER", "YN");
  console.Type("x").Press(KeyCode::Enter);
  EXPECT_EQ(kit.InputBox("U", 14, 73, 1, 112, 112, "Y").text, "Y");  // refused: kept
  EXPECT_EQ(console.bells, 1);
  console.Type("n").Press(KeyCode::Enter);
  EXPECT_EQ(kit.InputBox("U", 14, 73, 1, 112, 112, "Y").text,
            "N");  // capital, then allowed
  EXPECT_EQ(console.bells, 1);

  kit.InputBoxKeys("", "");
  console.Type("my list").Press(KeyCode::Enter);
  EXPECT_EQ(kit.InputBox("U", 14, 59, 8, 31, 31, "").text, "MY LIST");
  console.Type("\x82t\x84").Press(KeyCode::Enter);  // only a-z become capitals
  EXPECT_EQ(kit.InputBox("U", 14, 59, 8, 31, 31, "").text, "\x82T\x84");
  console.bells = 0;
  console.Type("abcdefghij").Press(KeyCode::Enter);
  EXPECT_EQ(kit.InputBox("U", 14, 59, 8, 31, 31, "").text, "ABCDEFGH");
  EXPECT_EQ(console.bells, 2);  // the two characters that did not fit
}

TEST_F(Fields, FieldIsDrawnInItsEditColourWithTheCursorWhileEdited) {
  kit.InputOptions(1, 1, 0, 0, 1);
  kit.InputBoxKeys("", "");
  console.Press(KeyCode::Left).Press(KeyCode::Enter);
  kit.InputBox("A", 5, 10, 6, 112, 31, "abc");
  // What the terminal showed while the box waited for ENTER:
  EXPECT_EQ(console.shown.RowText(5, 10, 15), "abc   ");
  for (int col = 10; col <= 15; ++col) EXPECT_EQ(console.shown.At(5, col).attr, 31);
  EXPECT_EQ(console.shownCursor, (CursorState{5, 12, true}));
  // Afterwards: the field colour, cursor hidden.
  EXPECT_EQ(At(5, 10), (Cell{'a', 112}));
  EXPECT_EQ(At(5, 15), (Cell{' ', 112}));
  EXPECT_EQ(At(5, 16), (Cell{' ', 7}));
  EXPECT_FALSE(kit.cursor().visible);

  // A full field keeps the cursor on its last cell.
  console.Press(KeyCode::Enter);
  kit.InputBox("A", 5, 10, 3, 112, 31, "xyz");
  EXPECT_EQ(console.shownCursor, (CursorState{5, 12, true}));
}

TEST_F(Fields, TrailingBlanksOfAGivenTextAreRoomNotText) {
  // A text padded to the field's width, as a hand-edited file can hold it:
  // the cursor stands after what is shown and typing inserts.
  const std::string padded = "ATH0" + std::string(46, ' ');
  const struct {
    int cursorAtStart;
    std::vector<Step> steps;
    std::string result;
    int cursorCol;  // where the cursor stood while the box waited
  } cases[] = {
      {0, {"X"}, "ATH0X", 21},
      {1, {KeyCode::End, "X"}, "ATH0X", 21},
      {1,
       {KeyCode::Right, KeyCode::Right, KeyCode::Right, KeyCode::Right, "Z"},
       "ATH0Z",
       21},
      {1, {KeyCode::Right, "x"}, "AxTH0", 18},
  };
  for (const auto& c : cases) {
    kit.InputOptions(1, 1, c.cursorAtStart, 0, 1);
    kit.InputBoxKeys("", "");
    Script(c.steps);
    console.Press(KeyCode::Enter);
    EXPECT_EQ(kit.InputBox("A", 19, 16, 50, 112, 112, padded).text, c.result)
        << c.cursorAtStart << " " << c.steps.size();
    EXPECT_EQ(console.shownCursor, (CursorState{19, c.cursorCol, true}));
  }
  EXPECT_EQ(console.bells, 0);
}

// Three fields of width 5 on rows 5-7 from column 10.
class Forms : public Fields {
 protected:
  Forms() {
    kit.InputOptions(1, 1, 1, 0, 1);
    kit.FormStart(1, 25, "E1", 14);
    for (int n = 1; n <= 3; ++n) kit.FormField(1, n, 7, 4 + n, 10, 5, 112, 31, 79, "");
  }
  FormResult Run(const std::vector<Step>& steps, int start = 1) {
    Script(steps);
    return kit.FormScreen(1, start, texts);
  }
  std::vector<std::string> texts = {"ab", "", ""};
};

TEST_F(Forms, MovesBetweenFieldsWrapping) {
  const struct {
    std::vector<Step> steps;
    int start, field;
  } cases[] = {
      {{KeyCode::Tab}, 1, 2},
      {{KeyCode::Enter, KeyCode::Down}, 1, 3},
      {{KeyCode::Down, KeyCode::Down, KeyCode::Enter}, 1, 1},  // wraps to the first
      {{KeyCode::BackTab}, 1, 3},                              // and to the last
      {{KeyCode::Up, KeyCode::Up}, 1, 2},
      {{KeyCode::Right, KeyCode::Right}, 1, 1},  // to the end of "ab"
      {{KeyCode::Right, KeyCode::Right, KeyCode::Right}, 1, 2},
      {{KeyCode::End, KeyCode::Right}, 1, 2},
      {{KeyCode::Left}, 2, 1},  // at the start
      {{KeyCode::Left}, 1, 3},
      {{KeyCode::Right, KeyCode::Left, KeyCode::Left}, 1, 3},
      {{}, 3, 3},
      {{}, 9, 3},  // start clamped
  };
  for (const auto& c : cases) {
    std::vector<Step> steps = c.steps;
    steps.push_back(KeyCode::Esc);
    const FormResult r = Run(steps, c.start);
    EXPECT_EQ(r.endKey, kEndEsc);
    EXPECT_EQ(r.field, c.field)
        << "start " << c.start << ", " << c.steps.size() << " keys";
  }
  EXPECT_EQ(console.bells, 0);
}

TEST_F(Forms, EndsOnlyOnF1OrEscKeepingTheTypingTrimmed) {
  texts = {"  ab ", "x", ""};
  console.Press(KeyCode::F10).Press(KeyCode::F5).Press(KeyCode::Refused);  // click
  FormResult r = Run({KeyCode::Tab, KeyCode::End, "yz  ", KeyCode::F1});
  EXPECT_EQ(r.endKey, 1);
  EXPECT_EQ(r.field, 2);
  EXPECT_EQ(texts, (std::vector<std::string>{"ab", "xyz", ""}));
  EXPECT_EQ(console.bells, 3);

  r = Run({KeyCode::Down, KeyCode::Down, " q", KeyCode::Esc});
  EXPECT_EQ(r.endKey, kEndEsc);
  EXPECT_EQ(r.field, 3);
  EXPECT_EQ(texts[2], "q");  // ESC keeps what was typed

  // Short texts are made up to one per field.
  texts.clear();
  Run({KeyCode::Esc});
  EXPECT_EQ(texts.size(), 3u);
}

TEST_F(Forms, DrawsEveryFieldAndTheEditedOneInItsEditColour) {
  texts = {"one", "two", "three!"};
  Run({KeyCode::Tab, KeyCode::Esc});
  // Seen while the form waited on field 2:
  EXPECT_EQ(console.shown.At(6, 10), (Cell{'t', 31}));
  EXPECT_EQ(console.shown.At(5, 10), (Cell{'o', 112}));
  EXPECT_EQ(console.shown.RowText(7, 10, 15), "three ");  // cut to the width
  EXPECT_EQ(console.shownCursor, (CursorState{6, 10, true}));
  EXPECT_EQ(At(6, 10).attr, 112);
  EXPECT_EQ(texts[2], "three!");  // nothing typed there: nothing lost
}

TEST_F(Forms, RefusedCharactersClickAndCapitalsComeFirst) {
  kit.FormStart(1, 25, "E1", 14);
  kit.FormField(1, 1, 17, 14, 7, 6, 112, 112, 79, "~#*()-0123456789BCDEFGHIJT");
  kit.FormField(1, 2, 7, 15, 7, 6, 112, 112, 79, "123");
  texts = {"", ""};
  const FormResult r = Run({"a9bx-", KeyCode::Tab, "1a2B3", KeyCode::F1});
  EXPECT_EQ(texts, (std::vector<std::string>{"9B-", "123"}));
  EXPECT_EQ(console.bells, 4);  // a (its own letter), x, a, B
  EXPECT_EQ(r.field, 2);
}

TEST_F(Forms, ACharacterTheFieldTypesAsATextEntersItWhole) {
  kit.FormStart(1, 25, "E1", 14);
  kit.FormField(1, 1, 17, 14, 7, 6, 112, 112, 79, "0123456789");
  kit.FieldTypedText(1, 1, '+', "00");
  texts = {""};
  // "+" is not in the allowed set, yet enters its text; at the field's
  // end a text that no longer fits is refused whole.
  Run({"+49", KeyCode::Home, "+", KeyCode::Esc});
  EXPECT_EQ(texts[0], "000049");
  texts = {"1234"};
  Run({KeyCode::End, "+", "5", KeyCode::Esc});
  EXPECT_EQ(texts[0], "123400");
  EXPECT_EQ(console.bells, 1);  // the 5
}

// A number field with the scheme rule of the SIP line: "sip:" typed in
// any case, then the address's characters as typed; without the scheme the
// field's own rules (capitals, the allowed set); a key that would break a
// scheme the text begins with is refused.
TEST_F(Forms, AfterItsSchemeAFieldTakesItsOwnCharactersAsTyped) {
  const struct {
    std::string before;
    std::vector<Step> steps;
    std::string result;
    int bells;
  } cases[] = {
      {"", {"sip:alice@Example.org"}, "sip:alice@Example.org", 0},
      {"", {"SIP:bob_2.x-y"}, "SIP:bob_2.x-y", 0},
      {"", {"abc1"}, "ABC1", 0},         // macro letters, as capitals
      {"", {"sx"}, "s", 1},              // on its way to "sip:", then not
      {"", {"sip:a b~#"}, "sip:ab", 3},  // a blank, "~" and "#" refused
      {"sip:al", {KeyCode::Home, "5"}, "sip:al", 1},
      {"sip:al", {KeyCode::Right, "x"}, "sip:al", 1},
      {"12", {KeyCode::Home, "s"}, "12", 1},  // no scheme in front of a number
      {"sip:", {KeyCode::End, "carol"}, "sip:carol", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    kit.FormStart(1, 25, "E1", 14);
    kit.FormField(1, 1, 17, 14, 7, 30, 112, 112, 79, "~#*()-0123456789ABCDEFGHIJT");
    kit.FieldAfterScheme(
        1, 1,
        "sip:", "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789@.-_");
    texts = {c.before};
    console.bells = 0;
    std::vector<Step> steps = c.steps;
    steps.emplace_back(KeyCode::Esc);
    Run(steps);
    EXPECT_EQ(texts[0], c.result);
    EXPECT_EQ(console.bells, c.bells);
  }
}

TEST_F(Forms, TextLongerThanTheFieldIsRefused) {
  kit.FormStart(1, 25, "E1", 14);
  kit.FormField(1, 1, 7, 5, 10, 3, 112, 112, 79, "");
  texts = {"ab"};
  Run({KeyCode::End, "cde", KeyCode::Home, "z", KeyCode::Esc});
  EXPECT_EQ(texts[0], "abc");
  EXPECT_EQ(console.bells, 3);  // d, e and z
}

TEST_F(Forms, AutoSkipFieldsMoveOnWhenTheLastPositionIsFilled) {
  kit.InputOptions(1, 1, 0, 0, 1);
  kit.FormStart(1, 25, "E1", 0);
  kit.FormField(1, 1, 1007, 4, 3, 3, 112, 112, 79, "");
  kit.FormField(1, 2, 1007, 5, 3, 3, 112, 112, 79, "");
  kit.FormField(1, 3, 7, 6, 3, 3, 112, 112, 79, "");
  texts = {"", "", ""};
  FormResult r = Run({"abcdefghijk", KeyCode::F1});
  EXPECT_EQ(texts, (std::vector<std::string>{"abc", "def", "ghi"}));
  EXPECT_EQ(r.field, 3);  // the last field is not auto-skip: it just refuses
  EXPECT_EQ(console.bells, 2);

  // Typing into the middle of a full line is refused, not skipped.
  console.bells = 0;
  r = Run({KeyCode::Home, "x", KeyCode::Esc});
  EXPECT_EQ(r.field, 1);
  EXPECT_EQ(console.bells, 1);
}

TEST_F(Forms, TypeOverArmsEachTimeAFieldIsEntered) {
  kit.InputOptions(1, 1, 1, 1, 1);
  texts = {"old", "two", ""};
  Run({"x", KeyCode::Tab, KeyCode::Right, "w", KeyCode::Tab, "new", KeyCode::Esc});
  EXPECT_EQ(texts, (std::vector<std::string>{"x", "twwo", "new"}));

  texts = {"old", "two", ""};
  Run({"a", KeyCode::Tab, KeyCode::BackTab, "b", KeyCode::Esc});
  EXPECT_EQ(texts[0], "b");
}

}  // namespace
}  // namespace tavlik::textwin
