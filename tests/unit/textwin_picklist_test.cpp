// The scrolling pick list: drawing, moving, letter jumps, tags, end keys.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

#include "scripted_console.h"
#include "textwin/kit.h"

namespace tavlik::textwin {
namespace {

using tavlik::testing::ScriptedConsole;

std::vector<std::string> Numbered(const std::string& stem, int count) {
  std::vector<std::string> items;
  for (int i = 1; i <= count; ++i)
    items.push_back(stem + (i < 10 ? "0" : "") + std::to_string(i));
  return items;
}

// The main list's window: frame rows 9-22, columns 2-41, title line; items
// on rows 12-21 (ten rows), inside columns 3-40, right frame column 41.
class PickLists : public ::testing::Test {
 protected:
  PickLists() : kit(console) {
    kit.KitInit(1, 1, 7, 0, 15);
    for (int row = 1; row <= kRows; ++row) kit.PutRepeat(row, 1, 176, kCols, 127);
    kit.MakeWindow(2, "@ENTER=dial  F1=options  ESC=done", 9, 2, 40, 14, 31, 112);
  }
  PickResult Run(const std::vector<std::string>& items, int current = 1, int top = 1,
                 std::string_view marks = "", int hot = 14) {
    return kit.PickList(items, infos, marks, current, top, hot, true);
  }
  Cell At(int row, int col) const { return kit.picture().At(row, col); }
  std::string Row(int row, int first = 3, int last = 40) const {
    return kit.picture().RowText(row, first, last);
  }

