// The text window toolkit driven by any keys: windows of any frame code and
// size, pick lists, input boxes and forms, each run over its own sequence of
// keys from a console that throws when the sequence ends. Checked after each
// operation: it changed the picture only where it may draw, it returned only
// on one of its end keys (or ended when its keys did), and what it returned
// lies within the list, the field and the allowed characters.
//
// Input: operations, each an operation byte and its parameter bytes; those
// that wait for keys then take a key count and that many keys (missing bytes
// read as 0, and a sequence cut short by the input's end simply ends early).
// A key byte below 0x60 types the character byte + 0x20; the others name a
// key code, Char taking its CP437 code from the next byte and DoubleClick
// its row and column from the next two.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_check.h"
#include "textwin/attributes.h"
#include "textwin/console.h"
#include "textwin/kit.h"

namespace {

using namespace tavlik::textwin;

// One more than Refused's value, so the remainder taken in NextKey lies between 0 and Refused.
constexpr int kKeyCodes = static_cast<int>(KeyCode::Refused) + 1;
// Bounds the work of one input. Bytes left after the last operation are not read.
constexpr int kMaxOperations = 48;

class Input {
 public:
  // Keeps the pointer and copies nothing, so the bytes must outlive the reader.
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Empty() const { return pos_ >= size_; }
  // At the end pos_ stays at size_, so parameters can still be read as 0 and an operation begun
  // near the end gets a full set of them.
  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  bool Bit() { return (Byte() & 1) != 0; }
  template <class T, std::size_t N>
  const T& From(const T (&table)[N]) {
    // The remainder keeps the index in the table. Past the end of the input the byte is 0, which
    // picks the first entry.
    return table[Byte() % N];
  }
  // A number a little either side of a range.
  int Near(int spread, int below) { return Byte() % spread - below; }
  // The same, now and then one far outside (only where any number may come).
  int Around(int spread, int below) {
    // The top eight byte values stand for the eight entries of kFar, the rest for the near range.
    // Around(23, 1) gives -1 for byte 0 and 21 for byte 22, one step beyond either end of 0 to 20.
    const std::uint8_t b = Byte();
    return b >= 0xF8 ? Far(b) : b % spread - below;
  }
  // A list position: anywhere in a list of 300 items and a little beyond.
  int Position() {
    // The first byte is read in a statement of its own, which fixes the order of the two reads.
    // Bytes 1 and 44 make 300, and 300 % 330 - 10 is 290; the results run from -10 to 319. A far
    // number takes one byte.
    const std::uint8_t b = Byte();
    return b >= 0xF8 ? Far(b) : (b * 256 + Byte()) % 330 - 10;
  }

