// Starting and ending the real program: the command line, the missing
// files, the screen it paints and the one it leaves, the problem boxes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "list_screens_helpers.h"

namespace tavlik::testing {
namespace {

// Gives -1 for an end by signal, and also for the -1 that WaitExit returns while the program still
// runs, so a comparison with 0 or 2 fails in both cases.
int ExitStatusOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// Demands a space in the given colours in all 80 cells, so a row that looks empty but kept another
// background fails too. Rows and columns count from 1.
bool RowIsBlankIn(TerminalSession& s, int row, int fg, int bg) {
  for (int col = 1; col <= 80; ++col) {
    const ScreenCell cell = s.Cell(row, col);
    if (cell.glyph != U' ' || cell.fg != fg || cell.bg != bg) return false;
  }
  return true;
}

TEST(Startup, WithoutAListFileShowsTheSampleEntryAndCreatesNoFile) {
  ScratchDir dir;
  auto s = StartDialer(dir, 1);
  EXPECT_NE(s->RowText(12).find("Tavlik Sample Entry"), std::string::npos)
      << s->ScreenText();
  EXPECT_NE(s->RowText(25).find("\xE2\x94\x82 Calls: 0"), std::string::npos);
  s->Type(keys::kEsc);
  EXPECT_EQ(ExitStatusOf(s->WaitExit()), 0);
  // Comparing the whole directory catches a tavlik.lst written for the sample entry as well as a
  // stray backup.
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"tavlik.cnf"});
}

TEST(Startup, TheCommandLineNamesTheListInAnyCase) {
  ScratchDir dir;
  dir.Write("MyList.LST", ListFileBytes({{"Office", "desk", "555-0101", 12}}));
  // A decoy with one entry as well: the entry count cannot tell the two lists apart, so the checks
  // on the name and the calls decide which file was opened.
  dir.Write("tavlik.lst", ListFileBytes({{"Wrong list", "", "1", 0}}));
  // The argument differs from the file on disk by leading blanks, by case and by extension, and
  // still has to open MyList.LST.
  auto s = StartDialer(dir, 1, {"  mylist.old"});
  EXPECT_NE(s->RowText(12).find("Office"), std::string::npos) << s->ScreenText();
  EXPECT_NE(s->RowText(25).find("\xE2\x94\x82 Calls: 12"), std::string::npos);
}

TEST(Startup, RefusedCommandLinesExitWithStatusTwoBeforeTheScreenIsTouched) {
  const std::vector<std::vector<std::string>> refused = {{"--bogus"}, {"../elsewhere"}};
  for (const auto& args : refused) {
    SCOPED_TRACE(args[0]);
    ScratchDir dir;
    dir.Write("tavlik.cnf", DefaultSettingsBytes());
    TerminalSession s(SessionOptions{args, dir.path()});
    EXPECT_EQ(ExitStatusOf(s.WaitExit()), 2);
    const std::string& out = s.Output();
    // With a start position of 0, rfind can match at the very beginning only, which makes this a
    // prefix test.
    EXPECT_EQ(out.rfind("tavlik: ", 0), 0u) << out;
    // Painting the screen needs escape sequences, so output without a single ESC byte shows that
    // the refusal came first.
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << "the screen was set up";
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << "one line: " << out;
  }
}

TEST(Startup, HelpAndVersionPrintAndExit) {
  ScratchDir dir;
  TerminalSession version(SessionOptions{{"--version"}, dir.path()});
  EXPECT_EQ(ExitStatusOf(version.WaitExit()), 0);
  EXPECT_NE(version.Output().find("tavlik 2.30"), std::string::npos);
  TerminalSession help(SessionOptions{{"--help"}, dir.path()});
  EXPECT_EQ(ExitStatusOf(help.WaitExit()), 0);
  EXPECT_NE(help.Output().find("Usage: tavlik"), std::string::npos);
  // Both runs start without a settings file, so this also shows that neither option creates one on
  // its way out.
  EXPECT_TRUE(dir.Files().empty());
}

