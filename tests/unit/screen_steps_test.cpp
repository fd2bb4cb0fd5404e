// Screens run as the program runs them: real steps from the start, over the
// scripted console and the fake clock, in a scratch directory with real
// list and settings files. A screen is read as it stood when a key was taken
// (console.atKey[i]: the picture on screen as key i of the script, counted
// from 0, was read); the files are read after the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fake_clock.h"
#include "scripted_console.h"
#include "shell/app.h"
#include "shell/startup.h"
#include "shell/steps.h"
#include "test_files.h"

namespace tavlik {
namespace {

using testing::ListFileBytes;
using textwin::KeyCode;
using textwin::Picture;

constexpr unsigned char kShade = 176;
constexpr int kBarAttr = 113;

// The picture as text, one numbered row a line, for failure messages.
std::string Dump(const Picture& picture) {
  std::string text;
  for (int row = 1; row <= textwin::kRows; ++row) {
    std::string line = picture.RowText(row);
    for (char& c : line) {
      const auto code = static_cast<unsigned char>(c);
      if (code < 32 || code >= 128) c = '#';
    }
    text += (row < 10 ? " " : "") + std::to_string(row) + "|" + line + "|\n";
  }
  return text;
}

// The names in the main list window (rows 12-21), without trailing blanks.
std::vector<std::string> ListedNames(const Picture& picture) {
  std::vector<std::string> names;
  for (int row = 12; row <= 21; ++row) {
    std::string name = picture.RowText(row, 4, 39);
    name.erase(name.find_last_not_of(' ') + 1);
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

bool AllShade(const Picture& picture, int row, int first, int last) {
  for (int col = first; col <= last; ++col) {
    const textwin::Cell& cell = picture.At(row, col);
    if (cell.ch != kShade || cell.attr != 127) return false;
  }
  return true;
}

// One run of the program in a scratch directory of its own, which is the
// working directory while the rig lives.
struct StepRig {
  StepRig() : previous(std::filesystem::current_path()) {
    std::filesystem::current_path(dir.path());
    dir.Write("tavlik.cnf", testing::DefaultSettingsBytes());
  }
  ~StepRig() { std::filesystem::current_path(previous); }

  // The program from its start until it ends; the script must end it.
  int Run() { return RunSteps(app, StartProgram); }

  const Picture& AtKey(std::size_t i) const { return console.atKey.at(i); }
  // The main list's names as the last key of the script found them.
  std::vector<std::string> FinalNames() const {
    return ListedNames(console.atKey.back());
  }

  // F1 and the menu item n (1-11) chosen with Down and ENTER.
  void OpenMenuItem(int n) {
    console.Press(KeyCode::F1).Press(KeyCode::Down, n - 1).Press(KeyCode::Enter);
  }

  std::filesystem::path previous;
  testing::ScratchDir dir;
  testing::FakeClock clock;
  testing::ScriptedConsole console{clock};
  textwin::Kit kit{console};
  App app{kit, clock, Options{}};
};

std::string Names(int count) {
  std::vector<testing::ListRow> rows;
  for (int i = 1; i <= count; ++i) {
    rows.push_back(
        {"Name " + std::string(i < 10 ? "0" : "") + std::to_string(i), "note", "555", 0});
  }
  return ListFileBytes(rows);
}

TEST(ScreenSteps, OptionsMenuOpensOnItsFirstItemAndEscLeavesTheListAsItWas) {
  const std::vector<std::string> items = {
      "Add to The Tavlik's list", "Edit an entry",         "View The Tavlik's log",
      "Sort the telephone list",  "Load a telephone list", "Begin call timer",
      "Manually dial a number",   "Delete an entry",       "Configure The Tavlik",
      "Create a telephone list",  "Make and edit macro(s)"};
  for (KeyCode opener : {KeyCode::F1, KeyCode::BackTab}) {
    SCOPED_TRACE(opener == KeyCode::F1 ? "F1" : "Shift-TAB");
    StepRig rig;
    rig.dir.Write("tavlik.lst", Names(12));
    // Entry 4 tagged, the bar on entry 12 with the list scrolled by two.
    rig.console.Press(KeyCode::Down, 3).Press(KeyCode::Insert).Press(KeyCode::Down, 7);
    rig.console.Press(opener).Press(KeyCode::Esc).Press(KeyCode::Esc);
    const std::size_t kOpen = 11, kMenuEsc = 12, kListEsc = 13;
    // While the menu is open the file changes under it: going back must not
    // read it again.
    rig.console.onWait = [&rig](int) {
      if (rig.console.atKey.size() == kMenuEsc) rig.dir.Write("tavlik.lst", Names(3));
    };

    EXPECT_EQ(rig.Run(), 0);
    EXPECT_TRUE(rig.console.left);

    const Picture& before = rig.AtKey(kOpen);
    ASSERT_EQ(ListedNames(before).front(), "Name 03") << Dump(before);
    ASSERT_EQ(before.At(21, 4).attr, kBarAttr) << Dump(before);
    ASSERT_EQ(before.At(13, 3).ch, 16) << "entry 4 tagged\n" << Dump(before);

    const Picture& menu = rig.AtKey(kMenuEsc);
    EXPECT_NE(menu.RowText(10, 49, 77).find("ENTER=pick     ESC=back"), std::string::npos)
        << Dump(menu);
    for (std::size_t i = 0; i < items.size(); ++i) {
      const int row = 12 + static_cast<int>(i);
      EXPECT_EQ(menu.RowText(row, 51, 50 + static_cast<int>(items[i].size())), items[i])
          << Dump(menu);
      EXPECT_EQ(menu.At(row, 52).attr == kBarAttr, i == 0) << items[i];
    }
    EXPECT_TRUE(AllShade(menu, 25, 1, 80)) << "row 25 shows only the background";

    // Every cell as before: names, bar, tag, total, help line, version box.
    const Picture& after = rig.AtKey(kListEsc);
    EXPECT_TRUE(after == before) << Dump(before) << Dump(after);
    EXPECT_EQ(rig.app.list.selected, 12);
    EXPECT_EQ(rig.app.list.count(), 12);
  }
}

TEST(ScreenSteps, DeletingTheLastEntryEmptiesTheFileAndTellsTheUser) {
  StepRig rig;
  rig.dir.Write("tavlik.lst", ListFileBytes({{"Only One", "a note", "555-0101", 3}}));
  rig.OpenMenuItem(8);
  rig.console.Press(KeyCode::F10).Type("x").Press(KeyCode::Esc);
  const std::size_t kF10 = 9, kAnyKey = 10;

  EXPECT_EQ(rig.Run(), 0);

  EXPECT_EQ(rig.AtKey(kF10).RowText(10, 3, 40), "     F10=delete         ESC=Quit      ")
      << Dump(rig.AtKey(kF10));
  const Picture& message = rig.AtKey(kAnyKey);
  struct Line {
    int row, col;
    std::string text;
  };
  for (const Line& line :
       {Line{14, 9, "You must keep at least one"},
        Line{16, 6, "entry in the list at all times."},
        Line{18, 10, "Press a key to continue."}, Line{22, 13, " Total entries: 0 "}}) {
    EXPECT_EQ(message.RowText(line.row, line.col,
                              line.col + static_cast<int>(line.text.size()) - 1),
              line.text)
        << Dump(message);
    EXPECT_EQ(message.At(line.row, line.col + 1).attr, 79);
  }
  EXPECT_EQ(rig.console.bells, 2);
  // The main list puts the sample in place; the file stays empty until a save.
  EXPECT_EQ(rig.FinalNames(), std::vector<std::string>{"Tavlik Sample Entry"});
  EXPECT_EQ(rig.AtKey(kAnyKey + 1).RowText(22, 13, 30), " Total entries: 1 ");
  EXPECT_TRUE(rig.dir.Exists("tavlik.lst"));
  EXPECT_EQ(rig.dir.Read("tavlik.lst"), "");
}

TEST(ScreenSteps, CreateAsksAboutAnExistingListAndEachAnswerLeadsItsWay) {
  const std::string office = ListFileBytes({{"Office", "desk", "555-0102", 1}});
  const std::string home = ListFileBytes({{"Home One", "kitchen", "555-0103", 2}});
  using K = textwin::Key;
  const K esc{KeyCode::Esc}, enter{KeyCode::Enter}, del{KeyCode::Delete};
  struct Case {
    const char* answer;
    std::vector<K> keys;  // from the answer to the end of the run
    bool startsAgain;     // the name is asked for again
    bool deleted;         // home.lst goes and HOME becomes the list
  };
  const Case cases[] = {
      {"N", {K{KeyCode::Char, 'N'}, enter, esc}, false, true},
      {"Y", {K{KeyCode::Char, 'Y'}, enter, esc, esc}, true, false},
      {"ENTER on the Y it offers", {enter, esc, esc}, true, false},
      {"ESC", {esc, esc}, false, false},
      {"an emptied answer", {del, enter, esc}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    StepRig rig;
    rig.dir.Write("tavlik.lst", office);
    rig.dir.Write("home.lst", home);
    rig.OpenMenuItem(10);
    rig.console.Type("home").Press(KeyCode::Enter);
    const std::size_t kAnswer = 16;
    for (const K& key : c.keys) rig.console.keys.push_back(key);

    EXPECT_EQ(rig.Run(), 0);

    const Picture& ask = rig.AtKey(kAnswer);
    EXPECT_EQ(ask.RowText(10, 59, 66), "CAUTION!") << Dump(ask);
    EXPECT_EQ(ask.At(10, 59).attr, 240);
    EXPECT_EQ(ask.RowText(11, 59, 66), std::string(8, '\xC4'));
    EXPECT_EQ(ask.RowText(12, 55, 70), "HOME.LST already");
    EXPECT_EQ(ask.RowText(13, 51, 73), "exists.  Do you want to");
    EXPECT_EQ(ask.RowText(14, 51, 73), "try a different name? Y");
    EXPECT_EQ(ask.At(14, 73).attr, 112);
    EXPECT_EQ(rig.console.bells, 3);

    if (c.startsAgain) {
      const Picture& again = rig.AtKey(kAnswer + c.keys.size() - 2);
      EXPECT_EQ(again.RowText(10, 51, 74), "Type the name of the NEW") << Dump(again);
      EXPECT_EQ(again.RowText(14, 59, 66), std::string(8, ' ')) << "an empty name";
    }
    EXPECT_EQ(rig.dir.Read("tavlik.lst"), office);
    if (c.deleted) {
      EXPECT_EQ(rig.dir.Files(), (std::vector<std::string>{"tavlik.cnf", "tavlik.lst"}));
      EXPECT_EQ(rig.app.list.listName, "HOME");
      EXPECT_EQ(rig.FinalNames(), std::vector<std::string>{"Tavlik Sample Entry"});
    } else {
      EXPECT_EQ(rig.dir.Read("home.lst"), home);
      EXPECT_EQ(rig.app.list.listName, "tavlik");
      EXPECT_EQ(rig.FinalNames(), std::vector<std::string>{"Office"});
    }
  }
}

TEST(ScreenSteps, MacroEditsAreWrittenOnlyByF1) {
  const std::string settings = testing::DefaultSettingsBytes({"9~", "1A"});
  for (KeyCode end : {KeyCode::Esc, KeyCode::F1}) {
    const bool saved = end == KeyCode::F1;
    SCOPED_TRACE(saved ? "F1" : "ESC");
    StepRig rig;
    rig.dir.Write("tavlik.cnf", settings);
    rig.dir.Write("tavlik.lst", ListFileBytes({{"Office", "desk", "555-0102", 1}}));
    rig.OpenMenuItem(11);
    rig.console.Type("55").Press(KeyCode::Down).Type("7").Press(end).Press(KeyCode::Esc);
    const std::size_t kEnd = 16;

    EXPECT_EQ(rig.Run(), 0);

    // The edits stood in the fields when the screen was left.
    const Picture& form = rig.AtKey(kEnd);
    EXPECT_EQ(form.RowText(14, 5, 12), "A 559~  ") << Dump(form);
    EXPECT_EQ(form.RowText(15, 5, 12), "B 71A   ");
    EXPECT_EQ(form.At(14, 7).attr, 112);

    const Settings expected =
        testing::DefaultSettings(saved ? std::vector<std::string>{"559~", "71A"}
                                       : std::vector<std::string>{"9~", "1A"});
    EXPECT_EQ(rig.dir.Read("tavlik.cnf"), testing::SettingsFileBytes(expected));
    // The restart read the table back from the file.
    EXPECT_EQ(rig.app.settings.macros[0], saved ? "559~" : "9~");
    EXPECT_EQ(rig.app.settings.macros[1], saved ? "71A" : "1A");
    EXPECT_EQ(rig.FinalNames(), std::vector<std::string>{"Office"});
  }
}

// Manual dialing sets no editing options of its own: the ones set last are
// in force. As the first screen, start-up's type-over replaces the number
// offered; after the edit screen (no type-over) the key goes in before it.
TEST(ScreenSteps, ManualDialingKeepsTheEditingOptionsInForce) {
  for (const bool editedBefore : {false, true}) {
    SCOPED_TRACE(editedBefore ? "after the edit screen" : "first screen");
    StepRig rig;
    rig.dir.Write("tavlik.lst", Names(2));
    rig.app.dial.lastManualNumber = "555";
    if (editedBefore) {
      rig.OpenMenuItem(2);
      rig.console.Press(KeyCode::Esc);
    }
    rig.OpenMenuItem(7);
    rig.console.Type("1").Press(KeyCode::Home);
    EXPECT_THROW(rig.Run(), testing::ScriptRanOut);
    const Picture& field = rig.console.atKey.back();
    EXPECT_EQ(field.RowText(12, 11, 14), editedBefore ? "1555" : "1   ") << Dump(field);
  }
}

TEST(ScreenSteps, AScriptThatRunsOutEndsTheRun) {
  StepRig rig;
  rig.dir.Write("tavlik.lst", Names(2));
  rig.console.Press(KeyCode::F1);
  EXPECT_THROW(rig.Run(), testing::ScriptRanOut);
  EXPECT_EQ(rig.console.atKey.size(), 1u);
}

}  // namespace
}  // namespace tavlik