 private:
  static int Far(std::uint8_t b) {
    static constexpr int kFar[] = {INT_MIN, INT_MAX, INT_MIN + 1, INT_MAX - 1,
                                   -100000, 100000,  0,           -1};
    return kFar[b - 0xF8];
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Has no base class, so the handler for std::logic_error inside PickList lets it through to
// WithKeys.
struct KeysEnded {};  // the console's way of ending an operation

// Feeds one operation's keys; once they are used up every wait throws.
class KeyFeed final : public Console {
 public:
  // Clears what the last operation left, so that Ended and LastKey speak of the operation about to
  // run. Without the reset its first wait past the end would count as a second one.
  void Load(std::deque<Key> next) {
    keys_ = std::move(next);
    waitsPastEnd_ = 0;
    lastKey_.reset();
  }
  bool Ended() const { return waitsPastEnd_ > 0; }
  const std::optional<Key>& LastKey() const { return lastKey_; }

  void Present(const Picture&, const CursorState&) override {}
  // Ignores both arguments and has two outcomes, a key pressed or KeysEnded thrown, so no
  // operation sees a timeout and none can block.
  WaitResult Wait(int, int) override {
    if (keys_.empty()) {
      // A second wait means the operation swallowed the end and went on.
      ++waitsPastEnd_;
      FUZZ_CHECK(waitsPastEnd_ == 1);
      throw KeysEnded{};
    }
    // Copied before the pop, as the reference to the front dies with it. The checks after an
    // operation take this key as the one that ended it.
    lastKey_ = keys_.front();
    keys_.pop_front();
    return WaitResult{WaitResult::Kind::KeyPressed, *lastKey_};
  }
  void FlushKeys() override {}
  void Beep(int /*count*/) override {}
  void Suspend() override {}
  void Resume() override {}
  void Leave(const Picture&, const CursorState&) override {}

 private:
  std::deque<Key> keys_;
  int waitsPastEnd_ = 0;
  std::optional<Key> lastKey_;
};

// Takes one to three bytes. Byte 0x21 types 'A' (0x41). From 0x60 on the remainder names a code,
// so 0x60 gives code 0.
Key NextKey(Input& in) {
  const std::uint8_t b = in.Byte();
  if (b < 0x60) return Key{KeyCode::Char, static_cast<std::uint8_t>(b + 0x20)};
  Key key{static_cast<KeyCode>((b - 0x60) % kKeyCodes)};
  // Takes the character as it comes, so code 0, control codes and codes above 127 reach the
  // toolkit here, which the short form cannot type.
  if (key.code == KeyCode::Char) key.ch = in.Byte();
  if (key.code == KeyCode::DoubleClick) {
    // Gives rows from -3 to 28 and columns from -5 to 84, or a far number, so clicks land beside
    // the picture as well as on it.
    key.row = in.Around(32, 3);
    key.col = in.Around(90, 5);
  }
  return key;
}

std::deque<Key> NextKeys(Input& in) {
  std::deque<Key> keys;
  // The count is at most 255. Stopping at the end of the input keeps zero bytes from being made
  // into keys; a count of 0 gives an operation whose first wait throws.
  for (int n = in.Byte(); n > 0 && !in.Empty(); --n) keys.push_back(NextKey(in));
  return keys;
}

// ---- where an operation may draw ---------------------------------------------

class Area {
 public:
  // Positions are 1-based. One outside the picture is dropped, so callers may pass windows and
  // fields that hang over its edges.
  void Add(int row, int col) {
    if (row >= 1 && row <= kRows && col >= 1 && col <= kCols) cells_[Index(row, col)] = 1;
  }
  void AddRect(int top, int bottom, int left, int right) {
    // Both ends are inclusive and clamped before the loop, so a far-off corner costs no steps. A
    // rectangle whose end lies before its start adds nothing.
    for (int row = std::max(top, 1); row <= std::min(bottom, kRows); ++row) {
      for (int col = std::max(left, 1); col <= std::min(right, kCols); ++col)
        Add(row, col);
    }
  }
  void AddLine(int row, int col, int width) {
    // A width of 0 or less adds nothing. Column 3 with width 4 covers columns 3 to 6; the cap
    // keeps a huge width from overflowing the sum.
    if (width > 0) AddRect(row, row, col, col + std::min(width, 1000) - 1);
  }
  // Makes no range check, unlike Add: row and col must lie on the picture, as they do in
  // CheckChangedOnlyIn's loops.
  bool Has(int row, int col) const { return cells_[Index(row, col)] != 0; }

 private:
  static int Index(int row, int col) { return (row - 1) * kCols + (col - 1); }
  std::array<std::uint8_t, std::size_t{kRows} * kCols> cells_{};
};

// Every cell outside the area is as it was; inside attrOnly (and outside
// the area) only the attribute may differ.
void CheckChangedOnlyIn(const Picture& before, const Picture& after, const Area& area,
                        const Area* attrOnly = nullptr) {
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      // The area is tested first, so a cell in both the area and attrOnly may change freely.
      if (area.Has(row, col)) continue;
      const Cell& was = before.At(row, col);
      const Cell& now = after.At(row, col);
      if (attrOnly != nullptr && attrOnly->Has(row, col)) {
        FUZZ_CHECK(was.ch == now.ch);
      } else {
        FUZZ_CHECK(was == now);
      }
    }
  }
}

// Strips blanks alone and keeps those inside: "  two  words  " becomes "two  words". A text of
// nothing but blanks returns early, since there is no first character to cut from.
std::string Trim(std::string_view text) {
  const auto begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  return std::string(text.substr(begin, text.find_last_not_of(' ') - begin + 1));
}

bool Lists(std::string_view keys, char key) {
  return keys.find(key) != std::string_view::npos;
}

// The end code a key gives under an options or end-key string, or 0.
int FunctionCode(const Key& key, std::string_view keys) {
  // The remainder lets one digit stand for each key, with '0' for function key 10. Under "ER15MCT"
  // key 5 gives 5, while key 10 gives 0 because '0' is not listed.
  const int fn = key.FunctionNumber();
  return fn != 0 && Lists(keys, static_cast<char>('0' + fn % 10)) ? fn : 0;
}

// ---- the toolkit and what the target knows of its state -----------------------

struct WindowBox {
  bool open = false;
  int top = 0, left = 0, width = 0, rows = 0, frame = 0;
  // The last row that belongs to the window, frame included: top 3 with 5 rows ends at 7.
  int Bottom() const { return top + rows - 1; }
  int Right() const { return left + width - 1; }
  // The hundreds digit of the frame code asks for a title line, which counts only from four rows
  // up.
  bool TitleLine() const { return (frame / 100) % 10 == 1 && rows >= 4; }
  // The title line takes two rows from the list. At top 5 the list starts in row 8 with it and in
  // row 6 without. With four rows and a title line the first list row is 8 and the last 7, so no
  // room is left.
  int FirstListRow() const { return top + 1 + (TitleLine() ? 2 : 0); }
  int LastListRow() const { return Bottom() - 1; }
};

struct InfoState {
  bool open = false;
  int row = 0, col = 0, width = 0;
  // Entry i is the cell at column col + i as it stood when the line was defined. CloseInfoLine
  // expects these cells back.
  std::vector<Cell> under;
};

struct FieldSpec {
  int kind = 7;
  int row = 1, col = 1, width = 1, colour = 112;
  // Empty means that any character from code 32 up is accepted.
  std::string allowed;
};

class Session {
 public:
  // The kit gets feed_ as its console, so feed_ must stay declared before kit_: members are built
  // in the order of their declaration.
  explicit Session(Input& in) : in_(in), kit_(feed_) {
    kit_.KitInit(1, 1, in.Byte(), 0, 15);
    for (int row = 1; row <= kRows; ++row) {
      for (int col = 1; col <= kCols; ++col) {
        // Fills the picture with characters and attributes that differ from cell to cell, so stray
        // drawing shows up in the comparisons. Cell (1, 1) gets character 48 and attribute 8, cell
        // (1, 2) gets 59 and 13.
        kit_.PutRepeat(row, col, static_cast<std::uint8_t>(row * 37 + col * 11), 1,
                       (row * 3 + col * 5) & 0xFF);
      }
    }
  }