TEST(Startup, EscOnTheListLeavesAnEmptyScreenWithTheCursorOnRow22) {
  ScratchDir dir;
  dir.Write("tavlik.lst", ListFileBytes(NumberedRows(3)));
  const std::string before = dir.Read("tavlik.lst");
  auto s = StartDialer(dir, 3);
  s->Type(keys::kEsc);
  EXPECT_EQ(ExitStatusOf(s->WaitExit()), 0);
  for (int row = 1; row <= 25; ++row) {
    EXPECT_TRUE(RowIsBlankIn(*s, row, 7, 0)) << "row " << row << ": " << s->RowText(row);
  }
  EXPECT_EQ(s->CursorRow(), 22);
  EXPECT_EQ(s->CursorCol(), 1);
  EXPECT_EQ(dir.Read("tavlik.lst"), before);
}

TEST(Startup, TheScreenHasItsColours) {
  ScratchDir dir;
  dir.Write("tavlik.lst", ListFileBytes(NumberedRows(3)));
  auto s = StartDialer(dir, 3);
  // The cells below are read one by one, so painting has to be finished or the table would compare
  // a half-drawn screen.
  s->Settle();
  struct Expected {
    const char* what;
    int row, col;
    char32_t glyph;
    int fg, bg;
  };
  // Three entries take rows 12 to 14, which makes row 15 the first empty one. The bar rests on row
  // 12, so the colours of an entry without the bar are taken from row 13, where the first letter
  // differs from the rest.
  const Expected cells[] = {
      {"background", 1, 1, U'\u2591', 15, 7},
      {"background under the list", 24, 30, U'\u2591', 15, 7},
      {"trade mark", 7, 78, U'T', 7, 0},
      {"list frame", 9, 2, U'\u2554', 15, 1},
      {"list title", 10, ColumnOf(*s, 10, U"ENTER=dial"), U'E', 15, 1},
      {"search help", 11, 5, U' ', 15, 1},
      {"bar on the first name", 12, 4, U'N', 1, 7},
      {"first letter of a name", 13, 4, U'N', 14, 1},
      {"rest of a name", 13, 5, U'a', 15, 1},
      {"empty list row", 15, 10, U' ', 15, 1},
      {"version box", 17, 50, U' ', 14, 4},
      {"version text", 18, 57, U'V', 15, 4},
      {"info line", 25, 2, U'n', 15, 1},
  };
  for (const Expected& e : cells) {
    const ScreenCell cell = s->Cell(e.row, e.col);
    EXPECT_EQ(cell.glyph, e.glyph) << e.what;
    EXPECT_EQ(cell.fg, e.fg) << e.what;
    EXPECT_EQ(cell.bg, e.bg) << e.what;
  }
  EXPECT_NE(s->RowText(11).find(" F5=narrow search      TAB=toggle "), std::string::npos);
  EXPECT_EQ(ColumnOf(*s, 11, U" F5=narrow search"), 5);

  // The banner: white blocks on the shaded background with a black shadow.
  int blocks = 0;
  int shadow = 0;
  for (int row = 2; row <= 7; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const ScreenCell cell = s->Cell(row, col);
      // A full block shows its foreground and a space its background, so the white letters are
      // counted by glyph and both colours, the shadow by a space on black.
      if (cell.glyph == U'\u2588' && cell.fg == 15 && cell.bg == 7) ++blocks;
      if (cell.glyph == U' ' && cell.bg == 0) ++shadow;
    }
  }
  // Lower bounds only: the banner has to be there in both parts, but its exact shape is not fixed
  // here.
  EXPECT_GT(blocks, 100);
  EXPECT_GT(shadow, 50);
}

