// The scrolling pick list.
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

}  // namespace

void Kit::PickListSetup(std::string_view options, std::string_view marks) {
  pickOptions_ = options;
  pickMarks_ = Has(marks, 'M');
}

PickResult Kit::PickList(const std::vector<std::string>& items,
                         const std::vector<std::string>& infos, std::string_view marks,
                         int current, int top, int hotColour, bool scrollArrows,
                         PickWatch* watch) {
  const Window& w = Active();
  const int firstRow = w.top + 1 + (w.titled ? 2 : 0);
  const int lastRow = w.top + w.rows - 2;
  const int rightCol = w.left + w.width - 1;
  const int inner = w.width - 2;
  if (lastRow < firstRow || inner < 1)
    throw std::logic_error("window has no room for a list");

  ListView view;
  view.count = static_cast<int>(items.size());
  view.rows = lastRow - firstRow + 1;
  view.current = std::clamp(current, 1, std::max(1, view.count));
  view.first = view.current - std::clamp(top, 1, view.rows) + 1;
  view.Keep();

  std::string tags(items.size(), ' ');
  if (marks.size() == items.size()) {
    for (std::size_t i = 0; i < marks.size(); ++i) {
      if (static_cast<std::uint8_t>(marks[i]) == kTagMark)
        tags[i] = static_cast<char>(kTagMark);
    }
  }

  const std::uint8_t colour = static_cast<std::uint8_t>(printColour_);
  const std::uint8_t bar = static_cast<std::uint8_t>(SwapColours(printColour_));
  const std::uint8_t hot = static_cast<std::uint8_t>(
      MakeAttr(Foreground(hotColour), Background(printColour_)) | (printColour_ & 128));
  // Where no arrow is needed the frame line itself is drawn: the cell on
  // screen may still hold an arrow from an earlier run of the list.
  const Cell frame{w.side, static_cast<std::uint8_t>(w.colour)};
  // The watch's notice and the item the bar stood on when it came.
  std::optional<std::string> notice;
  int noticeItem = 0;

  const auto draw = [&] {
    for (int r = 0; r < view.rows; ++r) {
      const int item = view.first + r;
      std::string line;
      if (item <= view.count) {
        line.push_back(tags[item - 1]);
        line.append(items[item - 1]);
      }
      line.resize(inner, ' ');
      const bool onBar = item == view.current && item <= view.count;
      picture_.Put(firstRow + r, w.left + 1, line, onBar ? bar : colour);
      if (!onBar && hotColour != 0 && item <= view.count && !items[item - 1].empty() &&
          inner >= 2) {
        picture_.At(firstRow + r, w.left + 2).attr = hot;
      }
    }
    if (scrollArrows && view.count > view.rows) {
      const auto arrow = [&](int row, bool more, std::uint8_t glyph) {
        picture_.At(row, rightCol) =
            more ? Cell{glyph, static_cast<std::uint8_t>(w.colour)} : frame;
      };
      arrow(firstRow, view.first > 1, 0x18);
      arrow(lastRow, view.first + view.rows - 1 < view.count, 0x19);
    }
    if (notice && view.current != noticeItem) notice.reset();
    if (notice) {
      ShowInfo(*notice);
    } else if (view.count > 0 && view.current <= static_cast<int>(infos.size())) {
      ShowInfo(infos[view.current - 1]);
    } else {
      ShowInfo("");
    }
  };

  const auto result = [&](int endKey) {
    PickResult r;
    r.endKey = endKey;
    r.current = view.count > 0 ? view.current : 0;
    r.top = view.current - view.first + 1;
    r.noticeShown = notice.has_value();
    if (std::any_of(tags.begin(), tags.end(),
                    [](char c) { return static_cast<std::uint8_t>(c) == kTagMark; })) {
      r.marks = tags;
    }
    return r;
  };

  const auto setTag = [&](bool on) {
    if (view.count == 0) return;
    tags[view.current - 1] = on ? static_cast<char>(kTagMark) : ' ';
    view.MoveTo(view.current + 1);
  };

  for (;;) {
    draw();
    HideCursor();
    Key key;
    if (watch == nullptr) {
      key = WaitKey();
    } else {
      const WaitResult waited = Wait(watch->TimeoutMs(), watch->Fd());
      if (waited.kind != WaitResult::Kind::KeyPressed) {
        const PickNotice news = watch->Wake(waited.kind == WaitResult::Kind::FdReady);
        if (news.kind == PickNotice::Kind::Show) {
          notice = news.text;
          noticeItem = view.current;
        } else if (news.kind == PickNotice::Kind::Clear) {
          notice.reset();
        }
        continue;
      }
      key = waited.key;
    }

    if (key.FunctionNumber() != 0) {
      if (const int code = rules::FunctionEndCode(key, pickOptions_)) return result(code);
      Click();
      continue;
    }
    switch (key.code) {
      case KeyCode::Esc:
        if (Has(pickOptions_, 'E')) return result(kEndEsc);
        Click();
        continue;
      case KeyCode::Enter:
        if (Has(pickOptions_, 'R') && view.count > 0) return result(kEndEnter);
        Click();
        continue;
      case KeyCode::Tab:
      case KeyCode::BackTab:
        if (Has(pickOptions_, 'T')) {
          return result(key.code == KeyCode::Tab ? kEndTab : kEndBackTab);
        }
        Click();
        continue;
      case KeyCode::DoubleClick: {
        // The row counts only once it is known to lie on the list: a row far
        // outside would overflow the item number.
        const bool onList = key.row >= firstRow && key.row <= lastRow;
        const int item = onList ? view.first + (key.row - firstRow) : 0;
        if (Has(pickOptions_, 'M') && Has(pickOptions_, 'C') && onList &&
            key.col > w.left && key.col < rightCol && item <= view.count) {
          view.MoveTo(item);
          return result(kEndEnter);
        }
        continue;  // a click elsewhere means nothing
      }
      case KeyCode::Up:
        view.MoveTo(view.current - 1);
        continue;
      case KeyCode::Down:
        view.MoveTo(view.current + 1);
        continue;
      case KeyCode::PageUp:
        view.Page(-1);
        continue;
      case KeyCode::PageDown:
        view.Page(+1);
        continue;
      case KeyCode::Home:
        view.MoveTo(1);
        continue;
      case KeyCode::End:
        view.MoveTo(view.count);
        continue;
      case KeyCode::Insert:
      case KeyCode::Delete:
        if (pickMarks_) {
          setTag(key.code == KeyCode::Insert);
        } else {
          Click();
        }
        continue;
      default:
        break;
    }
    if (key.code != KeyCode::Char) {
      Click();
      continue;
    }
    if (pickMarks_ && (key.ch == '+' || key.ch == '-')) {
      setTag(key.ch == '+');
      continue;
    }
    if (key.ch == '/' && Has(pickOptions_, kEndsOnSlash)) return result(kEndSlash);
    if (pickMarks_ && key.ch == ' ') {
      const bool allTagged = std::all_of(tags.begin(), tags.end(), [](char c) {
        return static_cast<std::uint8_t>(c) == kTagMark;
      });
      std::fill(tags.begin(), tags.end(), allTagged ? ' ' : static_cast<char>(kTagMark));
      continue;
    }
    // Letter jump: the next item after the bar that begins with the key.
    bool found = false;
    for (int step = 1; step <= view.count && !found; ++step) {
      const int item = (view.current - 1 + step) % view.count + 1;
      const std::string& text = items[item - 1];
      if (!text.empty() &&
          Capital(static_cast<std::uint8_t>(text.front())) == Capital(key.ch)) {
        view.MoveTo(item);
        found = true;
      }
    }
    if (!found) Click();
  }
}

}  // namespace tavlik::textwin