  void Run() {
    for (int n = 0; n < kMaxOperations && !in_.Empty(); ++n) {
      // Remainders 6 and 7 both run a pick list, which gives it about twice the share of any other
      // operation.
      switch (in_.Byte() % 10) {
        case 0:
          OpenWindow();
          break;
        case 1:
          CloseWindow();
          break;
        case 2:
          Print();
          break;
        case 3:
          DefineInfoLine();
          break;
        case 4:
          CloseInfoLine();
          break;
        case 5:
          SetInputOptions();
          break;
        case 6:
        case 7:
          PickList();
          break;
        case 8:
          InputBox();
          break;
        case 9:
          Form();
          break;
      }
    }
  }

 private:
  // Runs an operation over the next keys; the operation says whether it
  // returned a result. True when it did, false when the keys ended it.
  template <class Operation>
  bool WithKeys(Operation operation) {
    // The keys come from the same input as the parameters, so an operation must read all its
    // parameters before it calls this, or the two would mix.
    feed_.Load(NextKeys(in_));
    bool returned = false;
    try {
      returned = operation();
    } catch (const KeysEnded&) {
      // The exception is legitimate only when the feed ran dry. The caller still checks the
      // picture after a false result.
      FUZZ_CHECK(feed_.Ended());
      return false;
    }
    // Also reached when PickList refused to start. That run may have seen no key, so the checks
    // below would not hold for it.
    if (!returned) return false;
    FUZZ_CHECK(!feed_.Ended());               // it went on past the end of its keys
    FUZZ_CHECK(feed_.LastKey().has_value());  // nothing returns before a key
    return true;
  }

  // With no line open the area stays as it was, so a change where a closed line once stood is
  // caught.
  void AddInfoLine(Area& area) const {
    if (info_.open) area.AddLine(info_.row, info_.col, info_.width);
  }

  // --- windows ---
  void OpenWindow() {
    // The hundreds digit chooses the title line, the tens digit the shadow, as the checks below
    // and WindowBox read them.
    static constexpr int kFrames[] = {0, 1, 2, 10, 11, 12, 100, 101, 102, 110, 111, 112};
    static constexpr const char* kTitles[] = {
        "",
        "T",
        "@Centred",
        "@",
        "Title",
        "@\xCD\xB5 ENTER=pick   ESC=back \xC6\xCD",
        ("A title far too long to fit inside the frame of any window on this screen, "
         "and then some")};
    const int number = in_.Around(23, 1);
    const std::string_view title = in_.From(kTitles);
    const std::uint8_t t = in_.Byte(), l = in_.Byte();
    // Rows run from -2 to 27 and columns from -5 to 84 unless centred, so windows also hang over
    // the edges of the picture.
    const int top = t >= 0xE0 ? kCentre : t % 30 - 2;
    const int left = l >= 0xE0 ? kCentre : l % 90 - 5;
    const int width = in_.Byte() % 90;
    const int rows = in_.Byte() % 30;
    const int colour = in_.Byte();
    const std::uint8_t f = in_.Byte();
    // The top sixteen byte values give codes from 1680 to 1785, whose digits lie outside the
    // table's patterns.
    const int frame = f >= 0xF0 ? f * 7 : kFrames[f % std::size(kFrames)];

    // The full list of reasons for MakeWindow to throw; a throw for another reason, or none where
    // one applies, fails. The range tests must come before windows_ is indexed.
    const bool refused =
        number < 0 || number > 20 || windows_[number].open || width < 2 || rows < 2;
    // A copy, not a reference, since the kit goes on drawing into its own picture.
    const Picture before = kit_.picture();
    try {
      kit_.MakeWindow(number, title, top, left, width, rows, colour, frame);
    } catch (const std::logic_error&) {
      FUZZ_CHECK(refused);
      // A refused window must leave no trace on the picture. The target's own record is untouched
      // too, as it is written further down.
      FUZZ_CHECK(before == kit_.picture());
      return;
    }
    FUZZ_CHECK(!refused);

    // Works out the centred place on its own. With 5 rows to spare the top is 5 / 2 + 1 = 3, which
    // leaves two rows free above and three below.
    WindowBox box{true,
                  top == kCentre ? (kRows - rows) / 2 + 1 : top,
                  left == kCentre ? (kCols - width) / 2 + 1 : left,
                  width,
                  rows,
                  frame};
    // Tests the formula by its effect: the margins on the two sides may differ by one at most.
    // This also holds for a window wider than the picture, where both margins are negative.
    if (top == kCentre) FUZZ_CHECK(std::abs((box.top - 1) - (kRows - box.Bottom())) <= 1);
    if (left == kCentre)
      FUZZ_CHECK(std::abs((box.left - 1) - (kCols - box.Right())) <= 1);
    windows_[number] = box;
    // A new window's colour becomes the print colour. CheckBarRow derives the bar's colour from
    // it.
    printColour_ = colour;

    Area area, shadow;
    area.AddRect(box.top, box.Bottom(), box.left, box.Right());
    if ((frame / 10) % 10 == 1) {
      // The shadow is two columns wide at the right and one row high below. For rows 5 to 8 and
      // columns 10 to 20 it covers columns 21 and 22 in rows 6 to 9, and columns 12 to 22 in row
      // 9.
      shadow.AddRect(box.top + 1, box.Bottom() + 1, box.Right() + 1, box.Right() + 2);
      shadow.AddRect(box.Bottom() + 1, box.Bottom() + 1, box.left + 2, box.Right() + 2);
    }
    CheckChangedOnlyIn(before, kit_.picture(), area, &shadow);
    FUZZ_CHECK(kit_.ActiveWindow() == number);
  }

