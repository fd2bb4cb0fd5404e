// Keys as terminals send them beyond the named keys: Alt-keys (ESC and a
// key at once) are ignored while a lone ESC still acts, a 100 KB paste
// arrives whole and in order, and the request for a larger window breaks
// between words.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "list_screens_helpers.h"

namespace tavlik::testing {
namespace {

bool AddFormShows(TerminalSession& s) {
  return s.WaitUntil([&] {
    return s.RowText(11).find(" Add to The Tavlik's list ") != std::string::npos &&
           s.RowText(23).find(" F1=Save    ESC=Abort ") != std::string::npos;
  });
}

TEST(AltKeys, OnTheMainListTheyDoNotEndTheProgramAndEscStillDoes) {
  ScratchDir dir;
  dir.Write("tavlik.lst", ListFileBytes(NumberedRows(6)));
  auto s = StartDialer(dir, 6);
  for (const char* alt : {"\x1bx", "\x1bq", "\x1b\r", "\x1b\xC3\xA9"}) {
    s->Type(alt);
    s->Type(keys::kDown);  // behind the Alt-key: the list still takes keys
  }
  ASSERT_TRUE(s->WaitUntil([&] { return BarOnRow(*s, 16); })) << s->ScreenText();
  EXPECT_TRUE(s->Running());
  EXPECT_EQ(s->BellCount(), 0);

  s->Type(keys::kEsc);
  const int status = s->WaitExit();
  ASSERT_NE(status, -1) << "a lone ESC did not end the program\n" << s->ScreenText();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(AltKeys, InTheAddFormTheyKeepTheTypedEntry) {
  ScratchDir dir;
  std::vector<ListRow> rows = NumberedRows(2);
  dir.Write("tavlik.lst", ListFileBytes(rows));
  auto s = StartDialer(dir, 2);
  ASSERT_TRUE(OpenMenuItem(*s, ""));
  ASSERT_TRUE(AddFormShows(*s)) << s->ScreenText();
  s->TypeText("Ann");
  s->Type("\x1bn");  // Alt+n
  s->TypeText("e");
  s->Type(keys::kTab);
  s->Type("\x1b\x1b[A");  // Alt+Up as some terminals send it
  s->Type("\x1bX");
  s->TypeText("x");
  ASSERT_TRUE(s->WaitForText("Anne")) << s->ScreenText();
  s->Type(keys::kTab);
  s->TypeText("555");
  s->Type(keys::kF1);
  ASSERT_TRUE(MainListShows(*s, 3)) << s->ScreenText();
  rows.push_back({"Anne", "x", "555", 0});
  EXPECT_EQ(dir.Read("tavlik.lst"), ListFileBytes(rows));
}

// 100 KB typed at once into the add form's name: pairs that cancel out only
// when every byte arrives, once, in order (a lost or late Backspace leaves
// a letter, a lost letter lets a Backspace eat the name, a lost Right puts
// the next letter inside it).
TEST(Paste, OneHundredKilobytesArriveWholeAndInOrder) {
  ScratchDir dir;
  std::vector<ListRow> rows = NumberedRows(1);
  dir.Write("tavlik.lst", ListFileBytes(rows));
  auto s = StartDialer(dir, 1);
  ASSERT_TRUE(OpenMenuItem(*s, ""));
  ASSERT_TRUE(AddFormShows(*s)) << s->ScreenText();

  const std::string unit = std::string("c") + "\x7f" + "\xC3\xA9" + "\x7f" +
                           std::string(keys::kLeft) + std::string(keys::kRight);
  std::string paste = "Zo";
  while (paste.size() < std::size_t{100} * 1024) paste += unit;
  paste += "e";
  paste += keys::kTab;
  paste += "pasted";
  paste += keys::kTab;
  paste += "5550199";
  s->Type(paste);
  ASSERT_TRUE(s->WaitForText("5550199", 30s)) << s->ScreenText();
  s->Type(keys::kF1);
  ASSERT_TRUE(MainListShows(*s, 2)) << s->ScreenText();
  rows.push_back({"Zoe", "pasted", "5550199", 0});
  EXPECT_EQ(dir.Read("tavlik.lst"), ListFileBytes(rows));
  EXPECT_EQ(s->BellCount(), 0);
}

TEST(TooSmall, TheRequestBreaksBetweenWords) {
  ScratchDir dir;
  dir.Write("tavlik.cnf", DefaultSettingsBytes());
  dir.Write("tavlik.lst", ListFileBytes(NumberedRows(2)));
  SessionOptions options;
  options.dir = dir.path();
  options.rows = 20;
  options.cols = 70;
  TerminalSession s(options);
  ASSERT_TRUE(s.WaitForRow(2, "window.")) << s.ScreenText();
  EXPECT_EQ(s.RowText(1).substr(0, 64),
            "tavlik needs a terminal of at least 80 x 25; please enlarge this");
  EXPECT_EQ(s.RowText(2).substr(0, 8), "window. ");
  s.Resize(25, 80);
  EXPECT_TRUE(MainListShows(s, 2)) << s.ScreenText();
}

}  // namespace
}  // namespace tavlik::testing
