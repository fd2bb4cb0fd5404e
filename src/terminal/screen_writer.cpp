/*
 * Turns a grid of CP437 cells into terminal bytes, sending what differs from the picture already
 * shown. The constructor settles how each of the 256 codes appears; Update then walks the cells
 * row by row, while a Pen tracks position, attribute and character set so that WriteCell adds a
 * control string where that state must change. Attribute strings and the cursor's visibility are
 * remembered between updates. An update given a shown picture relies on the terminal having been
 * left with attributes reset and the alternate set off.
 */
#include "terminal/screen_writer.h"

#include <cwchar>
#include <utility>

#include "base/cp437.h"
#include "base/text_rules.h"
#include "terminal/text_wrap.h"
#include "textwin/attributes.h"

namespace tavlik::terminal {

using textwin::Background;
using textwin::Blinks;
using textwin::Foreground;
using textwin::kCols;
using textwin::kRows;
using textwin::MapAttribute;
using textwin::TerminalColour;

namespace {

std::string Utf8(char32_t ch) {
  std::string out;
  AppendUtf8(out, ch);
  return out;
}

}  // namespace

// clang-format off
char LineDrawingLetter(std::uint8_t code) {
  // Single, double and mixed lines share a letter, since the VT100 set draws single lines alone:
  // 218, 201, 213 and 214 all become 'l'.
  switch (code) {
    case 179: case 186: return 'x';
    case 196: case 205: return 'q';
    case 218: case 201: case 213: case 214: return 'l';
    case 191: case 187: case 183: case 184: return 'k';
    case 192: case 200: case 211: case 212: return 'm';
    case 217: case 188: case 189: case 190: return 'j';
    case 195: case 199: case 198: case 204: return 't';
    case 180: case 182: case 181: case 185: return 'u';
    case 194: case 203: case 209: case 210: return 'w';
    case 193: case 202: case 207: case 208: return 'v';
    case 197: case 206: case 215: case 216: return 'n';
    case 176: case 177: case 178: return 'a';
    case 219: case 220: case 221: case 222: case 223: case 254: return '0';
    case 16: case 26: return '+';
    case 17: case 27: return ',';
    case 24: case 30: return '-';
    case 25: case 31: return '.';
    case 4: return '`';
    case 7: case 249: case 250: return '~';
    case 248: return 'f';
    case 241: return 'g';
    case 242: return 'z';
    case 243: return 'y';
    case 227: return '{';
    case 156: return '}';
    default: return 0;
  }
}
// clang-format on

std::array<Glyph, 256> BuildGlyphs(const TerminalStrings& strings) {
  std::array<Glyph, 256> glyphs;
  // The line-drawing characters the terminal has, from its pairs of
  // "character wanted, character to send".
  std::array<char, 128> sent{};
  // An unpaired last character is ignored, and the mask keeps the index below 128. An entry left
  // at 0 means the terminal lacks that letter.
  for (std::size_t i = 0; i + 1 < strings.acsc.size(); i += 2)
    sent[static_cast<unsigned char>(strings.acsc[i]) & 127] = strings.acsc[i + 1];
  const bool alternate = !strings.smacs.empty() && !strings.rmacs.empty();
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    if (strings.utf8) {
      const char32_t glyph = Cp437ToUnicode(c);
      // A glyph the locale thinks wide or unprintable would shift the row.
      glyphs[code].bytes = wcwidth(static_cast<wchar_t>(glyph)) == 1
                               ? Utf8(glyph)
                               : std::string(1, Cp437ToAscii(c));
      continue;
    }
    const char letter = LineDrawingLetter(c);
    // With "qq" in acsc, code 196 maps to 'q' and is sent as "q" in the alternate set; without
    // that pair it falls back to ASCII.
    if (alternate && letter != 0 && sent[static_cast<unsigned char>(letter)] != 0) {
      glyphs[code] =
          Glyph{std::string(1, sent[static_cast<unsigned char>(letter)]), true};
    } else {
      glyphs[code].bytes = std::string(1, Cp437ToAscii(c));
    }
  }
  return glyphs;
}

// The glyphs are built from strings_, not the moved-from parameter, so strings_ must stay declared
// before glyphs_.
ScreenWriter::ScreenWriter(TerminalStrings strings)
    : strings_(std::move(strings)), glyphs_(BuildGlyphs(strings_)) {}

namespace {

// The string kept in made, made by make the first time it is asked for.
template <class Make>
const std::string& Made(std::optional<std::string>& made, const Make& make) {
  if (!made) made = make();
  return *made;
}

}  // namespace