  void CloseWindow() {
    const int number = in_.Around(23, 1);
    const Picture before = kit_.picture();
    // Any number may be closed, even one out of range or not open. Closing must leave the picture
    // as it is.
    kit_.CloseWindow(number);
    if (number >= 0 && number <= 20) windows_[number].open = false;
    FUZZ_CHECK(before == kit_.picture());
    CheckActive();
  }

  // A negative number must mean that no window is open; otherwise it must name an open one. Which
  // of several open windows is active after a close is left unchecked.
  void CheckActive() const {
    const int active = kit_.ActiveWindow();
    if (active < 0) {
      FUZZ_CHECK(std::none_of(windows_.begin(), windows_.end(),
                              [](const WindowBox& w) { return w.open; }));
    } else {
      FUZZ_CHECK(active <= 20 && windows_[active].open);
    }
  }

  void Print() {
    static constexpr const char* kTexts[] = {
        "", "x", "ESC=back", "\x18\x19\x10\xB3",
        ("a line of text longer than most windows on this screen are wide, "
         "by a good way")};
    const int what = in_.Byte() % 3;
    const Picture before = kit_.picture();
    // Without an active window the area below stays empty, so printing and clearing must then draw
    // nothing.
    const int active = kit_.ActiveWindow();
    Area area;
    if (what == 0) {
      printColour_ = in_.Byte();
      // Setting the colour adds nothing to the area: it applies to later drawing and must not
      // recolour what is there.
      kit_.WindowColor(printColour_);
    } else if (what == 1) {
      const std::string_view text = in_.From(kTexts);
      const int row = in_.Near(32, 3);
      const std::uint8_t c = in_.Byte();
      kit_.WindowPrint(text, row, c >= 0xE0 ? kCentre : c % 90 - 5);
      if (active >= 0) {
        const WindowBox& w = windows_[active];
        // A print may reach the frame, so the whole box is allowed, whereas clearing must stay
        // inside the frame.
        area.AddRect(w.top, w.Bottom(), w.left, w.Right());
      }
    } else {
      kit_.ClearWindow();
      if (active >= 0) {
        const WindowBox& w = windows_[active];
        area.AddRect(w.top + 1, w.Bottom() - 1, w.left + 1, w.Right() - 1);
      }
    }
    CheckChangedOnlyIn(before, kit_.picture(), area);
  }

  // --- the help line ---
  void DefineInfoLine() {
    const std::uint8_t r = in_.Byte();
    // A quarter of the byte values choose row 25. The others give rows from -1 to 26, and columns
    // and widths likewise run past what fits, down to a negative width.
    const int row = r >= 0xC0 ? 25 : r % 28 - 1;
    const int col = in_.Byte() % 90 - 5;
    const int width = in_.Byte() % 104 - 3;
    const int colour = in_.Byte();
    const Picture before = kit_.picture();
    Area area;
    // Defining the line again at the same place keeps the cells saved the first time, so closing
    // brings back what was there before the first definition.
    const bool same =
        info_.open && info_.row == row && info_.col == col && info_.width == width;
    // A line that moves may give its old cells back. The new place is not added, since defining a
    // line must not draw there yet.
    if (info_.open && !same) area.AddLine(info_.row, info_.col, info_.width);
    kit_.InfoLine(row, col, width, colour);
    CheckChangedOnlyIn(before, kit_.picture(), area);
    if (!same) {
      info_ = InfoState{true, row, col, width, {}};
      // Saved after the call, because moving the line can first restore old cells that lie under
      // the new place. A width of 0 or less saves nothing.
      for (int i = 0; i < width; ++i)
        info_.under.push_back(kit_.picture().At(row, col + i));
    }
  }

