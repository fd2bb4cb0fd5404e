// The key decoder on the bytes terminals send: every key alone, the same
// bytes split at every boundary and arriving in pieces, several keys in one
// read, the escape delay that tells a lone ESC from a sequence, Alt-keys,
// mouse double clicks and the word-breaking of the too-small message.
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/text_wrap.h"

namespace tavlik::terminal {
namespace {

using namespace std::string_literals;

std::string Describe(const Key& key) {
  std::string text = std::to_string(static_cast<int>(key.code));
  if (key.code == KeyCode::Char) text += ":" + std::to_string(key.ch);
  if (key.code == KeyCode::DoubleClick)
    text += "@" + std::to_string(key.row) + "," + std::to_string(key.col);
  return text;
}

std::string Keys(KeyDecoder& decoder) {
  std::string out;
  while (const auto key = decoder.Next())
    out += (out.empty() ? "" : " ") + Describe(*key);
  return out;
}

std::string K(KeyCode code) { return std::to_string(static_cast<int>(code)); }
std::string C(int ch) { return K(KeyCode::Char) + ":" + std::to_string(ch); }

// Feeds bytes in the given pieces, all at once in time, then lets the
// escape delay pass.
std::string Decode(const std::vector<std::string>& pieces) {
  KeyDecoder decoder;
  for (const std::string& piece : pieces) decoder.Feed(piece, 1000);
  decoder.Expire(1000 + KeyDecoder::kEscapeDelayMs);
  return Keys(decoder);
}

struct Case {
  std::string bytes;
  std::string keys;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"\r", K(KeyCode::Enter)},
      {"\n", K(KeyCode::Enter)},
      {"\t", K(KeyCode::Tab)},
      {"\x1b[Z", K(KeyCode::BackTab)},
      {"\x7f", K(KeyCode::Backspace)},
      {"\x08", K(KeyCode::Backspace)},
      {"\x1bOP", K(KeyCode::F1)},
      {"\x1b[11~", K(KeyCode::F1)},
      {"\x1b[[A", K(KeyCode::F1)},
      {"\x1b[15~", K(KeyCode::F5)},
      {"\x1b[21~", K(KeyCode::F10)},
      {"\x1b[A", K(KeyCode::Up)},
      {"\x1bOA", K(KeyCode::Up)},
      {"\x1b[B", K(KeyCode::Down)},
      {"\x1bOB", K(KeyCode::Down)},
      {"\x1b[C", K(KeyCode::Right)},
      {"\x1b[D", K(KeyCode::Left)},
      {"\x1b[H", K(KeyCode::Home)},
      {"\x1bOH", K(KeyCode::Home)},
      {"\x1b[1~", K(KeyCode::Home)},
      {"\x1b[F", K(KeyCode::End)},
      {"\x1b[4~", K(KeyCode::End)},
      {"\x1b[5~", K(KeyCode::PageUp)},
      {"\x1b[6~", K(KeyCode::PageDown)},
      {"\x1b[2~", K(KeyCode::Insert)},
      {"\x1b[3~", K(KeyCode::Delete)},
      {"\x1bOM", K(KeyCode::Enter)},  // the keypad's ENTER
      {"\x1bOq", C('1')},             // the keypad in application mode
      {"\x1b", K(KeyCode::Esc)},

      {"a", C('a')},
      {"+", C('+')},
      {"\xC3\xA9", C(130)},  // e acute
      // Typed text maps as an import does: a control code's picture as its
      // look-alike, a close letter, else "?"; what shows nothing is refused.
      {"\xE2\x96\xBA", C('>')},               // the pointer, never code 16
      {"\xC3\xB8", C('o')},                   // o with stroke
      {"\xE2\x80\x93", C('-')},               // en dash
      {"\xF0\x9F\x98\x80", C('?')},           // no code in CP437
      {"\xE2\x82\xAC", C('?')},               // nor the euro
      {"\xE2\x80\x8B", K(KeyCode::Refused)},  // zero-width space
      {"\xCC\x81", K(KeyCode::Refused)},      // a combining mark alone
      {"\xC0\xAF", K(KeyCode::Refused) + " " + K(KeyCode::Refused)},  // not UTF-8
      {"\x01", K(KeyCode::Refused)},
      {"\x1b[99~", K(KeyCode::Refused)},   // a sequence nobody named
      {"\x1b[1;5A", K(KeyCode::Refused)},  // Ctrl+Up: whole, not ESC and letters
      // Alt-keys: nothing at all.
      {"\x1bx", ""},
      {"\x1bn", ""},
      {"\x1b\xC3\xA9", ""},
      {"\x1b\r", ""},
      {"\x1b[", ""},
      {"\x1bO", ""},
      {"\x1b\x1b", ""},
      {"\x1b\x1b[A", ""},
      // Mouse: two clicks of the left button are a double click where the
      // second was; a single click, the wheel and motion are nothing.
      {"\x1b[<0;10;14M\x1b[<0;10;14m\x1b[<0;10;14M\x1b[<0;11;14m",
       K(KeyCode::DoubleClick) + "@14,11"},
      {"\x1b[<0;10;14M\x1b[<0;10;14m", ""},
      {"\x1b[<64;10;14M\x1b[<65;10;14M", ""},
      {"\x1b[M !!\x1b[M#!!\x1b[M !!\x1b[M#*%", K(KeyCode::DoubleClick) + "@5,10"},
      // A click off the screen (a position of 0 or below) is no click, and
      // no double click is made across it.
      {"\x1b[M !!\x1b[M#!!\x1b[M !!\x1b[M#\x00!"s, ""},  // xterm's column past 222
      {"\x1b[<0;10;14M\x1b[<0;10;14m\x1b[<0;0;14M\x1b[<0;0;14m", ""},
      {"\x1b[<0;10;14M\x1b[<0;10;14m\x1b[<0;10;0M\x1b[<0;10;0m", ""},
      {"\x1b[<0;10;14M\x1b[<0;10;0m\x1b[<0;10;14M\x1b[<0;10;14m", ""},
  };
  return cases;
}