  ScriptedConsole console;
  Kit kit;
  std::vector<std::string> infos;
};

TEST_F(PickLists, DrawsItemsBarHotLettersArrowsAndInfo) {
  infos = Numbered("note ", 15);
  kit.InfoLine(25, 1, 80, 31);
  kit.PickListSetup("E", "");
  console.Press(KeyCode::Down).Press(KeyCode::Esc);
  const PickResult r = Run(Numbered("Name", 15));
  EXPECT_EQ(r.endKey, kEndEsc);
  EXPECT_EQ(r.current, 2);
  EXPECT_EQ(r.top, 2);
  EXPECT_EQ(r.marks, "");

  EXPECT_EQ(Row(12), " Name01" + std::string(31, ' '));
  EXPECT_EQ(Row(21), " Name10" + std::string(31, ' '));
  EXPECT_EQ(At(12, 3), (Cell{' ', 31}));  // mark column
  EXPECT_EQ(At(12, 4), (Cell{'N', 30}));  // hot letter: yellow on blue
  EXPECT_EQ(At(12, 5), (Cell{'a', 31}));
  for (int col = 3; col <= 40; ++col) EXPECT_EQ(At(13, col).attr, 113) << "col " << col;
  EXPECT_EQ(At(12, 41), (Cell{186, 31}));   // nothing above: the frame
  EXPECT_EQ(At(21, 41), (Cell{0x19, 31}));  // more below
  EXPECT_EQ(Row(25, 1, 80), " note 02" + std::string(72, ' '));
  EXPECT_EQ(At(25, 80).attr, 31);
  EXPECT_FALSE(console.shownCursor.visible);
  EXPECT_EQ(console.bells, 0);
}

TEST_F(PickLists, MovingKeysScrollTheView) {
  const struct {
    std::vector<KeyCode> keys;
    int current, top;
  } cases[] = {
      {{KeyCode::Down, KeyCode::Down, KeyCode::Down}, 4, 4},
      {std::vector<KeyCode>(12, KeyCode::Down), 13, 10},
      {std::vector<KeyCode>(20, KeyCode::Down), 15, 10},
      {{KeyCode::Up}, 1, 1},
      {{KeyCode::End}, 15, 10},
      {{KeyCode::End, KeyCode::Up, KeyCode::Up}, 13, 8},
      {{KeyCode::End, KeyCode::Home}, 1, 1},
      {{KeyCode::PageDown}, 11, 6},
      {{KeyCode::PageDown, KeyCode::PageDown}, 15, 10},
      {{KeyCode::End, KeyCode::PageUp}, 5, 5},
      {{KeyCode::Down, KeyCode::PageUp}, 1, 1},
  };
  kit.PickListSetup("E", "");
  for (const auto& c : cases) {
    for (KeyCode key : c.keys) console.Press(key);
    console.Press(KeyCode::Esc);
    const PickResult r = Run(Numbered("Name", 15));
    EXPECT_EQ(r.current, c.current) << "after " << c.keys.size() << " keys";
    EXPECT_EQ(r.top, c.top) << "after " << c.keys.size() << " keys";
    // The bar row on screen agrees with the top that came back.
    EXPECT_EQ(At(11 + r.top, 3).attr, 113);
    EXPECT_EQ(Row(11 + r.top, 4, 9), Numbered("Name", 15)[r.current - 1]);
  }
  EXPECT_EQ(console.bells, 0);
}

TEST_F(PickLists, ScrollArrowsFollowTheView) {
  kit.PickListSetup("E", "");
  console.Press(KeyCode::End).Press(KeyCode::Esc);
  Run(Numbered("Name", 15));
  EXPECT_EQ(At(12, 41), (Cell{0x18, 31}));
  EXPECT_EQ(At(21, 41), (Cell{186, 31}));  // the frame comes back
  EXPECT_EQ(Row(12, 4, 9), "Name06");

  console.Press(KeyCode::Esc);
  Run(Numbered("Name", 15), 5, 2);  // view from item 4: both arrows
  EXPECT_EQ(At(12, 41).ch, 0x18);
  EXPECT_EQ(At(21, 41).ch, 0x19);

  // Run again on the same window without redrawing it: the arrows left on
  // screen by the last run are not taken for the frame.
  console.Press(KeyCode::End).Press(KeyCode::Esc);
  Run(Numbered("Name", 15), 5, 2);
  EXPECT_EQ(At(21, 41), (Cell{186, 31}));
  console.Press(KeyCode::Home).Press(KeyCode::Esc);
  Run(Numbered("Name", 15), 15, 10);
  EXPECT_EQ(At(12, 41), (Cell{186, 31}));
  EXPECT_EQ(At(21, 41).ch, 0x19);
}

TEST_F(PickLists, CurrentAndTopGoInAndComeBack) {
  kit.PickListSetup("E", "");
  const struct {
    int items, current, top;
    int outCurrent, outTop;
  } cases[] = {
      {15, 13, 9, 13, 9},  // as it was left
      {15, 13, 5, 13, 8},  // the view never runs past the last item
      {15, 3, 8, 3, 3},    // the view never starts before item 1
      {15, 15, 1, 15, 10}, {15, 0, 1, 1, 1},
      {15, 40, 2, 15, 10}, {3, 3, 1, 3, 3},  // a short list always shows from item 1
      {15, 7, 99, 7, 7},
  };
  for (const auto& c : cases) {
    console.Press(KeyCode::Esc);
    const PickResult r = Run(Numbered("Name", c.items), c.current, c.top);
    EXPECT_EQ(r.current, c.outCurrent) << c.current << "/" << c.top;
    EXPECT_EQ(r.top, c.outTop) << c.current << "/" << c.top;
  }
  // Blank rows under a short list, in the window colour.
  console.Press(KeyCode::Esc);
  Run(Numbered("Name", 3));
  EXPECT_EQ(Row(15), std::string(38, ' '));
  EXPECT_EQ(At(15, 4).attr, 31);
}

TEST_F(PickLists, TypedCharacterJumpsToTheNextMatchWrapping) {
  const std::vector<std::string> items = {"Apple",   "banana", "Cherry",
                                          "avocado", "Berry",  "7up"};
  kit.PickListSetup("E", "");
  const struct {
    std::string typed;
    int current, bells;
  } cases[] = {
      {"b", 2, 0}, {"bb", 5, 0}, {"bbB", 2, 0},  // wraps to the top
      {"a", 4, 0}, {"aa", 1, 0}, {"c", 3, 0},
      {"7", 6, 0}, {"z", 1, 1},  // no match: the bar stays and the kit clicks
      {"+", 1, 1},               // without tagging "+" is an ordinary character
  };
  for (const auto& c : cases) {
    console.bells = 0;
    console.Type(c.typed).Press(KeyCode::Esc);
    const PickResult r = Run(items);
    EXPECT_EQ(r.current, c.current) << c.typed;
    EXPECT_EQ(console.bells, c.bells) << c.typed;
  }
}

TEST_F(PickLists, TaggingMarksItemsAndReturnsTheMarks) {
  const std::string T(1, static_cast<char>(kTagMark));
  kit.PickListSetup("ER", "M");
  console.Type("++").Press(KeyCode::Down).Press(KeyCode::Insert);  // tags 1, 2, 4
  console.Press(KeyCode::Up).Press(KeyCode::Up).Type("-");         // untags 3 (blank)
  console.Press(KeyCode::Up).Press(KeyCode::Delete);               // untags 3 again
  console.Press(KeyCode::Esc);
  PickResult r = Run(Numbered("Name", 5));
  EXPECT_EQ(r.marks, T + T + " " + T + " ");
  EXPECT_EQ(r.current, 4);
  EXPECT_EQ(At(12, 3), (Cell{kTagMark, 31}));
  EXPECT_EQ(At(14, 3), (Cell{' ', 31}));

  // Marks go back in; Space tags all, Space again none.
  console.Type(" ").Press(KeyCode::Esc);
  r = Run(Numbered("Name", 5), 1, 1, r.marks);
  EXPECT_EQ(r.marks, T + T + T + T + T);
  console.Type(" ").Press(KeyCode::Esc);
  r = Run(Numbered("Name", 5), 1, 1, r.marks);
  EXPECT_EQ(r.marks, "");
  EXPECT_EQ(r.current, 1);  // Space does not move the bar

  // Tagging the last item keeps the bar there.
  console.Press(KeyCode::End).Type("+").Press(KeyCode::Esc);
  r = Run(Numbered("Name", 5));
  EXPECT_EQ(r.marks, "    " + T);
  EXPECT_EQ(r.current, 5);
  EXPECT_EQ(console.bells, 0);
}

TEST_F(PickLists, MarksOfTheWrongLengthStartBlank) {
  const std::string T(1, static_cast<char>(kTagMark));
  kit.PickListSetup("E", "M");
  console.Press(KeyCode::Esc);
  EXPECT_EQ(Run(Numbered("Name", 3), 1, 1, T + T).marks, "");
  EXPECT_EQ(At(12, 3).ch, ' ');
  console.Type("+").Press(KeyCode::Esc);
  EXPECT_EQ(Run(Numbered("Name", 3), 1, 1, T + T + T + T).marks, T + "  ");
}

TEST_F(PickLists, AListWithoutItemsOnlyEnds) {
  kit.PickListSetup("ER", "M");
  console.Press(KeyCode::Enter).Press(KeyCode::Down).Type("a+ ").Press(KeyCode::Esc);
  const PickResult r = Run({});
  EXPECT_EQ(r.endKey, kEndEsc);
  EXPECT_EQ(r.current, 0);
  EXPECT_EQ(r.marks, "");
  EXPECT_EQ(console.bells, 2);  // ENTER has nothing to pick, "a" nothing to find
  EXPECT_EQ(Row(12), std::string(38, ' '));
}

TEST_F(PickLists, InsertAndDeleteClickWithoutTagging) {
  kit.PickListSetup("E", "");
  console.Press(KeyCode::Insert).Press(KeyCode::Delete).Press(KeyCode::Esc);
  const PickResult r = Run(Numbered("Name", 3));
  EXPECT_EQ(r.marks, "");
  EXPECT_EQ(r.current, 1);
  EXPECT_EQ(console.bells, 2);
}

TEST_F(PickLists, OptionsChooseTheEndKeysAndTheirCodes) {
  const struct {
    std::string options;
    Key key;
    int endKey;
  } ends[] = {
      {"ER15MCT", Key{KeyCode::Esc}, 27}, {"ER15MCT", Key{KeyCode::Enter}, 13},
      {"ER15MCT", Key{KeyCode::F1}, 1},   {"ER15MCT", Key{KeyCode::F5}, 5},
      {"ER15MCT", Key{KeyCode::Tab}, 15}, {"ER15MCT", Key{KeyCode::BackTab}, 14},
      {"E05MC", Key{KeyCode::F10}, 10},   {"E05MC", Key{KeyCode::F5}, 5},
  };
  for (const auto& e : ends) {
    kit.PickListSetup(e.options, "");
    console.keys.push_back(e.key);
    EXPECT_EQ(Run(Numbered("Name", 5)).endKey, e.endKey) << e.options << " " << e.endKey;
  }
  EXPECT_EQ(console.bells, 0);

  // Keys the options do not list click and the list goes on.
  kit.PickListSetup("E05MC", "");
  console.Press(KeyCode::Enter).Press(KeyCode::F1).Press(KeyCode::Tab).Press(KeyCode::F3);
  console.Press(KeyCode::Refused).Press(KeyCode::Esc);
  EXPECT_EQ(Run(Numbered("Name", 5)).endKey, 27);
  EXPECT_EQ(console.bells, 5);
}

TEST_F(PickLists, DoubleClickPicksTheItemUnderThePointer) {
  kit.PickListSetup("ERMC", "");
  console.DoubleClick(10, 10);  // the title line: not an item
  console.DoubleClick(14, 41);  // the frame: not an item
  console.DoubleClick(14, 20);
  PickResult r = Run(Numbered("Name", 15), 5, 5);  // view from item 1
  EXPECT_EQ(r.endKey, kEndEnter);
  EXPECT_EQ(r.current, 3);
  EXPECT_EQ(r.top, 3);

  console.DoubleClick(20, 5).Press(KeyCode::Esc);  // below the last of 3 items
  EXPECT_EQ(Run(Numbered("Name", 3)).endKey, kEndEsc);

  kit.PickListSetup("ER", "");  // without "M" and "C" the mouse does nothing
  console.DoubleClick(14, 20).Press(KeyCode::Esc);
  EXPECT_EQ(Run(Numbered("Name", 15)).current, 1);
  EXPECT_EQ(console.bells, 0);
}

// A console may report a click anywhere; one far off the list is ignored
// without the item number overflowing (the sanitizer run aborts on that).
TEST_F(PickLists, DoubleClickFarOffTheListMeansNothing) {
  kit.PickListSetup("EMC", "");
  console.DoubleClick(INT_MIN, 20).DoubleClick(INT_MAX, 20).DoubleClick(-100000, 20);
  console.DoubleClick(14, INT_MIN).DoubleClick(14, INT_MAX).Press(KeyCode::Esc);
  const PickResult r = Run(Numbered("Name", 15), 7, 4);
  EXPECT_EQ(r.endKey, kEndEsc);
  EXPECT_EQ(r.current, 7);
  EXPECT_EQ(r.top, 4);
  EXPECT_EQ(console.bells, 0);
}

TEST_F(PickLists, BarAndHotColoursFollowTheWindowColour) {
  // The sort window: grey window, items in 112, hot letters in colour 15.
  kit.MakeWindow(3, "@ Sort telephone list ", 15, 49, 29, 8, 127, 12);
  kit.WindowColor(112);
  kit.PickListSetup("ERMC", "");
  console.Press(KeyCode::Esc);
  kit.PickList({"Name", "Number"}, {}, "", 1, 1, 15, false);
  EXPECT_EQ(At(16, 50).attr, 7);            // bar: 112 swapped
  EXPECT_EQ(At(17, 51), (Cell{'N', 127}));  // bright white on grey
  EXPECT_EQ(At(17, 52).attr, 112);

  // The delete list: red window, no hot letters, bar red on grey.
  kit.CloseWindow(2);
  kit.MakeWindow(2, "@F10=delete         ESC=Quit", 9, 2, 40, 14, 79, 101);
  kit.WindowColor(79);
  console.Press(KeyCode::Down).Press(KeyCode::Esc);
  kit.PickList(Numbered("Name", 3), {}, "", 1, 1, 0, true);
  EXPECT_EQ(At(12, 4), (Cell{'N', 79}));
  EXPECT_EQ(At(13, 4), (Cell{'N', 116}));
  EXPECT_EQ(At(12, 41).ch, 179);  // three items fit: no arrows
}

TEST_F(PickLists, InfoLineShowsTheBarItemsTextAndIsPutBack) {
  infos = {"short", std::string(100, 'x')};
  kit.InfoLine(25, 1, 80, 31);
  kit.PickListSetup("E", "");
  console.Press(KeyCode::Down).Press(KeyCode::Esc);
  Run({"One", "Two", "Three"});
  EXPECT_EQ(Row(25, 1, 80), " " + std::string(79, 'x'));  // cut to the line
  console.Press(KeyCode::End).Press(KeyCode::Esc);
  Run({"One", "Two", "Three"});
  EXPECT_EQ(Row(25, 1, 80), std::string(80, ' '));  // an item without info
  kit.InfoLineClose(1);
  EXPECT_EQ(Row(25, 1, 80), std::string(80, '\xB0'));
}

// A watch that records the help line before each wait; the waits listed in
// wakes time out and are answered from news.
class RecordingWatch final : public PickWatch {
 public:
  RecordingWatch(Kit& kit, ScriptedConsole& console) : kit_(kit), console_(console) {}
  int Fd() override { return -1; }
  int TimeoutMs() override {
    if (wakes.count(static_cast<int>(rows.size())) != 0) console_.wakesFirst = 1;
    rows.push_back(kit_.picture().RowText(25, 1, 80));
    return 5;
  }
  PickNotice Wake(bool fdReady) override {
    EXPECT_FALSE(fdReady);
    PickNotice next = news.at(0);
    news.erase(news.begin());
    return next;
  }
  std::set<int> wakes;
  std::vector<PickNotice> news;
  std::vector<std::string> rows;