  void CloseInfoLine() {
    const Picture before = kit_.picture();
    Area area;
    AddInfoLine(area);
    kit_.InfoLineClose(1);
    CheckChangedOnlyIn(before, kit_.picture(), area);
    if (info_.open) {
      // Within the picture each cell must be back to its saved state, whatever was drawn over the
      // line since. Cells off the picture are skipped.
      for (int i = 0; i < info_.width; ++i) {
        if (kit_.picture().Inside(info_.row, info_.col + i)) {
          FUZZ_CHECK(kit_.picture().At(info_.row, info_.col + i) == info_.under[i]);
        }
      }
    }
    info_ = InfoState{};
  }

  void SetInputOptions() {
    const std::uint8_t b = in_.Byte();
    kit_.InputOptions(1, 1, b & 1, (b >> 1) & 1, 1);
  }

  // --- pick lists ---
  static std::vector<std::string> Items(int count, std::uint8_t style) {
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i) {
      const int k = (style + i * 7) % 7;
      // Steps five letters per item: style 0 starts its items with A, F, K and so on, wrapping
      // after Z.
      const char letter = static_cast<char>('A' + (style + i * 5) % 26);
      switch (k) {
        case 0:
          items.emplace_back();
          break;
        case 1:
          items.push_back(std::string(1, letter) + "name " + std::to_string(i));
          break;
        case 2:
          items.push_back(std::string(1, static_cast<char>(letter + 32)) + "ower");
          break;
        case 3:
          items.push_back("\x82\x10\xFF" + std::to_string(i));
          break;
        case 4:
          // Wider than the widest window asked for, which has 89 columns, so showing such an item
          // takes a cut.
          items.push_back(std::string(90, letter));
          break;
        case 5:
          items.push_back(std::to_string(i * 13));
          break;
        default:
          items.push_back(" " + std::string(1, letter));
          break;
      }
    }
    return items;
  }

  static std::string MarksIn(int count, std::uint8_t how) {
    std::string marks;
    switch (how % 5) {
      case 0:
        break;
      case 1:  // tags here and there, and characters that are no tag
        for (int i = 0; i < count; ++i) {
          marks.push_back(i % 3 == 0   ? static_cast<char>(kTagMark)
                          : i % 3 == 1 ? ' '
                                       : 'x');
        }
        break;
      case 2:
        // One mark too many, even for an empty list. With tagging off, CheckPickMarks expects
        // marks of a wrong length to come back empty.
        marks.assign(count + 1, static_cast<char>(kTagMark));
        break;  // wrong length
      case 3:
        marks.assign(count, static_cast<char>(kTagMark));
        break;
      default:
        marks.assign(count, ' ');
        break;
    }
    return marks;
  }