TEST(Startup, WithoutSettingsTheConfigureScreenOpensAndEscGoesOnToTheList) {
  ScratchDir dir;
  dir.Write("tavlik.lst", ListFileBytes(NumberedRows(2)));
  SessionOptions options;
  options.dir = dir.path();
  TerminalSession s(options);
  ASSERT_TRUE(s.WaitForText("Configure The Tavlik")) << s.ScreenText();
  // The configure screen has to come before the list, so the list's title must not be on its row
  // yet.
  EXPECT_EQ(s.RowText(10).find(kMainTitle), std::string::npos);
  s.Type(keys::kEsc);
  ASSERT_TRUE(MainListShows(s, 2)) << s.ScreenText();
  EXPECT_FALSE(dir.Exists("tavlik.cnf"));

  // The defaults lived only in memory: the next restart (the edit screen
  // left with ESC) finds no file and opens the configure screen again.
  ASSERT_TRUE(OpenMenuItem(s, "E"));
  // ESC may be typed only once the edit screen is up; on the main list the same key ends the
  // program.
  ASSERT_TRUE(s.WaitForRow(11, " Edit an entry ")) << s.ScreenText();
  s.Type(keys::kEsc);
  ASSERT_TRUE(s.WaitForText("Configure The Tavlik")) << s.ScreenText();
  s.Type(keys::kEsc);
  ASSERT_TRUE(MainListShows(s, 2)) << s.ScreenText();
  EXPECT_FALSE(dir.Exists("tavlik.cnf"));
}

TEST(Startup, ADamagedListFileEndsInAProblemBox) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::string whole = ListFileBytes(NumberedRows(2));
  const std::string firstNameLine = whole.substr(0, whole.find("\r\n") + 2);
  // The file ends in CR LF at size - 2, so searching back from size - 3 skips that one and finds
  // the line end before it. For "a\r\nb\r\n", 6 bytes long, the search from 3 finds 1 and the
  // first 3 bytes, "a\r\n", are kept.
  const std::string withoutLastLine =
      whole.substr(0, whole.rfind("\r\n", whole.size() - 3) + 2);
  // Where the file breaks off decides the text: with no complete entry the box speaks of the
  // directory and the disk, after at least one complete entry it speaks of memory.
  const Case cases[] = {
      {"file ends inside the first entry",
       firstNameLine,
       {"PROBLEM!  You are either in the wrong",
        "directory, something is wrong with your",
        "disk drive, or some of the files that are",
        "needed by The Tavlik are missing.  Please",
        "correct the problem and try again."}},
      {"file ends inside a later entry",
       withoutLastLine,
       {"PROBLEM!  The Tavlik requires more free",
        "memory than is currently available on this",
        "computer.  You may need to remove some of the",
        "programs in memory.  Please correct the", "problem and try again."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.Write("tavlik.cnf", DefaultSettingsBytes());
    dir.Write("tavlik.lst", c.bytes);
    TerminalSession s(SessionOptions{{}, dir.path()});
    // A problem box still ends the program with status 0, so only the screen tells this end from a
    // normal one.
    EXPECT_EQ(ExitStatusOf(s.WaitExit()), 0);

    // A box of 9 rows and 49 columns centred on a black screen, the title
    // in its top frame line, the texts centred from its second row.
    int top = 0;
    for (int row = 1; row <= 25 && top == 0; ++row) {
      // ColumnOf gives 0 when the text is not in the row, so the first row with the corner becomes
      // the top and 0 means that no box was found.
      if (ColumnOf(s, row, U"\u2554") != 0) top = row;
    }
    ASSERT_GT(top, 0) << s.ScreenText();
    const int left = ColumnOf(s, top, U"\u2554");
    // 49 columns leave 31 of 80, which cannot be split evenly: with left at 16 there are 15 before
    // the box and 16 after it, hence the allowed difference of 1.
    EXPECT_LE(std::abs((left - 1) - (80 - (left + 48))), 1) << "left " << left;
    EXPECT_LE(std::abs((top - 1) - (25 - (top + 8))), 1) << "top " << top;
    EXPECT_EQ(s.Cell(top + 8, left).glyph, U'\u255A');
    EXPECT_EQ(s.Cell(top, left + 48).glyph, U'\u2557');
    EXPECT_NE(s.RowText(top).find(" The Tavlik "), std::string::npos);
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      const int row = top + 2 + static_cast<int>(i);
      const int col =
          ColumnOf(s, row, std::u32string(c.lines[i].begin(), c.lines[i].end()));
      const int length = static_cast<int>(c.lines[i].size());
      // The frame takes 2 of the 49 columns. A text of 37 characters leaves 10, so 5 blanks and
      // the frame put it at left + 6; one of 22 leaves 25, and the division rounds down to 12
      // blanks before it and 13 after.
      EXPECT_EQ(col, left + (49 - length - 2) / 2 + 1) << s.ScreenText();
    }
    const ScreenCell text = s.Cell(top + 2, ColumnOf(s, top + 2, U"PROBLEM!"));
    EXPECT_EQ(text.fg, 15);
    EXPECT_EQ(text.bg, 4);
    EXPECT_EQ(s.Cell(1, 1).bg, 0);
    EXPECT_EQ(s.Cell(25, 80).bg, 0);
    EXPECT_EQ(s.CursorRow(), 22);
    EXPECT_EQ(s.CursorCol(), 1);
  }
}

