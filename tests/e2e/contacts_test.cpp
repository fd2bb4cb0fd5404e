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

}  // namespace
}  // namespace tavlik::testing