  void PickList() {
    static constexpr const char* kOptions[] = {
        "ER15MCT", "ERMC", "E05MC", "E", "R", "", "T", "MC", "C", "0123456789ERTMC"};
    static constexpr int kCounts[] = {0, 1, 10, 300};
    const std::string options = in_.From(kOptions);
    const bool marksOn = in_.Bit();
    const std::uint8_t c = in_.Byte();
    // Bytes from 0xC0 give lists of 0 to 39 items. The others pick an empty list, a single item, a
    // short list or one far longer than a window.
    const int count = c >= 0xC0 ? c % 40 : kCounts[c % 4];
    const std::uint8_t style = in_.Byte();
    const std::vector<std::string> items = Items(count, style);
    // Takes the first few items as help texts, from none to all of them, so there may be fewer
    // texts than items. Adding 1 to the count avoids a remainder by zero.
    const std::vector<std::string> infos(items.begin(),
                                         items.begin() + in_.Byte() % (count + 1));
    const std::string marks = MarksIn(count, in_.Byte());
    const int current = in_.Position();
    const int top = in_.Position();
    const int hot = in_.Bit() ? in_.Byte() : 0;
    const bool arrows = in_.Bit();

    kit_.PickListSetup(options, marksOn ? "M" : "");
    const int active = kit_.ActiveWindow();
    const WindowBox* w = active >= 0 ? &windows_[active] : nullptr;
    // A list needs an active window with at least one list row and, at width 3, one column between
    // the frame lines.
    const bool room =
        w != nullptr && w->LastListRow() >= w->FirstListRow() && w->width >= 3;

    const Picture before = kit_.picture();
    Area area;
    AddInfoLine(area);
    if (w != nullptr) {
      area.AddRect(w->top + 1, w->Bottom() - 1, w->left + 1, w->Right() - 1);
      if (arrows) {  // the scroll arrows stand on the right frame line
        area.Add(w->FirstListRow(), w->Right());
        area.Add(w->LastListRow(), w->Right());
      }
    }
    PickResult r;
    bool thrown = false;
    const bool returned = WithKeys([&] {
      // Turns a refusal into a flag and a false result. KeysEnded passes through to WithKeys.
      try {
        r = kit_.PickList(items, infos, marks, current, top, hot, arrows);
        return true;
      } catch (const std::logic_error&) {
        thrown = true;
        return false;
      }
    });
    // Holds without any keys too: a list with no room must throw before its first wait, or
    // KeysEnded would come instead and leave the flag unset.
    FUZZ_CHECK(thrown == !room);
    // Comes before the early return, so a list that was refused or ran out of keys is held to the
    // same area.
    CheckChangedOnlyIn(before, kit_.picture(), area);
    if (!returned) return;

    const Key& key = *feed_.LastKey();
    CheckPickEnd(r, key, options, count);
    const int rows = w->LastListRow() - w->FirstListRow() + 1;
    // A current item of 0 is right just for an empty list. Otherwise items count from 1.
    FUZZ_CHECK(r.current == 0 ? count == 0 : r.current >= 1 && r.current <= count);
    // top is the bar's row within the list, not an item number. With current 7 and top 3 the first
    // row holds item 7 - 3 + 1 = 5, which is why top must not exceed current.
    FUZZ_CHECK(r.top >= 1 && r.top <= rows);
    if (count > 0) FUZZ_CHECK(r.top <= r.current);  // the first row holds an item

    CheckPickMarks(r, marks, marksOn, count);
    // The bar stands where the result says: the list reappears as it was
    // left. (A double click moves the bar as it ends the list.)
    if (count > 0 && !key.Is(KeyCode::DoubleClick) && !InfoOverlaps(*w)) {
      CheckBarRow(r, *w, items);
    }
  }

  // Marks: empty, or one tag or blank per item with at least one tag; left
  // as they came in when tagging is off.
  static void CheckPickMarks(const PickResult& r, const std::string& marks, bool marksOn,
                             int count) {
    if (!r.marks.empty()) {
      FUZZ_CHECK(static_cast<int>(r.marks.size()) == count);
      for (char m : r.marks)
        FUZZ_CHECK(m == ' ' || static_cast<std::uint8_t>(m) == kTagMark);
      FUZZ_CHECK(r.marks.find(static_cast<char>(kTagMark)) != std::string::npos);
    }
    // With tagging on the keys may have changed any mark, so the form alone is checked. With it
    // off the exact result can be worked out below.
    if (marksOn) return;
    std::string kept;
    if (static_cast<int>(marks.size()) == count &&
        marks.find(static_cast<char>(kTagMark)) != std::string::npos) {
      // A tag stays and any other character turns into a blank: tag, blank, 'x' comes back as tag,
      // blank, blank. Marks of the wrong length or without a tag are dropped as a whole.
      for (char m : marks)
        kept.push_back(static_cast<std::uint8_t>(m) == kTagMark ? m : ' ');
    }
    FUZZ_CHECK(r.marks == kept);
  }

  void CheckBarRow(const PickResult& r, const WindowBox& w,
                   const std::vector<std::string>& items) const {
    const int row = w.FirstListRow() + r.top - 1;
    // The first column shows the item's mark and the text follows. The resize pads or cuts both to
    // the width inside the frame: a window 10 wide shows the mark and 7 characters.
    std::string line(1, r.marks.empty() ? ' ' : r.marks[r.current - 1]);
    line += items[r.current - 1];
    line.resize(w.width - 2, ' ');
    const auto bar = static_cast<std::uint8_t>(SwapColours(printColour_));
    for (int col = w.left + 1; col < w.Right(); ++col) {
      // The window may hang over the picture's edge, where there is no cell to compare.
      if (!kit_.picture().Inside(row, col)) continue;
      FUZZ_CHECK(kit_.picture().At(row, col) ==
                 (Cell{static_cast<std::uint8_t>(line[col - w.left - 1]), bar}));
    }
  }

  bool InfoOverlaps(const WindowBox& w) const {
    // Compares inclusive ranges over the whole box. A help line that crosses the window may cover
    // the bar, so the caller then skips the bar check.
    return info_.open && info_.width > 0 && info_.row >= w.top &&
           info_.row <= w.Bottom() && info_.col <= w.Right() &&
           info_.col + info_.width - 1 >= w.left;
  }

