// The add and edit screens, driven on the real program.
#include <gtest/gtest.h>

#include "list_screens_helpers.h"

namespace tavlik::testing {
namespace {

// Runs the dialer in a scratch directory, types into its add and edit screens through a terminal
// session, and checks both what the screen shows and the exact bytes of tavlik.lst. Each test
// writes the list file first, starts the dialer with the entry count it should show, fills the
// form with TAB between name, note and number, and ends it with F1 or ESC. The file is compared
// only after the main list is back, since that is the sign that the form has finished. Bell counts
// are read before the keys that may ring, so that only new bells are measured.
bool AddFormShows(TerminalSession& s) {
  return ShowsSettled(s, [&] {
    return s.RowText(11).find(" Add to The Tavlik's list ") != std::string::npos &&
           s.RowText(23).find(" F1=Save    ESC=Abort ") != std::string::npos;
  });
}

TEST(AddEntry, AppendsLastWithNoCallsAndRewritesTheFile) {
  ScratchDir dir;
  std::vector<ListRow> rows = NumberedRows(5);
  // A count other than zero on an old entry shows that the rewrite carries the calls of the other
  // entries over.
  rows[1].calls = 7;
  dir.Write("tavlik.lst", ListFileBytes(rows));
  auto s = StartDialer(dir, 5);

  ASSERT_TRUE(OpenMenuItem(*s, ""));
  ASSERT_TRUE(AddFormShows(*s)) << s->ScreenText();
  EXPECT_NE(s->RowText(14).find("Name:"), std::string::npos);
  EXPECT_NE(s->RowText(17).find("Note:"), std::string::npos);
  EXPECT_NE(s->RowText(20).find("Number:"), std::string::npos);
  s->TypeText("  Zoe, \"Q\" Quinn ");
  s->Type(keys::kTab);
  s->TypeText("new note");
  s->Type(keys::kTab);
  s->TypeText("1-(800)555-01a9");
  s->Type(keys::kF1);
  ASSERT_TRUE(MainListShows(*s, 6)) << s->ScreenText();

  const std::vector<std::string> lines = CrlfLines(dir.Read("tavlik.lst"));
  // An entry takes three lines in the file, so six entries give 18, and the new one starts at
  // index 5 * 3 = 15.
  ASSERT_EQ(lines.size(), 18u);
  // The blanks around the typed name are gone and the small "a" in the number is stored as "A";
  // the quotes and the comma stay as typed.
  rows.push_back({"Zoe, \"Q\" Quinn", "new note", "1-(800)555-01A9", 0});
  EXPECT_EQ(dir.Read("tavlik.lst"), ListFileBytes(rows));
  // The name line is the name padded to 36 columns, a blank and the call count: 14 characters and
  // 22 blanks here, then " 0".
  EXPECT_EQ(lines[15], std::string("Zoe, \"Q\" Quinn").append(22, ' ') + " 0");
}

// Covers both sides of the limit in one session: entry 300 is saved, and the next attempt is
// turned away before the form opens.
TEST(AddEntry, TheThreeHundredthFitsAndThenTheListIsFull) {
  ScratchDir dir;
  dir.Write("tavlik.lst", ListFileBytes(NumberedRows(299)));
  auto s = StartDialer(dir, 299);

  ASSERT_TRUE(OpenMenuItem(*s, ""));
  ASSERT_TRUE(AddFormShows(*s));
  s->TypeText("Last one");
  s->Type(keys::kTab);
  s->Type(keys::kTab);
  s->TypeText("42");
  s->Type(keys::kF1);
  ASSERT_TRUE(MainListShows(*s, 300)) << s->ScreenText();
  // Kept as the reference for the end of the test: the refused attempt must leave these bytes
  // alone.
  const std::string full = dir.Read("tavlik.lst");
  EXPECT_EQ(CrlfLines(full).size(), 900u);

  const int bellsBefore = s->BellCount();
  ASSERT_TRUE(OpenMenuItem(*s, ""));
  ASSERT_TRUE(s->WaitForRow(
      25, " There is only enough room for 300 entries.   Press a key to continue."))
      << s->ScreenText();
  EXPECT_EQ(s->BellsAfter(bellsBefore, 2), 2);
  EXPECT_EQ(s->RowText(11).find("Add to The Tavlik's list"), std::string::npos);
  EXPECT_EQ(s->Cell(25, 1).bg, 1);
  s->Type("x");
  ASSERT_TRUE(MainListShows(*s, 300, "There is only enough room")) << s->ScreenText();
  EXPECT_EQ(dir.Read("tavlik.lst"), full);
}

TEST(AddEntry, FieldWidthsAndTheNumberCharactersAreEnforced) {
  ScratchDir dir;
  dir.Write("tavlik.lst", ListFileBytes(NumberedRows(1)));
  auto s = StartDialer(dir, 1);
  ASSERT_TRUE(OpenMenuItem(*s, ""));
  ASSERT_TRUE(AddFormShows(*s));

  // 26 letters and 10 digits fill the name field's 36 columns exactly.
  const std::string name36 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  int bells = s->BellCount();
  s->TypeText(name36 + "!");  // the 37th character is refused
  ASSERT_TRUE(s->WaitUntil([&] { return s->BellCount() == bells + 1; }));
  // Two TABs pass over the note, which stays empty, and reach the number field.
  s->Type(keys::kTab);
  s->Type(keys::kTab);

  // Refused in the number field: a blank, a letter past J other than T, a
  // full stop. Accepted: the dial characters, with small letters raised.
  struct Typed {
    std::string text;
    bool refused;
  };
  const std::vector<Typed> typed = {
      {"~#*()-09", false}, {" ", true},  {"k", true},  {".", true},
      {"a", false},        {"j", false}, {"t", false}, {"Z", true},
  };
  for (const Typed& t : typed) {
    bells = s->BellCount();
    s->TypeText(t.text);
    // An accepted key rings nothing, so there is no bell to wait for; the count means something
    // only once the screen has settled.
    s->Settle();
    EXPECT_EQ(s->BellCount() - bells, t.refused ? 1 : 0) << "typed '" << t.text << "'";
  }
  s->Type(keys::kF1);
  ASSERT_TRUE(MainListShows(*s, 2)) << s->ScreenText();
  const std::vector<std::string> lines = CrlfLines(dir.Read("tavlik.lst"));
  ASSERT_EQ(lines.size(), 6u);
  // A full name leaves no padding: the blank and the count follow its 36th character directly.
  EXPECT_EQ(lines[3], name36 + " 0");
  // The eight dial characters of the first piece and the raised A, J and T make 11; with 49 blanks
  // the number line is 60 wide. The refused keys left no gap.
  EXPECT_EQ(lines[5], std::string("~#*()-09AJT").append(49, ' '));
}

TEST(AddEntry, AnEmptyNameOrNumberSavesNothing) {
  ScratchDir dir;
  const std::string original = ListFileBytes(NumberedRows(2));
  dir.Write("tavlik.lst", original);
  auto s = StartDialer(dir, 2);

  struct Attempt {
    std::string name, note, number;
  };
  // No name, no number, and blanks alone: a name of blanks counts as empty, and the number field
  // refuses blanks as they are typed.
  const std::vector<Attempt> attempts = {
      {"", "a note", "555"},
      {"Named", "a note", ""},
      {"   ", "", "   "},
  };
  // All attempts share one session, so each also shows that the one before returned to a working
  // main list.
  for (const Attempt& a : attempts) {
    ASSERT_TRUE(OpenMenuItem(*s, ""));
    ASSERT_TRUE(AddFormShows(*s));
    s->TypeText(a.name);
    s->Type(keys::kTab);
    s->TypeText(a.note);
    s->Type(keys::kTab);
    s->TypeText(a.number);
    s->Type(keys::kF1);
    ASSERT_TRUE(MainListShows(*s, 2))
        << "name '" << a.name << "' number '" << a.number << "'\n"
        << s->ScreenText();
    EXPECT_EQ(dir.Read("tavlik.lst"), original);
  }

  // Only the note may be empty.
  ASSERT_TRUE(OpenMenuItem(*s, ""));
  ASSERT_TRUE(AddFormShows(*s));
  s->TypeText("No note");
  s->Type(keys::kTab);
  s->Type(keys::kTab);
  s->TypeText("123");
  s->Type(keys::kF1);
  ASSERT_TRUE(MainListShows(*s, 3));
  std::vector<ListRow> rows = NumberedRows(2);
  rows.push_back({"No note", "", "123", 0});
  EXPECT_EQ(dir.Read("tavlik.lst"), ListFileBytes(rows));
}

TEST(EditEntry, ChangesTheSelectedEntryInPlaceAndKeepsItsCalls) {
  ScratchDir dir;
  std::vector<ListRow> rows = {
      {"Adams", "first", "111", 4},
      {"Baker", "second   ", "222", 5},
      {"Carter", "third", "333", 6},
  };
  const std::string original = ListFileBytes(rows);
  dir.Write("tavlik.lst", original);
  auto s = StartDialer(dir, 3);
  s->Type(keys::kDown);  // the bar on Baker

  // Waits for the form with Baker's name, then checks the note and number, so that typing starts
  // only when the selected entry's old text is in the fields.
  const auto openEdit = [&] {
    ASSERT_TRUE(OpenMenuItem(*s, "E"));
    ASSERT_TRUE(s->WaitForRow(11, " Edit an entry ")) << s->ScreenText();
    ASSERT_TRUE(s->WaitForRow(15, "Baker"));
    s->Settle();
    EXPECT_NE(s->RowText(18).find("second"), std::string::npos);
    EXPECT_NE(s->RowText(21).find("222"), std::string::npos);
  };

  // ESC after typing leaves the entry exactly as it was.
  openEdit();
  s->TypeText("Zed");
  s->Type(keys::kEsc);
  ASSERT_TRUE(MainListShows(*s, 3));
  EXPECT_EQ(dir.Read("tavlik.lst"), original);

  // The old text stays for editing: typed characters go in front of it.
  openEdit();
  s->TypeText("Dr ");
  s->Type(keys::kTab);
  s->Type(keys::kTab);
  s->TypeText("9");
  s->Type(keys::kF1);
  ASSERT_TRUE(MainListShows(*s, 3)) << s->ScreenText();
  // "Dr " goes before "Baker" and "9" before "222"; the 5 calls stay, and so does the entry's
  // place between Adams and Carter.
  rows[1] = {"Dr Baker", "second", "9222", 5};
  EXPECT_EQ(dir.Read("tavlik.lst"), ListFileBytes(rows));
  // The main list still highlights the second entry.
  EXPECT_EQ(s->Cell(13, 5).bg, 7) << s->ScreenText();
}

// The add screen sets no editing options: the last form's are in force. As
// the first screen after start-up a field come back to is typed over; after
// the edit screen the key goes in before its text.
TEST(AddEntry, KeepsTheEditingOptionsOfTheFormBefore) {
  // Each pass starts a new program in a new directory, because the options in force last as long
  // as the program does.
  for (const bool editedBefore : {false, true}) {
    SCOPED_TRACE(editedBefore ? "after the edit screen" : "first screen");
    ScratchDir dir;
    dir.Write("tavlik.lst", ListFileBytes(NumberedRows(1)));
    auto s = StartDialer(dir, 1);
    if (editedBefore) {
      ASSERT_TRUE(OpenMenuItem(*s, "E"));
      ASSERT_TRUE(s->WaitForRow(11, " Edit an entry ")) << s->ScreenText();
      // Opening the edit screen is enough to change the options; nothing has to be saved there.
      s->Type(keys::kEsc);
      ASSERT_TRUE(MainListShows(*s, 1)) << s->ScreenText();
    }
    ASSERT_TRUE(OpenMenuItem(*s, ""));
    ASSERT_TRUE(AddFormShows(*s)) << s->ScreenText();
    s->TypeText("Abc");
    // Leaving the name field and coming back is what makes the next key depend on the options.
    s->Type(keys::kDown);
    s->Type(keys::kUp);
    s->TypeText("X");
    // The blanks at the end matter: "X" followed by four blanks proves that "Abc" was replaced,
    // while "XAbc " shows it pushed right.
    const std::u32string_view expected = editedBefore ? U"XAbc " : U"X    ";
    EXPECT_TRUE(s->WaitUntil([&] { return ColumnOf(*s, 15, expected) == 11; }))
        << s->RowText(15);
    s->Type(keys::kEsc);
    ASSERT_TRUE(MainListShows(*s, 1)) << s->ScreenText();
  }
}

TEST(AddEntry, TypedTextMapsAsAnImportDoesAndPlusIsTheInternationalPrefix) {
  ScratchDir dir;
  dir.Write("tavlik.lst", ListFileBytes(NumberedRows(1)));
  auto s = StartDialer(dir, 1);
  ASSERT_TRUE(OpenMenuItem(*s, ""));
  ASSERT_TRUE(AddFormShows(*s));

  // Letters the code page lacks come as close letters or "?"; a picture of
  // a control code as its look-alike; a zero-width space shows nothing and
  // clicks as a refused key.
  int bells = s->BellCount();
  // In UTF-8: a capital O with a stroke, an en dash, a euro sign, a zero-width space and a
  // right-pointing triangle. They end up as "O", "-", "?", nothing and ">", so the single bell
  // belongs to the zero-width space.
  s->TypeText("\xC3\x98ystein \xE2\x80\x93 \xE2\x82\xAC\xE2\x80\x8B\xE2\x96\xBA");
  ASSERT_TRUE(s->WaitUntil([&] { return s->BellCount() == bells + 1; }));
  s->Type(keys::kTab);
  s->TypeText("caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D");
  s->Type(keys::kTab);
  // A pasted number arrives in one piece: the blanks are refused, the "+"
  // gives the prefix.
  bells = s->BellCount();
  s->Type("+49 30 555 2002");
  ASSERT_TRUE(s->WaitUntil([&] { return s->BellCount() == bells + 3; }));
  // The last bell rings at the blank before "2002", so those digits may still be on their way when
  // the third bell is counted.
  s->Settle();
  EXPECT_NE(s->RowText(21).find("0049305552002"), std::string::npos) << s->RowText(21);
  s->Type(keys::kF1);
  ASSERT_TRUE(MainListShows(*s, 2)) << s->ScreenText();
  std::vector<ListRow> rows = NumberedRows(1);
  // The accented e is stored as the single byte 0x82 and the curly quotes as plain ones. In the
  // number, "+" became "00" and the three blanks are missing.
  rows.push_back({"Oystein - ?>", "caf\x82 \"quoted\"", "0049305552002", 0});
  EXPECT_EQ(dir.Read("tavlik.lst"), ListFileBytes(rows));
}

// With --plus=011, "+44" typed before "20 7946 0001" gives "011" + "44" + the old text. The blanks
// already in the stored number survive, although the field refuses typed ones.
TEST(EditEntry, PlusGivesTheDigitsTheCommandLineSets) {
  ScratchDir dir;
  dir.Write("tavlik.lst", ListFileBytes({{"Abroad", "", "20 7946 0001", 1}}));
  auto s = StartDialer(dir, 1, {"--plus=011"});
  ASSERT_TRUE(OpenMenuItem(*s, "E"));
  ASSERT_TRUE(s->WaitForRow(11, " Edit an entry ")) << s->ScreenText();
  s->Settle();
  s->Type(keys::kTab);
  s->Type(keys::kTab);
  s->TypeText("+44");
  s->Type(keys::kF1);
  ASSERT_TRUE(MainListShows(*s, 1)) << s->ScreenText();
  // The old number stays for editing; the "+" went in front of it.
  EXPECT_EQ(dir.Read("tavlik.lst"),
            ListFileBytes({{"Abroad", "", "0114420 7946 0001", 1}}));
}

// The form is opened and filled while the list has 299 entries, and only then does a second
// program add the 300th. The order matters: a list already full is refused when the add screen is
// opened, so the check at saving would not be reached.
TEST(AddEntry, AListAnImportFilledMeanwhileSaysItIsFull) {
  ScratchDir dir;
  dir.Write("tavlik.lst", ListFileBytes(NumberedRows(299)));
  dir.Write("one.vcf",
            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Imported\r\nTEL:555 0300\r\nEND:VCARD\r\n");
  auto s = StartDialer(dir, 299);
  ASSERT_TRUE(OpenMenuItem(*s, ""));
  ASSERT_TRUE(AddFormShows(*s));
  s->TypeText("Typed Meanwhile");
  s->Type(keys::kTab);
  s->Type(keys::kTab);
  s->TypeText("42");

  SessionOptions importing;
  importing.dir = dir.path();
  importing.args = {"--import", "one.vcf"};
  TerminalSession import(importing);
  ASSERT_TRUE(import.WaitUntil([&] {
    return import.Output().find("added 1 entry") != std::string::npos;
  })) << import.Output();
  // The import must have ended before its file is read as the reference for what the save may not
  // change.
  EXPECT_EQ(import.WaitExit(), 0);
  const std::string full = dir.Read("tavlik.lst");
  ASSERT_EQ(CrlfLines(full).size(), 900u);

  const int bells = s->BellCount();
  s->Type(keys::kF1);
  ASSERT_TRUE(s->WaitForRow(
      25, " There is only enough room for 300 entries.   Press a key to continue."))
      << s->ScreenText();
  EXPECT_EQ(s->BellsAfter(bells, 2), 2);
  s->Type("x");
  // The count is now 300, so the first program shows the imported entry as well, and the typed one
  // has been dropped.
  ASSERT_TRUE(MainListShows(*s, 300, "There is only enough room")) << s->ScreenText();
  EXPECT_EQ(dir.Read("tavlik.lst"), full);
}

}  // namespace
}  // namespace tavlik::testing
