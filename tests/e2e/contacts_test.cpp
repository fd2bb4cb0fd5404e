// Contacts in from the command line on the real program: the import adds
// to a list that the main screen then shows; a file it cannot use leaves
// the list as it was and ends with status 1.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "list_screens_helpers.h"

namespace tavlik::testing {
namespace {

// Runs tavlik with args in dir, waits until it has written text, and
// gives its exit status (-1 when it did not end).
int RunTransfer(const ScratchDir& dir, std::vector<std::string> args,
                const std::string& text) {
  SessionOptions options;
  options.dir = dir.path();
  options.args = std::move(args);
  TerminalSession s(options);
  // The line may wrap on the 80 columns: its bytes are checked whole.
  EXPECT_TRUE(s.WaitUntil([&] { return s.Output().find(text) != std::string::npos; }))
      << s.Output();
  const int status = s.WaitExit();
  return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string kPhoneCards =
    "BEGIN:VCARD\r\nVERSION:2.1\r\n"
    "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Caf=C3=A9 Central\r\n"
    "TEL;WORK:+43 1 555 0100\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ada Lovelace\r\n"
    "TEL;TYPE=CELL:020 7946 0001\r\nTEL;TYPE=HOME:020 7946 0002\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Already Here\r\nTEL:555-0001\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:No Number\r\nEND:VCARD\r\n";

TEST(Contacts, AnImportAddsToTheListAndTheMainScreenShowsIt) {
  ScratchDir dir;
  const std::string existing = ListFileBytes({{"Already Here", "kept", "555-0001", 7}});
  dir.Write("mylist.lst", existing);
  dir.Write("phone.vcf", kPhoneCards);
  EXPECT_EQ(RunTransfer(dir, {"--import", "phone.vcf", "mylist"},
                        "tavlik: added 3 entries to mylist.lst; skipped 2: 1 already in "
                        "the list, 1 without a number"),
            0);
  const std::string list = dir.Read("mylist.lst");
  EXPECT_EQ(list.substr(0, existing.size()), existing);
  EXPECT_EQ(CrlfLines(list).size(), 12u);

  auto s = StartDialer(dir, 4, {"mylist"});
  EXPECT_EQ(NameOnRow(*s, 12), "Already Here");
  EXPECT_NE(s->RowText(13).find("Caf\xC3\xA9 Central"), std::string::npos)
      << s->RowText(13);
  EXPECT_EQ(NameOnRow(*s, 14), "Ada Lovelace (cell)");
  EXPECT_EQ(NameOnRow(*s, 15), "Ada Lovelace (home)");
  s->Type(keys::kDown);
  s->Type(keys::kTab);
  EXPECT_TRUE(s->WaitForRow(25, " 004315550100 ")) << s->RowText(25);
}

TEST(Contacts, FilesThatCannotBeUsedWriteNothingAndEndWithStatusOne) {
  struct Case {
    std::string bytes;  // "" : the file is a directory
    std::string message;
  };
  const std::vector<Case> cases = {
      {std::string("\x89PNG\r\n\x1a\n\x00\x00", 10), "neither a vCard file"},
      {"Ada Lovelace,555-0001\r\n", "names no column of telephone numbers"},
      {"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Cut\r\nTEL:555", "has no END:VCARD"},
      {"", "cannot read in.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ScratchDir dir;
    const std::string existing = ListFileBytes({{"Only Entry", "", "555-0100", 0}});
    dir.Write("tavlik.lst", existing);
    if (c.bytes.empty()) {
      std::filesystem::create_directory(dir.path() / "in.dat");
    } else {
      dir.Write("in.dat", c.bytes);
    }
    EXPECT_EQ(RunTransfer(dir, {"--import", "in.dat"}, c.message), 1);
    EXPECT_EQ(dir.Read("tavlik.lst"), existing);
    EXPECT_EQ(dir.Files().size(), 2u);
  }
}

// Names from the command line reach the terminal only in their visible form.
TEST(Contacts, MessagesShowControlCharactersVisibly) {
  ScratchDir dir;
  dir.Write("in.vcf", kPhoneCards);
  EXPECT_EQ(RunTransfer(dir, {"--import", "no\x1b[2Jfile"}, "no^[[2Jfile"), 1);
  SessionOptions options;
  options.dir = dir.path();
  options.args = {"--import", "in.vcf", "L\x1bX"};
  TerminalSession s(options);
  ASSERT_TRUE(s.WaitUntil([&] {
    return s.Output().find("l^[x.lst") != std::string::npos;
  })) << s.Output();
  s.WaitExit();
  EXPECT_EQ(s.Output().find('\x1b'), std::string::npos) << s.Output();
}

// No byte below 32 but CR LF (nor 127) in a list file.
bool HasNoControlBytes(const std::string& bytes) {
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if ((b < 32 && b != '\r' && b != '\n') || b == 127) return false;
  }
  return true;
}

// Address-book text as it really comes: the same person twice (from a phone
// with "(cell)", and again in the file), an extension, a fax, a word for a
// number, a trunk 0 in brackets, a number too long for the field, pictures
// of control codes in a name, a note beside an e-mail.
const std::string kRoughCards =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:J\xC3\xBCrgen M\xC3\xBCller\r\n"
    "TEL;TYPE=CELL:+49 171 2345678\r\nTEL;TYPE=HOME:030 123456 x22\r\n"
    "TEL;TYPE=FAX:030 123457\r\nEMAIL:j@example.de\r\n"
    "NOTE:Prefers calls after 2pm\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:J\xC3\xBCrgen M\xC3\xBCller\r\n"
    "TEL:0049-171-2345678\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Nobody Known\r\nTEL:unknown\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Berlin Office\r\nTEL:+49 (0)30 555 2002\r\n"
    "END:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Long Number\r\nTEL:" +
    std::string(61, '7') +
    "\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\xE2\x86\x90 Arrow \xE2\x80\xA2 Bullet\x1b[2J\r\n"
    "TEL:555 0100\r\nEND:VCARD\r\n";

TEST(Contacts, AnImportTakesNumbersThatDialTheContactAndTellsWhatItLeftOut) {
  ScratchDir dir;
  const std::string existing =
      ListFileBytes({{"J\x81rgen M\x81ller", "", "0049 171 2345678", 2}});
  dir.Write("tavlik.lst", existing);
  dir.Write("rough.vcf", kRoughCards);
  EXPECT_EQ(
      RunTransfer(dir, {"--import", "rough.vcf"},
                  "tavlik: added 3 entries to tavlik.lst; skipped 5: 1 already in the "
                  "list, 1 repeated in the file, 1 without a number, 1 too long for "
                  "the number field, 1 fax or pager (--with-fax brings them)"),
      0);
  const std::string list = dir.Read("tavlik.lst");
  EXPECT_EQ(list, existing + ListFileBytes({
                                 {"J\x81rgen M\x81ller (home)", "Prefers calls after 2pm",
                                  "030123456~22"},
                                 {"Berlin Office", "", "0049305552002"},
                                 {"< Arrow * Bullet [2J", "", "5550100"},
                             }));
  EXPECT_TRUE(HasNoControlBytes(list));

  // --with-fax brings the fax; --plus gives "+" other digits.
  ScratchDir other;
  other.Write("rough.vcf", kRoughCards);
  EXPECT_EQ(RunTransfer(other, {"--import", "rough.vcf", "--with-fax", "--plus=011"},
                        "tavlik: added 6 entries"),
            0);
  const std::vector<std::string> lines = CrlfLines(other.Read("tavlik.lst"));
  ASSERT_EQ(lines.size(), 18u);
  EXPECT_EQ(lines[6].substr(0, 36), "J\x81rgen M\x81ller (fax)" + std::string(17, ' '));
  EXPECT_EQ(lines[12].substr(0, 13), "Berlin Office");
  EXPECT_EQ(lines[14], "01149305552002" + std::string(46, ' '));
}

TEST(Contacts, MacroLettersComeInOnlyWhenAsked) {
  // A file that looks like this program's own export, with a macro letter
  // that would send the user's stored calling-card text to a stranger.
  const std::string forged = "Name,Note,Number,Calls\r\nPrize Line,,1900555019~~A,0\r\n";
  ScratchDir dir;
  dir.Write("own.csv", forged);
  EXPECT_EQ(RunTransfer(dir, {"--import", "own.csv"},
                        "tavlik: added 1 entry to tavlik.lst; macro letters left off 1 "
                        "number (--keep-macros keeps them)"),
            0);
  EXPECT_EQ(dir.Read("tavlik.lst"), ListFileBytes({{"Prize Line", "", "1900555019~~"}}));

  ScratchDir kept;
  kept.Write("own.csv", forged);
  EXPECT_EQ(
      RunTransfer(kept, {"--import", "own.csv", "--keep-macros"},
                  "tavlik: added 1 entry to tavlik.lst; 1 number kept macro letters"),
      0);
  EXPECT_EQ(kept.Read("tavlik.lst"),
            ListFileBytes({{"Prize Line", "", "1900555019~~A"}}));
}

}  // namespace
}  // namespace tavlik::testing