  static void CheckPickEnd(const PickResult& r, const Key& key, std::string_view options,
                           int count) {
    switch (key.code) {
      case KeyCode::Esc:
        FUZZ_CHECK(r.endKey == kEndEsc && Lists(options, 'E'));
        break;
      case KeyCode::Enter:
        // Enter must not end an empty list, as there is nothing to pick.
        FUZZ_CHECK(r.endKey == kEndEnter && Lists(options, 'R') && count > 0);
        break;
      case KeyCode::Tab:
        FUZZ_CHECK(r.endKey == kEndTab && Lists(options, 'T'));
        break;
      case KeyCode::BackTab:
        FUZZ_CHECK(r.endKey == kEndBackTab && Lists(options, 'T'));
        break;
      case KeyCode::DoubleClick:
        // A double click reports the same end as Enter, but it depends on 'M' and 'C' together and
        // not on 'R'.
        FUZZ_CHECK(r.endKey == kEndEnter && Lists(options, 'M') && Lists(options, 'C') &&
                   count > 0);
        break;
      default:
        // FunctionCode gives 0 for a key that is not listed, so the test against 0 is needed:
        // without it an unlisted key that ended the list with code 0 would pass.
        FUZZ_CHECK(r.endKey != 0 && r.endKey == FunctionCode(key, options));
        break;
    }
  }

  // --- input boxes and forms ---
  std::string StartText() {
    static constexpr const char* kTexts[] = {
        "",
        "   ",
        "smith",
        "  two  words  ",
        "Y",
        "\x82\xFF\x10 x",
        ("0123456789012345678901234567890123456789012345678901234567890123456789"
         "012345678901234567890123456789012345678901 ")};
    std::string text = in_.From(kTexts);
    // Cuts the text at up to 119 characters. The longest one can still exceed the widest field, 60
    // columns.
    return text.substr(0, in_.Byte() % 120);
  }

  const char* Allowed() {
    static constexpr const char* kAllowed[] = {
        "",  "",    "YN",          "0123456789", "0123456789ABCDEFGHIJ*#,~-() TWP",
        " ", "abc", "\x10\xB3\xFF"};
    return in_.From(kAllowed);
  }

  // A text returned from a field: trimmed, no longer than the field or the
  // text it started with, and every character it did not start with one
  // that the field accepts.
  static void CheckFieldText(const std::string& text, const std::string& start,
                             const FieldSpec& field) {
    FUZZ_CHECK(text == Trim(text));
    // A start text longer than the field need not be cut to it, so the larger of the two lengths
    // is the limit.
    FUZZ_CHECK(text.size() <= std::max<std::size_t>(field.width, start.size()));
    for (char c : text) {
      // A character found in the start text passes wherever it stands and however often, since it
      // cannot be told from one that was there. With start "smith" and kind 17 an 's' passes, but
      // an 'a' fails.
      if (start.find(c) != std::string::npos) continue;
      const auto ch = static_cast<std::uint8_t>(c);
      if (field.allowed.empty()) {
        FUZZ_CHECK(ch >= 32);
      } else {
        FUZZ_CHECK(field.allowed.find(c) != std::string::npos);
      }
      if (field.kind == 17) FUZZ_CHECK(!(ch >= 'a' && ch <= 'z'));
    }
  }

  // The field shows the text it returned, when the text fits and nothing
  // was drawn over the field later.
  void CheckFieldShows(const FieldSpec& field, const std::string& text,
                       const std::string& start) const {
    // Skips fields that reach off the picture, where not all cells can be read, and start texts
    // too long to show whole.
    if (start.size() > static_cast<std::size_t>(field.width) || field.row < 1 ||
        field.row > kRows || field.col < 1 || field.col + field.width - 1 > kCols) {
      return;
    }
    const int last = field.col + field.width - 1;
    FUZZ_CHECK(Trim(kit_.picture().RowText(field.row, field.col, last)) == text);
    for (int col = field.col; col <= last; ++col) {
      // The cells must carry the field's own colour, so no edit colour may remain after the
      // return.
      FUZZ_CHECK(kit_.picture().At(field.row, col).attr == field.colour);
    }
  }

  FieldSpec NextField(int kind) {
    FieldSpec field;
    field.kind = kind;
    const std::uint8_t r = in_.Byte();
    // Rows 0 and 26 lie just outside the usual range of 1 to 25. Columns run from -1 to 82, and
    // the width is at least 1.
    field.row = r >= 0xF0 ? (r & 1 ? 0 : 26) : r % 25 + 1;
    field.col = in_.Byte() % 84 - 1;
    field.width = in_.Byte() % 60 + 1;
    field.colour = in_.Byte();
    field.allowed = Allowed();
    return field;
  }