TEST(KeyDecoder, EachKeyAloneAndSplitAtEveryByte) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(Decode({c.bytes}), c.keys);
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut)
      EXPECT_EQ(Decode({c.bytes.substr(0, cut), c.bytes.substr(cut)}), c.keys) << cut;
    std::vector<std::string> bytes;
    for (const char b : c.bytes) bytes.emplace_back(1, b);
    EXPECT_EQ(Decode(bytes), c.keys) << "one byte at a time";
  }
}

TEST(KeyDecoder, SeveralKeysInOneReadComeInOrder) {
  // Every case behind the others in one read, a Down between them. Those
  // that end in the middle of a sequence would take the next bytes as
  // theirs (a lone ESC would make an Alt-key of the Down): they stay out.
  std::string bytes;
  std::string keys;
  for (const Case& c : Cases()) {
    if (c.bytes.back() == '\x1b' || c.bytes == "\x1b[" || c.bytes == "\x1bO") continue;
    bytes += c.bytes;
    keys += c.keys + (c.keys.empty() ? "" : " ");
    bytes += "\x1b[B";
    keys += K(KeyCode::Down) + " ";
  }
  keys.pop_back();
  KeyDecoder decoder;
  decoder.Feed(bytes, 0);
  decoder.Expire(KeyDecoder::kEscapeDelayMs);
  EXPECT_EQ(Keys(decoder), keys);
  EXPECT_FALSE(decoder.Deadline());
}

TEST(KeyDecoder, TheEscapeDelayTellsALoneEscFromAnAltKey) {
  KeyDecoder decoder;
  decoder.Feed("a\x1b", 100);
  EXPECT_EQ(Keys(decoder), C('a'));  // keys before the ESC at once
  ASSERT_TRUE(decoder.Deadline());
  EXPECT_EQ(*decoder.Deadline(), 100 + KeyDecoder::kEscapeDelayMs);
  decoder.Expire(110);
  EXPECT_EQ(Keys(decoder), "");  // still within the delay
  decoder.Feed("x", 120);        // Alt+x, in two reads
  EXPECT_EQ(Keys(decoder), "");
  EXPECT_FALSE(decoder.Deadline());

  decoder.Feed("\x1b", 200);
  decoder.Expire(200 + KeyDecoder::kEscapeDelayMs);
  EXPECT_EQ(Keys(decoder), K(KeyCode::Esc));  // lone: ESC once the delay is over
  decoder.Feed("x", 300);
  EXPECT_EQ(Keys(decoder), C('x'));

  // An arrow cut between two reads stays one key.
  decoder.Feed("\x1b[", 400);
  decoder.Feed("B", 410);
  EXPECT_EQ(Keys(decoder), K(KeyCode::Down));
}

TEST(KeyDecoder, ClicksTooFarApartAreNoDoubleClickAndFlushForgetsEverything) {
  KeyDecoder decoder;
  decoder.Feed("\x1b[<0;3;4M\x1b[<0;3;4m", 0);
  decoder.Feed("\x1b[<0;3;4M\x1b[<0;3;4m", KeyDecoder::kDoubleClickMs + 50);
  EXPECT_EQ(Keys(decoder), "");
  decoder.Feed("abc\x1b[", 1000);
  decoder.Clear();
  decoder.Feed("B", 1001);
  EXPECT_EQ(Keys(decoder), C('B'));
}

TEST(KeyDecoder, OutsideUtf8BytesAreTheLocalesCharacters) {
  KeyDecoder decoder(false);
  std::array<char32_t, 256> latin1{};
  for (int b = 160; b < 256; ++b) latin1[b] = static_cast<char32_t>(b);
  decoder.SetNarrowCharacters(latin1);
  decoder.Feed("caf\xE9\x80", 0);
  EXPECT_EQ(Keys(decoder), C('c') + " " + C('a') + " " + C('f') + " " + C(130) + " " +
                               K(KeyCode::Refused));
}

TEST(KeyDecoder, TheTerminalsOwnSequencesAreKeysToo) {
  KeyDecoder decoder;
  decoder.AddSequence("\x1b[192~", KeyCode::F10);
  decoder.AddSequence("\x7f", KeyCode::Delete);  // only sequences that start with ESC
  decoder.Feed("\x1b[192~\x7f", 0);
  EXPECT_EQ(Keys(decoder), K(KeyCode::F10) + " " + K(KeyCode::Backspace));
}

TEST(TextWrap, BreaksBetweenWords) {
  const std::string text =
      "tavlik needs a terminal of at least 80 x 25; please enlarge this window.";
  EXPECT_EQ(WrapWords(text, 70),
            (std::vector<std::string>{
                "tavlik needs a terminal of at least 80 x 25; please enlarge this",
                "window."}));
  EXPECT_EQ(WrapWords(text, 80), std::vector<std::string>{text});
  EXPECT_EQ(WrapWords("ab  cdefgh i", 3),
            (std::vector<std::string>{"ab", "cde", "fgh", "i"}));
  EXPECT_TRUE(WrapWords("", 10).empty());
}

}  // namespace
}  // namespace tavlik::terminal