// Each string is made when an attribute first needs it: a screen uses a few
// of the 256 attributes and of the 16 colours.
const std::string& ScreenWriter::AttributeText(int attr) {
  return Made(attributes_[attr], [&] { return MakeAttribute(attr); });
}

std::string ScreenWriter::MakeAttribute(int attr) {
  // The reset comes first because it would undo any colour or bold sent before it; WriteCell also
  // counts on this exact prefix.
  std::string out = strings_.sgr0;
  if (strings_.colours > 0) {
    const TerminalColour c = MapAttribute(attr, strings_.colours);
    if (c.bold) out += strings_.bold;
    if (c.blink) out += strings_.blink;
    if (strings_.setaf)
      out += Made(foregrounds_[c.fg], [&] { return strings_.setaf(c.fg); });
    if (strings_.setab)
      out += Made(backgrounds_[c.bg], [&] { return strings_.setab(c.bg); });
  } else {
    // Without colours, foregrounds 8 to 15 show as bold and any background but 0 as reverse.
    if (Foreground(attr) & 8) out += strings_.bold;
    if (Background(attr) != 0) out += strings_.reverse;
    if (Blinks(attr)) out += strings_.blink;
  }
  return out;
}

std::string ScreenWriter::CursorText(bool visible) {
  const int want = visible ? 1 : 0;
  // After ForgetCursor the state is -1, which equals neither 0 nor 1, so the next call sends its
  // string.
  if (want == cursorShown_) return "";
  cursorShown_ = want;
  return visible ? strings_.cnorm : strings_.civis;
}

void ScreenWriter::WriteCell(Pen& pen, int row, int col, const Cell& cell) {
  std::string& out = pen.out;
  // Neighbouring cells need no move: writing column 4 leaves the pen at 5, but if column 6 is
  // next, a move is sent.
  if (row != pen.row || col != pen.col) out += strings_.moveTo(row, col);
  if (cell.attr != pen.attr) {
    // Every update starts from reset attributes: the first change needs
    // no reset of its own.
    const std::string_view text = AttributeText(cell.attr);
    out += pen.attr == -1 ? text.substr(strings_.sgr0.size()) : text;
    pen.attr = cell.attr;
    pen.alternate = false;  // the reset may leave the alternate set too
  }
  const Glyph& glyph = glyphs_[cell.ch];
  if (glyph.alternate != pen.alternate) {
    out += glyph.alternate ? strings_.smacs : strings_.rmacs;
    pen.alternate = glyph.alternate;
  }
  out += glyph.bytes;
  pen.row = row;
  // No column equals -1, so the next cell written gets a move of its own.
  pen.col = col + 1 < kCols ? col + 1 : -1;  // past the margin: unknown
}

std::string ScreenWriter::Update(const Picture* shown, const Picture& wanted,
                                 const CursorState& cursor) {
  Pen pen;
  if (shown == nullptr) {
    // A whole screen: room for about four bytes a cell at once.
    pen.out.reserve(std::size_t{4} * kRows * kCols);
    // Attributes are reset before the clear because some terminals fill the cleared screen with
    // the current background.
    pen.out += strings_.sgr0 + strings_.clear;
  }
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kCols; ++col) {
      const Cell& cell = wanted.At(row + 1, col + 1);
      if (shown != nullptr && shown->At(row + 1, col + 1) == cell) continue;
      if (row == kRows - 1 && col == kCols - 1 && strings_.lastCellScrolls) continue;
      WriteCell(pen, row, col, cell);
    }
  }
  std::string& out = pen.out;
  if (pen.alternate) out += strings_.rmacs;
  if (pen.attr != -1) out += strings_.sgr0;
  out += CursorText(cursor.visible);
  // An unchanged picture leaves the pen at -1, so a visible cursor is still placed. Cursor
  // positions count from 1, the pen's from 0.
  if (cursor.visible && (cursor.row - 1 != pen.row || cursor.col - 1 != pen.col))
    out += strings_.moveTo(cursor.row - 1, cursor.col - 1);
  return out;
}

std::string ScreenWriter::Message(std::string_view text, int width) {
  // This wipes the picture, so the next Update needs nullptr for shown to redraw everything.
  std::string out = strings_.sgr0 + strings_.clear;
  int row = 0;
  for (const std::string& line : WrapWords(text, width))
    out += strings_.moveTo(row++, 0) + line;
  out += CursorText(false);
  return out;
}

}  // namespace tavlik::terminal