  void InputBox() {
    static constexpr const char* kEndKeys[] = {"", "E", "R", "ER", "E1", "0", "123"};
    const bool capitals = in_.Bit();
    const std::string endKeys = in_.From(kEndKeys);
    FieldSpec field = NextField(capitals ? 17 : 7);
    const int editColour = in_.Byte();
    const std::string start = StartText();

    kit_.InputBoxKeys(endKeys, field.allowed);
    const Picture before = kit_.picture();
    InputResult r;
    const bool returned = WithKeys([&] {
      // "U" goes with kind 17 and "A" with kind 7, so CheckFieldText tests for small letters in
      // the capitals case.
      r = kit_.InputBox(capitals ? "U" : "A", field.row, field.col, field.width,
                        field.colour, editColour, start);
      return true;
    });
    Area area;
    area.AddLine(field.row, field.col, field.width);
    CheckChangedOnlyIn(before, kit_.picture(), area);
    if (!returned) return;

    const Key& key = *feed_.LastKey();
    // Enter and Esc may end a box whatever endKeys says, so it is not consulted for them. Other
    // keys must be listed.
    if (key.Is(KeyCode::Enter)) {
      FUZZ_CHECK(r.endKey == kEndEnter);
    } else if (key.Is(KeyCode::Esc)) {
      FUZZ_CHECK(r.endKey == kEndEsc);
    } else {
      FUZZ_CHECK(r.endKey != 0 && r.endKey == FunctionCode(key, endKeys));
    }
    CheckFieldText(r.text, start, field);
    CheckFieldShows(field, r.text, start);
    FUZZ_CHECK(!kit_.cursor().visible);
  }

  void Form() {
    static constexpr const char* kEndKeys[] = {"E1", "E1", "E", "1", "E10", "", "E123"};
    static constexpr int kKinds[] = {7, 17, 1007};
    const int form = in_.Byte() % 4;
    const std::string endKeys = in_.From(kEndKeys);
    const int count = in_.Byte() % 6 + 1;
    std::vector<FieldSpec> fields;
    kit_.FormStart(form, 25, endKeys, in_.Byte());
    for (int n = 1; n <= count; ++n) {
      fields.push_back(NextField(in_.From(kKinds)));
      const FieldSpec& f = fields.back();
      kit_.FormField(form, n, f.kind, f.row, f.col, f.width, f.colour, in_.Byte(), 0,
                     f.allowed);
    }
    // One text per field; now and then one short (the form adds it) or one over.
    std::vector<std::string> texts;
    // Gives count - 1, count or count + 1 texts. With a single field this can be none.
    const int given = std::max(0, count + static_cast<int>(in_.Byte() % 3) - 1);
    texts.reserve(static_cast<std::size_t>(given));
    for (int n = 0; n < given; ++n) texts.push_back(StartText());
    // Kept because FormScreen writes the results into texts.
    const std::vector<std::string> starts = texts;
    // Runs from -2 to count + 1, or far outside, so the form must cope with a start field that
    // does not exist.
    const int startField = in_.Around(count + 4, 2);

    const Picture before = kit_.picture();
    FormResult r;
    const bool returned = WithKeys([&] {
      r = kit_.FormScreen(form, startField, texts);
      return true;
    });
    Area area;
    for (const FieldSpec& f : fields) area.AddLine(f.row, f.col, f.width);
    CheckChangedOnlyIn(before, kit_.picture(), area);
    if (!returned) return;

    const Key& key = *feed_.LastKey();
    if (key.Is(KeyCode::Esc)) {
      FUZZ_CHECK(r.endKey == kEndEsc && Lists(endKeys, 'E'));
    } else {
      // Enter has no case of its own here: a form that ended on it would fail this check.
      FUZZ_CHECK(r.endKey != 0 && r.endKey == FunctionCode(key, endKeys));
    }
    FUZZ_CHECK(r.field >= 1 && r.field <= count);
    // A missing text is added and a surplus one kept, so the size is the larger of the two counts.
    FUZZ_CHECK(static_cast<int>(texts.size()) == std::max(count, given));
    for (int n = 0; n < static_cast<int>(texts.size()); ++n) {
      // A text the form added counts as having started empty, so all its characters must be ones
      // the field accepts.
      const std::string start = n < given ? starts[n] : "";
      if (n >= count) {
        FUZZ_CHECK(texts[n] == Trim(start));  // no field: only trimmed
        continue;
      }
      CheckFieldText(texts[n], start, fields[n]);
      // A later drawing of one field may cover another on the same cells, so the display is
      // checked just for fields that stand free.
      if (!Overlaps(fields, n)) CheckFieldShows(fields[n], texts[n], start);
    }
    FUZZ_CHECK(!kit_.cursor().visible);
  }

  static bool Overlaps(const std::vector<FieldSpec>& fields, int n) {
    const FieldSpec& a = fields[n];
    for (int i = 0; i < static_cast<int>(fields.size()); ++i) {
      const FieldSpec& b = fields[i];
      // Compares inclusive column ranges in one row. A field at column 1 with width 5 ends at
      // column 5, so it overlaps one that starts at 5 but not one that starts at 6.
      if (i != n && a.row == b.row && a.col <= b.col + b.width - 1 &&
          b.col <= a.col + a.width - 1) {
        return true;
      }
    }
    return false;
  }

  Input& in_;
  KeyFeed feed_;
  Kit kit_;
  // Indexed by window number, 0 to 20. Code that takes a number from the input must check its
  // range before using it here.
  std::array<WindowBox, 21> windows_{};
  int printColour_ = 7;
  InfoState info_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  // Built anew for each input, so no window, help line or form carries over and a failing input
  // can be replayed alone.
  Session session(in);
  session.Run();
  return 0;
}