TEST(Startup, AReadOnlyListFileEndsTheAddInTheFilesProblemBox) {
  ScratchDir dir;
  dir.Write("tavlik.lst", ListFileBytes(NumberedRows(2)));
  const std::string before = dir.Read("tavlik.lst");
  // Reading stays allowed, so the list opens as usual and the failure comes only when F1 saves.
  std::filesystem::permissions(dir.path() / "tavlik.lst",
                               std::filesystem::perms::owner_read |
                                   std::filesystem::perms::group_read |
                                   std::filesystem::perms::others_read);
  auto s = StartDialer(dir, 2);
  ASSERT_TRUE(OpenMenuItem(*s, ""));
  ASSERT_TRUE(s->WaitForText("F1=Save")) << s->ScreenText();
  s->TypeText("New name");
  // Two TABs go from the name past the note to the number.
  s->Type(keys::kTab);
  s->Type(keys::kTab);
  s->TypeText("123");
  s->Type(keys::kF1);
  EXPECT_EQ(ExitStatusOf(s->WaitExit()), 0);
  EXPECT_NE(s->ScreenText().find("PROBLEM!  You are either in the wrong"),
            std::string::npos)
      << s->ScreenText();
  EXPECT_EQ(s->CursorRow(), 22);
  EXPECT_EQ(dir.Read("tavlik.lst"), before);
}

TEST(Startup, AFullDiskWhileTheSortSavesWaitsForAKeyInTheDiskFullBox) {
  ScratchDir dir;
  dir.Write("tavlik.cnf", DefaultSettingsBytes());
  dir.Write("tavlik.lst", ListFileBytes(NumberedRows(10)));
  const std::string before = dir.Read("tavlik.lst");
  // Files may grow to 512 bytes only: the sorted list cannot be written.
  SessionOptions options;
  options.dir = dir.path();
  options.program = "/bin/sh";
  // An ignored signal stays ignored across exec, so a write past the limit returns an error
  // instead of killing the program with SIGXFSZ. The exec also makes the program take the shell's
  // place, so WaitExit reports its own status. A list of 512 bytes or less would never reach the
  // limit, so the number of rows matters.
  options.args = {"-c", std::string("trap '' XFSZ; ulimit -f 1; exec ") + TAVLIK_BINARY};
  TerminalSession s(options);
  ASSERT_TRUE(MainListShows(s, 10)) << s.ScreenText();
  ASSERT_TRUE(OpenMenuItem(s, "S"));
  ASSERT_TRUE(s.WaitForText(" ENTER=pick  ESC=exit ")) << s.ScreenText();
  s.Type(keys::kEnter);
  ASSERT_TRUE(s.WaitForText("problem and try again.  Press a key.")) << s.ScreenText();
  for (const char* line :
       {"PROBLEM!  Your disk is full.  This", "operation cannot be completed at",
        "this time.  Please correct the"}) {
    EXPECT_NE(s.ScreenText().find(line), std::string::npos) << line;
  }
  EXPECT_EQ(s.WaitExit(300ms), -1) << "the box waits for a key";
  // A plain letter, neither ENTER nor ESC, shows that an ordinary key is enough to close the box.
  s.Type("x");
  EXPECT_EQ(ExitStatusOf(s.WaitExit()), 0);
  // The box stays on the screen after the program has ended, with the cursor on row 22 as after a
  // normal exit.
  EXPECT_NE(s.ScreenText().find("PROBLEM!  Your disk is full."), std::string::npos);
  EXPECT_EQ(s.CursorRow(), 22);
  EXPECT_EQ(dir.Read("tavlik.lst"), before);
}

