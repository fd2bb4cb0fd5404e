// The scrolling pick list: a small state (the view, the tags, the watch's
// notice) and the handler that turns one key into a move or an end.
#include <algorithm>
#include <optional>
#include <stdexcept>

#include "textwin/attributes.h"
#include "textwin/kit.h"
#include "textwin/kit_rules.h"

namespace tavlik::textwin {

namespace {

using rules::Capital;
using rules::Has;

constexpr char kUntagged = ' ';
constexpr char kTagged = static_cast<char>(kTagMark);

// Which items show and where the bar is. first is the item on the first row.
struct ListView {
  int count = 0;
  int rows = 1;
  int current = 1;
  int first = 1;

  int LastFirst() const { return std::max(1, count - rows + 1); }
  void Keep() {  // the bar stays inside the view, the view inside the list
    if (current < first) first = current;
    if (current > first + rows - 1) first = current - rows + 1;
    first = std::clamp(first, 1, LastFirst());
  }
  void MoveTo(int item) {
    current = std::clamp(item, 1, std::max(1, count));
    Keep();
  }
  void Page(int direction) {
    current = std::clamp(current + direction * rows, 1, std::max(1, count));
    first = std::clamp(first + direction * rows, 1, LastFirst());
    Keep();
  }
};

// Moves the bar for a movement key; false for any other key.
bool Move(ListView& view, const Key& key) {
  switch (key.code) {
    case KeyCode::Up:
      view.MoveTo(view.current - 1);
      return true;
    case KeyCode::Down:
      view.MoveTo(view.current + 1);
      return true;
    case KeyCode::PageUp:
      view.Page(-1);
      return true;
    case KeyCode::PageDown:
      view.Page(+1);
      return true;
    case KeyCode::Home:
      view.MoveTo(1);
      return true;
    case KeyCode::End:
      view.MoveTo(view.count);
      return true;
    default:
      return false;
  }
}

// The tags going in: one mark per item, kept only when it is the tag mark.
std::string TagsFrom(std::string_view marks, std::size_t count) {
  std::string tags(count, kUntagged);
  if (marks.size() != count) return tags;
  for (std::size_t i = 0; i < count; ++i) {
    if (marks[i] == kTagged) tags[i] = kTagged;
  }
  return tags;
}

}  // namespace

struct Kit::PickState {
  PickState(const Window& w, const std::vector<std::string_view>& items,
            const std::vector<std::string_view>& infos, int hotColour, bool scrollArrows)
      : items(items),
        infos(infos),
        hotColour(hotColour),
        scrollArrows(scrollArrows),
        firstRow(w.top + 1 + (w.titled ? 2 : 0)),
        lastRow(w.top + w.rows - 2),
        left(w.left),
        rightCol(w.left + w.width - 1),
        inner(w.width - 2) {}

  const std::vector<std::string_view>& items;
  const std::vector<std::string_view>& infos;
  int hotColour = 0;
  bool scrollArrows = false;
  // The list's rows and columns on the screen.
  int firstRow = 0, lastRow = 0, left = 0, rightCol = 0, inner = 0;
  ListView view;
  std::string tags;
  // The watch's notice and the item the bar stood on when it came.
  std::optional<std::string> notice;
  int noticeItem = 0;

  bool OnItem(int item) const { return item >= 1 && item <= view.count; }
  bool AnyTagged() const { return tags.find(kTagged) != std::string::npos; }

