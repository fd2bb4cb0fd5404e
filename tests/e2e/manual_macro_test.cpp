// Manual dialing of a typed number and the macro screen.
#include "call_helpers.h"

namespace tavlik::testing {
namespace {

// The menu opens on its first item; "M" goes to "Manually dial a number",
// a second "M" to "Make and edit macro(s)".
constexpr std::string_view kManualItem = "M";
constexpr std::string_view kMacroItem = "MM";

// Waits until the program has rung the bell `more` times after `before`,
// and then for a moment to see that no further bell follows.
void ExpectBells(TerminalSession& s, int before, int more) {
  EXPECT_EQ(s.BellsAfter(before, more), more);
}

TEST(ManualDialing, MacrosExpandAndTheTypedTextIsOfferedAgain) {
  const std::vector<ListRow> rows = {{"Hugo", "", "1", 7}};
  DialerOnModem d(ListFileBytes(rows), SettingsBytes("", {"9~"}));
  TerminalSession& s = *d.s;
  ASSERT_TRUE(d.OpenMenuItem(kManualItem));
  ASSERT_TRUE(ShowsRow(s, 10, "\u2561 Manual Dialing \u255E")) << s.ScreenText();
  EXPECT_TRUE(
      RowHas(s, 11, "Type a phone number.  Use ~ to pause 2 sec.  Press ENTER to dial."));
  EXPECT_EQ(s.Cell(11, 10).bg, 7);
  EXPECT_EQ(s.Cell(11, 10).fg, 0);

  // A "*" is no character for the modem: one beep, the text offered again.
  int bells = s.BellCount();
  s.TypeText("5*1");
  s.Type(keys::kEnter);
  ExpectBells(s, bells, 1);
  EXPECT_TRUE(StartsAt(s, 12, 11, "5*1 ")) << s.ScreenText();
  EXPECT_EQ(d.Mark(), 0u);

  // The first character typed replaces the offered text; a small a is A.
  s.TypeText("a555");
  ASSERT_TRUE(s.WaitUntil([&] { return StartsAt(s, 12, 11, "A555 "); }))
      << s.ScreenText();
  s.Type(keys::kEnter);
  ASSERT_TRUE(d.FastDial(0)) << s.ScreenText();
  EXPECT_TRUE(RowHas(s, 10, "Dialing"));
  EXPECT_TRUE(RowHas(s, 11, "- No Description -"));
  EXPECT_TRUE(RowHas(s, 12, "9~555"));
  EXPECT_TRUE(d.sim->Received().ends_with("ATDT9,555\r\r")) << d.sim->Received();

  const std::size_t mark = d.Mark();
  s.Type(keys::kEnter);
  ASSERT_NE(d.WaitSentAfter("ATH0\r", mark), std::string::npos);
  ASSERT_TRUE(ShowsRow(s, 19, "Press F5 to take notes.")) << s.ScreenText();
  s.Type(keys::kEsc);
  ASSERT_TRUE(ShowsRow(s, 2, kFinalNotes)) << s.ScreenText();
  const std::string length = FinalLength(s);
  s.Type(keys::kF1);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();

  const std::vector<std::string> log = CrlfLines(d.dir.Read("tavlik.log"));
  ASSERT_EQ(log.size(), 3u);
  ExpectRecord(log[2], "9~555", false, length);
  EXPECT_EQ(d.dir.Read("tavlik.lst"), ListFileBytes(rows));

  ASSERT_TRUE(d.OpenMenuItem(kManualItem));
  ASSERT_TRUE(ShowsRow(s, 10, "Manual Dialing")) << s.ScreenText();
  EXPECT_TRUE(s.WaitUntil([&] { return StartsAt(s, 12, 11, "A555 "); }))
      << s.ScreenText();
}

// The field runs with the editing options set last: after a timed call's
// notes (the cursor after the text, no type-over) a typed digit goes after
// the number offered.
TEST(ManualDialing, TheNotesEditingOptionsStayInForce) {
  DialerOnModem d(ListFileBytes({{"Ines", "", "1", 0}}), SettingsBytes());
  TerminalSession& s = *d.s;
  ASSERT_TRUE(d.OpenMenuItem("B"));
  ASSERT_TRUE(ShowsRow(s, 19, kTimerHelp)) << s.ScreenText();
  s.Type(keys::kF5);
  ASSERT_TRUE(s.WaitForRow(2, "Type your comments and notes below.")) << s.ScreenText();
  s.Type(keys::kF1);
  ASSERT_TRUE(ShowsRow(s, 19, kTimerHelp)) << s.ScreenText();
  s.Type(keys::kEsc);
  ASSERT_TRUE(ShowsRow(s, 2, kFinalNotes)) << s.ScreenText();
  s.Type(keys::kF1);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();

  ASSERT_TRUE(d.OpenMenuItem(kManualItem));
  ASSERT_TRUE(ShowsRow(s, 10, "Manual Dialing")) << s.ScreenText();
  const int bells = s.BellCount();
  s.TypeText("*1");
  s.Type(keys::kEnter);
  ExpectBells(s, bells, 1);
  ASSERT_TRUE(StartsAt(s, 12, 11, "*1 ")) << s.ScreenText();
  s.TypeText("5");
  EXPECT_TRUE(s.WaitUntil([&] { return StartsAt(s, 12, 11, "*15 "); })) << s.RowText(12);
  EXPECT_EQ(d.Mark(), 0u);
}

TEST(ManualDialing, EmptyFieldDialsNothing) {
  DialerOnModem d(ListFileBytes({{"Ida", "", "1", 0}}), SettingsBytes());
  TerminalSession& s = *d.s;
  ASSERT_TRUE(d.OpenMenuItem(kManualItem));
  ASSERT_TRUE(ShowsRow(s, 10, "Manual Dialing")) << s.ScreenText();
  s.Type(keys::kEsc);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  EXPECT_EQ(s.Cell(12, 60).glyph, kLightShade);
  s.Settle();
  EXPECT_EQ(d.Mark(), 0u);
}

TEST(Macros, CycleOfMacrosDialsNothing) {
  // A stands for B and B for A: the expansion never ends.
  DialerOnModem d(ListFileBytes({{"Loop", "", "5A", 0}}), SettingsBytes("", {"B", "A"}));
  TerminalSession& s = *d.s;
  int bells = s.BellCount();
  s.Type(keys::kEnter);
  ExpectBells(s, bells, 2);
  EXPECT_TRUE(RowHas(s, 10, kMainTitle)) << s.ScreenText();
  EXPECT_TRUE(RowHas(s, 12, "Loop"));

  ASSERT_TRUE(d.OpenMenuItem(kManualItem));
  ASSERT_TRUE(ShowsRow(s, 10, "Manual Dialing")) << s.ScreenText();
  bells = s.BellCount();
  s.TypeText("7A");
  s.Type(keys::kEnter);
  ExpectBells(s, bells, 1);
  EXPECT_TRUE(RowHas(s, 10, "Manual Dialing"));
  EXPECT_TRUE(StartsAt(s, 12, 11, "7A "));
  EXPECT_EQ(d.Mark(), 0u);
}

TEST(Macros, ScreenEditsAndEscKeepsTheFile) {
  const std::string settings = LfOnly(SettingsBytes("", {"9~", "1a"}));
  DialerOnModem d(ListFileBytes({{"Jo", "", "1", 0}}), settings);
  TerminalSession& s = *d.s;
  ASSERT_TRUE(d.OpenMenuItem(kMacroItem));
  ASSERT_TRUE(ShowsRow(s, 2, " Make and Edit Macro(s) ")) << s.ScreenText();
  EXPECT_TRUE(StartsAt(
      s, 4, 6, "DIRECTIONS:   You make a macro on the lines below by typing any of the"));
  EXPECT_TRUE(
      StartsAt(s, 6, 6, "the values of the letters A through J on the lines below."));
  EXPECT_TRUE(
      StartsAt(s, 12, 6,
               "the owner's manual, or documentation,  for  more complete  directions."));
  EXPECT_TRUE(StartsAt(s, 24, 29, " F1=save      ESC=abort "));
  for (int n = 0; n < 10; ++n) {
    EXPECT_EQ(s.Cell(14 + n, 5).glyph, static_cast<char32_t>('A' + n));
    EXPECT_EQ(s.Cell(14 + n, 7).bg, 7);
  }
  EXPECT_EQ(s.Cell(1, 1).bg, 0);
  // Macros as stored, small letters shown as capitals.
  EXPECT_TRUE(StartsAt(s, 14, 7, "9~ "));
  EXPECT_TRUE(StartsAt(s, 15, 7, "1A "));

  // Field C refuses its own letter, also typed small; a small a enters A.
  s.Type(keys::kDown);
  s.Type(keys::kDown);
  int bells = s.BellCount();
  s.Type("c");
  ExpectBells(s, bells, 1);
  s.Type("a");
  EXPECT_TRUE(s.WaitUntil([&] { return StartsAt(s, 16, 7, "A "); })) << s.ScreenText();
  bells = s.BellCount();
  s.Type("K");
  ExpectBells(s, bells, 1);

  // Seventy characters fit, the seventy-first is refused.
  s.Type(keys::kDown);
  std::string seventy;
  for (int i = 0; i < 7; ++i) seventy += "123456789#";
  bells = s.BellCount();
  s.TypeText(seventy);
  EXPECT_TRUE(s.WaitUntil([&] { return StartsAt(s, 17, 7, seventy); })) << s.ScreenText();
  s.Type("5");
  ExpectBells(s, bells, 1);
  EXPECT_TRUE(StartsAt(s, 17, 7, seventy));
  EXPECT_NE(s.Cell(17, 77).glyph, U'5');

  s.Type(keys::kEsc);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  EXPECT_EQ(d.dir.Read("tavlik.cnf"), settings);

  // The edits are gone; F1 writes what the fields hold, in capitals.
  ASSERT_TRUE(d.OpenMenuItem(kMacroItem));
  ASSERT_TRUE(ShowsRow(s, 2, " Make and Edit Macro(s) ")) << s.ScreenText();
  EXPECT_TRUE(StartsAt(s, 16, 7, "  "));
  EXPECT_TRUE(StartsAt(s, 17, 7, "  "));
  s.Type(keys::kF1);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  EXPECT_EQ(d.dir.Read("tavlik.cnf"), SettingsBytes("", {"9~", "1A"}));
}

TEST(Macros, SavingEmptyFieldsWritesTenEmptyLines) {
  DialerOnModem d(ListFileBytes({{"Kim", "", "1", 0}}), LfOnly(DefaultSettingsBytes()));
  TerminalSession& s = *d.s;
  ASSERT_TRUE(d.OpenMenuItem(kMacroItem));
  ASSERT_TRUE(ShowsRow(s, 2, " Make and Edit Macro(s) ")) << s.ScreenText();
  s.Type(keys::kF1);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  // Rewritten with CR LF: the eight settings, then ten empty macro lines.
  EXPECT_EQ(d.dir.Read("tavlik.cnf"), DefaultSettingsBytes());
}

}  // namespace
}  // namespace tavlik::testing
