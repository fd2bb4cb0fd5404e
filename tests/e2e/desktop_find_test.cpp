// "/" on the main list: find a text in names, numbers and notes.
#include "list_screens_helpers.h"

namespace tavlik::testing {
namespace {

constexpr int kFirstNameRow = 12;
constexpr std::string_view kFindPrompt = "Find (ENTER=next  ESC=back):";

const std::vector<ListRow> kRows = {
    {"Ada", "cellar door", "555-1001", 0},
    {"Zo\x89 Adams", "", "555-7007", 0},
    {"J\x81rgen M\x81ller", "", "555-2002", 0},
    {"Bob", "", "555-4004", 0},
};

bool RowHas(const TerminalSession& s, int row, std::string_view text) {
  return s.RowText(row).find(text) != std::string::npos;
}

bool BarOn(TerminalSession& s, int index) {
  return s.WaitUntil([&] { return BarOnRow(s, kFirstNameRow + index - 1); });
}

// "/", the text (typed over the last one unless empty), ENTER.
void Find(TerminalSession& s, std::string_view text) {
  s.Type("/");
  ASSERT_TRUE(s.WaitForRow(20, kFindPrompt)) << s.ScreenText();
  s.TypeText(text);
  s.Type(keys::kEnter);
}

TEST(Find, MovesTheBarToTheNextEntryHoldingTheText) {
  ScratchDir dir;
  dir.Write("tavlik.lst", ListFileBytes(kRows));
  auto s = StartDialer(dir, 4);
  const struct {
    std::string_view text;
    int entry;
  } steps[] = {
      {"zoe", 2},   // Zoë, accents and case ignored
      {"mull", 3},  // Jürgen Müller
      {"5552", 3},  // 555-2002: the digits without the separator
      {"DOOR", 1},  // in a note, wrapping round
      {"ada", 2},   // the next after the bar: Zoë Adams
      {"", 1},      // "/" and ENTER again: the next Ada, round to Ada
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.text));
    Find(*s, step.text);
    ASSERT_TRUE(BarOn(*s, step.entry)) << s->ScreenText();
    EXPECT_TRUE(s->WaitUntil([&] { return !RowHas(*s, 20, kFindPrompt); }));
  }
  EXPECT_EQ(s->BellCount(), 0);

  Find(*s, "smith");
  ASSERT_EQ(s->BellsAfter(0, 2), 2);
  EXPECT_TRUE(BarOnRow(*s, kFirstNameRow));

  // ESC leaves the bar where it is, without a beep.
  s->Type("/");
  ASSERT_TRUE(s->WaitForRow(20, kFindPrompt));
  s->TypeText("bob");
  s->Type(keys::kEsc);
  ASSERT_TRUE(s->WaitUntil([&] { return !RowHas(*s, 20, kFindPrompt); }));
  s->Settle();
  EXPECT_TRUE(BarOnRow(*s, kFirstNameRow));
  EXPECT_EQ(s->BellCount(), 2);

  // F5 still compares only the beginnings of names.
  s->Type(keys::kF5);
  ASSERT_TRUE(s->WaitForText("Type the letters to search for:"));
  s->TypeText("mull");
  s->Type(keys::kEnter);
  EXPECT_EQ(s->BellsAfter(2, 2), 2);
  EXPECT_TRUE(BarOnRow(*s, kFirstNameRow));
}

}  // namespace
}  // namespace tavlik::testing