  PickResult Result(int endKey) const {
    PickResult r;
    r.endKey = endKey;
    r.current = view.count > 0 ? view.current : 0;
    r.top = view.current - view.first + 1;
    r.noticeShown = notice.has_value();
    if (AnyTagged()) r.marks = tags;
    return r;
  }
  void SetTag(bool on) {
    if (view.count == 0) return;
    tags[view.current - 1] = on ? kTagged : kUntagged;
    view.MoveTo(view.current + 1);
  }
  void TagAllOrNone() {
    const bool allTagged = std::ranges::all_of(tags, [](char c) { return c == kTagged; });
    std::ranges::fill(tags, allTagged ? kUntagged : kTagged);
  }
  // The item a double click at the key's cell lies on, or 0. The row counts
  // only once it is known to lie on the list: a row far outside would
  // overflow the item number.
  int ItemAt(const Key& key) const {
    if (key.row < firstRow || key.row > lastRow) return 0;
    if (key.col <= left || key.col >= rightCol) return 0;
    const int item = view.first + (key.row - firstRow);
    return OnItem(item) ? item : 0;
  }
  // Letter jump: the next item after the bar that begins with the letter.
  bool JumpTo(std::uint8_t letter) {
    for (int step = 1; step <= view.count; ++step) {
      const int item = (view.current - 1 + step) % view.count + 1;
      const std::string_view text = items[item - 1];
      if (!text.empty() &&
          Capital(static_cast<std::uint8_t>(text.front())) == Capital(letter)) {
        view.MoveTo(item);
        return true;
      }
    }
    return false;
  }
};

void Kit::PickListSetup(std::string_view options, std::string_view marks) {
  pickOptions_ = options;
  pickMarks_ = Has(marks, kTagging);
}

void Kit::DrawPickRows(const PickState& s) {
  const auto colour = static_cast<std::uint8_t>(printColour_);
  const auto bar = static_cast<std::uint8_t>(SwapColours(printColour_));
  const auto hot = static_cast<std::uint8_t>(
      MakeAttr(Foreground(s.hotColour), Background(printColour_)) | (printColour_ & 128));
  for (int r = 0; r < s.view.rows; ++r) {
    const int item = s.view.first + r;
    std::string line;
    if (s.OnItem(item)) {
      line.push_back(s.tags[item - 1]);
      line.append(s.items[item - 1]);
    }
    line.resize(s.inner, ' ');
    const bool onBar = item == s.view.current && s.OnItem(item);
    picture_.Put(s.firstRow + r, s.left + 1, line, onBar ? bar : colour);
    const bool lit = s.hotColour != 0 && s.OnItem(item) && !s.items[item - 1].empty();
    if (!onBar && lit && s.inner >= 2) picture_.At(s.firstRow + r, s.left + 2).attr = hot;
  }
}

void Kit::DrawPick(PickState& s) {
  DrawPickRows(s);
  const Window& w = Active();
  if (s.scrollArrows && s.view.count > s.view.rows) {
    // Where no arrow is needed the frame line itself is drawn: the cell on
    // screen may still hold an arrow from an earlier run of the list.
    const auto arrow = [&](int row, bool more, std::uint8_t glyph) {
      picture_.At(row, s.rightCol) =
          Cell{more ? glyph : w.side, static_cast<std::uint8_t>(w.colour)};
    };
    arrow(s.firstRow, s.view.first > 1, 0x18);
    arrow(s.lastRow, s.view.first + s.view.rows - 1 < s.view.count, 0x19);
  }
  if (s.notice && s.view.current != s.noticeItem) s.notice.reset();
  if (s.notice) {
    ShowInfo(*s.notice);
  } else if (s.view.count > 0 && s.view.current <= static_cast<int>(s.infos.size())) {
    ShowInfo(s.infos[s.view.current - 1]);
  } else {
    ShowInfo("");
  }
}

std::optional<Key> Kit::WaitPickKey(PickState& s, PickWatch* watch) {
  if (watch == nullptr) return WaitKey();
  const WaitResult waited = Wait(watch->TimeoutMs(), watch->Fd());
  if (waited.kind == WaitResult::Kind::KeyPressed) return waited.key;
  const PickNotice news = watch->Wake(waited.kind == WaitResult::Kind::FdReady);
  if (news.kind == PickNotice::Kind::Show) {
    s.notice = news.text;
    s.noticeItem = s.view.current;
  } else if (news.kind == PickNotice::Kind::Clear) {
    s.notice.reset();
  }
  return std::nullopt;
}

// The end code of a key that ends the list as set up, or 0.
int Kit::PickEndCode(const PickState& s, const Key& key) const {
  if (key.FunctionNumber() != 0) return rules::FunctionEndCode(key, pickOptions_);
  switch (key.code) {
    case KeyCode::Esc:
      return Has(pickOptions_, kEndsOnEsc) ? kEndEsc : 0;
    case KeyCode::Enter:
      return Has(pickOptions_, kEndsOnEnter) && s.view.count > 0 ? kEndEnter : 0;
    case KeyCode::Tab:
      return Has(pickOptions_, kEndsOnTab) ? kEndTab : 0;
    case KeyCode::BackTab:
      return Has(pickOptions_, kEndsOnTab) ? kEndBackTab : 0;
    default:
      return 0;
  }
}

// Tags or untags for a tagging key; false for any other key.
bool Kit::PickTag(PickState& s, const Key& key) {
  if (!pickMarks_) return false;
  if (key.Is(KeyCode::Insert) || key.IsChar('+')) {
    s.SetTag(true);
  } else if (key.Is(KeyCode::Delete) || key.IsChar('-')) {
    s.SetTag(false);
  } else if (key.IsChar(' ')) {
    s.TagAllOrNone();
  } else {
    return false;
  }
  return true;
}

std::optional<PickResult> Kit::PickKey(PickState& s, const Key& key) {
  if (const int code = PickEndCode(s, key); code != 0) return s.Result(code);
  if (key.Is(KeyCode::DoubleClick)) {
    const bool picks = Has(pickOptions_, kMouse) && Has(pickOptions_, kEndsOnDoubleClick);
    const int item = picks ? s.ItemAt(key) : 0;
    if (item == 0) return std::nullopt;  // a click elsewhere means nothing
    // The mouse put the bar on the item, even where it stood: the pick is
    // that item's, not the notice's.
    s.view.MoveTo(item);
    s.notice.reset();
    return s.Result(kEndEnter);
  }
  if (Move(s.view, key) || PickTag(s, key)) return std::nullopt;
  if (key.IsChar('/') && Has(pickOptions_, kEndsOnSlash)) return s.Result(kEndSlash);
  if (!key.Is(KeyCode::Char) || !s.JumpTo(key.ch)) Click();
  return std::nullopt;
}

PickResult Kit::PickList(const std::vector<std::string>& items,
                         const std::vector<std::string>& infos, std::string_view marks,
                         int current, int top, int hotColour, bool scrollArrows,
                         PickWatch* watch) {
  const std::vector<std::string_view> itemViews(items.begin(), items.end());
  const std::vector<std::string_view> infoViews(infos.begin(), infos.end());
  return PickListInPlace(itemViews, infoViews, marks, current, top, hotColour,
                         scrollArrows, watch);
}

PickResult Kit::PickListInPlace(const std::vector<std::string_view>& items,
                                const std::vector<std::string_view>& infos,
                                std::string_view marks, int current, int top,
                                int hotColour, bool scrollArrows, PickWatch* watch) {
  PickState s(Active(), items, infos, hotColour, scrollArrows);
  if (s.lastRow < s.firstRow || s.inner < 1)
    throw std::logic_error("window has no room for a list");

  s.view.count = static_cast<int>(items.size());
  s.view.rows = s.lastRow - s.firstRow + 1;
  s.view.current = std::clamp(current, 1, std::max(1, s.view.count));
  s.view.first = s.view.current - std::clamp(top, 1, s.view.rows) + 1;
  s.view.Keep();
  s.tags = TagsFrom(marks, items.size());

  for (;;) {
    DrawPick(s);
    HideCursor();
    if (const std::optional<Key> key = WaitPickKey(s, watch)) {
      if (std::optional<PickResult> end = PickKey(s, *key)) return *end;
    }
  }
}

}  // namespace tavlik::textwin