TEST(Startup, ATerminatingSignalRestoresTheTerminalAndEndsByThatSignal) {
  ScratchDir dir;
  auto s = StartDialer(dir, 1);
  s->Signal(SIGTERM);
  const int status = s->WaitExit();
  // The status must show death by the signal itself; a handler that cleaned up and then called
  // exit with some code would fail here.
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_TRUE(s->CursorVisible());
}

TEST(Startup, BinaryBytesInTheListShowAsGlyphs) {
  ScratchDir dir;
  // ESC, BEL, SO, CSI (8-bit), DEL and a NUL inside names and notes.
  std::string name =
      std::string("\x01\x1B[2J\x07\x0E", 7) + "X" + std::string("\x9B\x7F\0Y", 4);
  dir.Write("tavlik.lst",
            ListFileBytes({{name, std::string("note\x1B]0;title\x07\x0F", 15), "1", 0},
                           {"\xFF\xFE\xB0\xDB", "", "2", 0}}));
  auto s = StartDialer(dir, 2);
  s->Settle();
  EXPECT_EQ(s->BellCount(), 0);
  // ESC is left out because painting the screen sends it itself, and BEL is covered by the bell
  // count above. The length 5 keeps the leading NUL in the string.
  for (const char raw : std::string("\x00\x01\x0E\x0F\x7F", 5)) {
    EXPECT_EQ(s->Output().find(raw), std::string::npos) << "raw byte " << int(raw);
  }
  // Each byte takes one cell with its code page 437 glyph, the NUL a blank one: the 12 bytes of
  // the name give 12 cells, so a byte dropped or acted upon would shift the rest.
  const std::u32string expected = U"\u263A\u2190[2J\u2022\u266BX\u00A2\u2302 Y";
  EXPECT_EQ(ColumnOf(*s, 12, expected), 4) << s->RowText(12);
  EXPECT_EQ(ColumnOf(*s, 25, U"note\u2190]0;title\u2022\u263C"), 2) << s->RowText(25);
  EXPECT_EQ(ColumnOf(*s, 13, U"\u00A0\u25A0\u2591\u2588"), 4) << s->RowText(13);
  s->Type(keys::kDown);
  // The bar reaching row 13 shows that the list still answers keys after drawing these bytes.
  ASSERT_TRUE(s->WaitUntil([&] { return s->Cell(13, 4).bg == 7; }));
  s->Type(keys::kEsc);
  EXPECT_EQ(ExitStatusOf(s->WaitExit()), 0);
}

// A CR alone inside a note is a character of it: the list opens whole,
// shows it as its glyph, and a save writes it back as it was.
TEST(Startup, ALoneCrInANoteIsPartOfTheNote) {
  ScratchDir dir;
  // Only CR LF ends a line in the file. Taking the lone CR for an end would split the note and
  // shift every line after it, so the second entry is there to show such a shift.
  std::vector<ListRow> rows = {{"Cr", "first\rsecond", "1", 0}, {"Next", "", "2", 0}};
  dir.Write("tavlik.lst", ListFileBytes(rows));
  auto s = StartDialer(dir, 2);
  EXPECT_EQ(ColumnOf(*s, 25, U"first\u266Asecond"), 2) << s->ScreenText();

  ASSERT_TRUE(OpenMenuItem(*s, ""));
  ASSERT_TRUE(s->WaitForRow(11, " Add to The Tavlik's list "));
  s->TypeText("Added");
  s->Type(keys::kTab);
  s->Type(keys::kTab);
  s->TypeText("3");
  s->Type(keys::kF1);
  ASSERT_TRUE(MainListShows(*s, 3)) << s->ScreenText();
  rows.push_back({"Added", "", "3", 0});
  // The new entry goes last and the others are written back byte for byte, with the CR itself and
  // not the glyph shown for it.
  EXPECT_EQ(dir.Read("tavlik.lst"), ListFileBytes(rows));
}

}  // namespace
}  // namespace tavlik::testing