 private:
  Kit& kit_;
  ScriptedConsole& console_;
};

std::string InfoRow(const std::string& text) {
  std::string row = " " + text;
  row.resize(80, ' ');
  return row;
}

TEST_F(PickLists, AWatchNoticeStaysUntilTheBarMovesOrTheWatchClearsIt) {
  infos = {"note one", "note two", "note three"};
  kit.InfoLine(25, 1, 80, 31);
  kit.PickListSetup("E", "");
  RecordingWatch watch(kit, console);
  using Kind = PickNotice::Kind;
  // Waits: a wake (Ann), "x" (no item starts with it: the bar stays), Down,
  // a wake (Bob), a wake that clears, ESC.
  watch.wakes = {0, 3, 4};
  watch.news = {{Kind::Show, "Incoming call: Ann"},
                {Kind::Show, "Incoming call: Bob"},
                {Kind::Clear, ""}};
  console.Type("x").Press(KeyCode::Down).Press(KeyCode::Esc);
  const PickResult result =
      kit.PickList({"One", "Two", "Three"}, infos, "", 1, 1, 14, true, &watch);
  EXPECT_EQ(result.endKey, kEndEsc);
  EXPECT_EQ(result.current, 2);
  const std::vector<std::string> expected = {
      InfoRow("note one"), InfoRow("Incoming call: Ann"), InfoRow("Incoming call: Ann"),
      InfoRow("note two"), InfoRow("Incoming call: Bob"), InfoRow("note two")};
  EXPECT_EQ(watch.rows, expected);
  EXPECT_EQ(console.bells, 1);  // the "x" only
}

}  // namespace
}  // namespace tavlik::textwin
