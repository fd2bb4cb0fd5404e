// Contacts in from the command line on the real program: the import adds
// to a list that the main screen then shows; a file it cannot use leaves
// the list as it was and ends with status 1; the address book shapes that
// phones and address books write; CSV exports that a spreadsheet opens
// safely; standard output or error that cannot be written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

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

// With --sip a contact's SIP addresses come in as entries of their own;
// without it the same file brings its telephone numbers alone.
TEST(Contacts, WithSipAnImportBringsTheContactsSipAddresses) {
  ScratchDir dir;
  dir.Write("sip.vcf",
            "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ada Lovelace\r\nTEL:+44 20 7946 0001\r\n"
            "IMPP;PREF=1:sip:ada@example.org\r\nEND:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bob\r\nX-SIP:bob\r\nEND:VCARD\r\n");
  EXPECT_EQ(RunTransfer(dir, {"--sip", "--import", "sip.vcf", "withsip"},
                        "tavlik: added 3 entries to withsip.lst"),
            0);
  EXPECT_EQ(dir.Read("withsip.lst"),
            ListFileBytes({{"Ada Lovelace (1)", "", "00442079460001", 0},
                           {"Ada Lovelace (sip)", "", "sip:ada@example.org", 0},
                           {"Bob", "", "sip:bob", 0}}));
  EXPECT_EQ(
      RunTransfer(dir, {"--import", "sip.vcf", "modem"},
                  "tavlik: added 1 entry to modem.lst; skipped 1: 1 without a number"),
      0);
  EXPECT_EQ(dir.Read("modem.lst"),
            ListFileBytes({{"Ada Lovelace", "", "00442079460001", 0}}));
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
    "TEL:555 0100\r\nEND:VCARD\r\n"
    // RFC 6350's own example: a tel: URI with its extension.
    "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Jane Doe\r\n"
    "TEL;VALUE=uri;PREF=1;TYPE=\"voice,home\":tel:+1-555-555-5555;ext=5555\r\n"
    "TEL;TYPE=cell:ask at the desk\r\nEND:VCARD\r\n";

TEST(Contacts, AnImportTakesNumbersThatDialTheContactAndTellsWhatItLeftOut) {
  ScratchDir dir;
  const std::string existing =
      ListFileBytes({{"J\x81rgen M\x81ller", "", "0049 171 2345678", 2}});
  dir.Write("tavlik.lst", existing);
  dir.Write("rough.vcf", kRoughCards);
  EXPECT_EQ(
      RunTransfer(dir, {"--import", "rough.vcf"},
                  "tavlik: added 4 entries to tavlik.lst; skipped 6: 1 already in the "
                  "list, 1 repeated in the file, 1 too long for the number field, 2 "
                  "numbers that could not be read, 1 fax or pager (--with-fax brings "
                  "them)"),
      0);
  const std::string list = dir.Read("tavlik.lst");
  EXPECT_EQ(list, existing + ListFileBytes({
                                 {"J\x81rgen M\x81ller (home)", "Prefers calls after 2pm",
                                  "030123456~22"},
                                 {"Berlin Office", "", "0049305552002"},
                                 {"< Arrow * Bullet [2J", "", "5550100"},
                                 {"Jane Doe", "", "001-555-555-5555~5555"},
                             }));
  EXPECT_TRUE(HasNoControlBytes(list));

  // --with-fax brings the fax; --plus gives "+" other digits.
  ScratchDir other;
  other.Write("rough.vcf", kRoughCards);
  EXPECT_EQ(RunTransfer(other, {"--import", "rough.vcf", "--with-fax", "--plus=011"},
                        "tavlik: added 7 entries"),
            0);
  const std::vector<std::string> lines = CrlfLines(other.Read("tavlik.lst"));
  ASSERT_EQ(lines.size(), 21u);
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

// The address books of tests/data/contacts that phones and address books
// write: UTF-16 in both byte orders, CR CR LF line ends, a quoted-printable
// value whose "=" stands just before END:VCARD, an unindented base64 photo
// ended by a blank line, NUL bytes inside a vCard.
TEST(Contacts, TheShapesPhonesAndAddressBooksWriteAreImported) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"utf16le_outlook.csv", "added 2 entries"},  {"utf16be.vcf", "added 2 entries"},
      {"crcrlf.vcf", "added 3 entries"},           {"qp_end.vcf", "added 2 entries"},
      {"photo_unindented.vcf", "added 2 entries"}, {"nul_vcard.vcf", "added 1 entry"},
  };
  for (const auto& [file, added] : cases) {
    SCOPED_TRACE(file);
    ScratchDir dir;
    std::ifstream in(std::string(CONTACTS_DATA_DIR) + "/" + file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    dir.Write(file, bytes.str());
    EXPECT_EQ(
        RunTransfer(dir, {"--import", file}, "tavlik: " + added + " to tavlik.lst\r\n"),
        0);
  }
  // The names come through as the list shows them.
  ScratchDir dir;
  std::ifstream in(std::string(CONTACTS_DATA_DIR) + "/utf16be.vcf", std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  dir.Write("in.vcf", bytes.str());
  EXPECT_EQ(RunTransfer(dir, {"--import", "in.vcf"}, "added 2 entries"), 0);
  auto s = StartDialer(dir, 2);
  EXPECT_NE(s->RowText(12).find("J\xC3\xBCrgen M\xC3\xBCller"), std::string::npos)
      << s->RowText(12);
  EXPECT_EQ(NameOnRow(*s, 13), "Ada ? Lovelace");
}

// What the program wrote to its standard output and error, and its status,
// run in dir with either stream sent where the test says: a file to write
// (such as /dev/full) or, for "", closed.
struct Streams {
  std::string out;
  std::string err;
  int status = -1;
};

Streams RunWithStreams(const ScratchDir& dir, const std::vector<std::string>& args,
                       const std::string& outTo, const std::string& errTo) {
  const ScratchDir capture;
  const std::string outFile = (capture.path() / "out").string();
  const std::string errFile = (capture.path() / "err").string();
  const pid_t pid = fork();
  if (pid == 0) {
    const auto aim = [](int fd, const std::string& to, const std::string& own) {
      if (to == "") {
        ::close(fd);
        return;
      }
      const int file = ::open(to == "capture" ? own.c_str() : to.c_str(),
                              O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(file, fd);
      ::close(file);
    };
    if (::chdir(dir.path().c_str()) != 0) _exit(126);
    aim(STDOUT_FILENO, outTo, outFile);
    aim(STDERR_FILENO, errTo, errFile);
    std::vector<std::string> store = {TAVLIK_BINARY};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(store.size() + 1);
    for (std::string& a : store) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Streams streams;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "the transfer did not end";
      return streams;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  streams.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const auto read = [](const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  };
  streams.out = read(outFile);
  streams.err = read(errFile);
  return streams;
}

TEST(Contacts, OutputThatCannotBeWrittenIsToldOnTheOtherStream) {
  ScratchDir dir;
  dir.Write("tavlik.lst", ListFileBytes({{"Ada Lovelace", "", "555-0001", 1}}));
  dir.Write("in.vcf", kPhoneCards);
  struct Case {
    std::vector<std::string> args;
    std::string outTo, errTo;
    std::string told;    // on the stream that works
    bool onOut = false;  // told on standard output
  };
  const std::vector<Case> cases = {
      {{"--export", "csv"},
       "/dev/full",
       "capture",
       "cannot write to standard output: No space"},
      {{"--export", "vcf"}, "", "capture", "cannot write to standard output: Bad file"},
      {{"--export-log", "csv"}, "capture", "/dev/full", "there is no call log", true},
      {{"--import", "missing.vcf"}, "capture", "", "cannot read missing.vcf", true},
      // The import itself is done; only its summary could not be written.
      {{"--import", "in.vcf", "other"},
       "/dev/full",
       "capture",
       "cannot write to standard output (No space left on device): added 4 entries to "
       "other.lst"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const Streams streams = RunWithStreams(dir, c.args, c.outTo, c.errTo);
    EXPECT_EQ(streams.status, 1);
    const std::string& told = c.onOut ? streams.out : streams.err;
    EXPECT_NE(told.find("tavlik: " + c.told), std::string::npos) << told;
  }
  EXPECT_EQ(CrlfLines(dir.Read("other.lst")).size(), 12u);
  // With both streams working, an export ends well and says nothing else.
  const Streams fine = RunWithStreams(dir, {"--export", "csv"}, "capture", "capture");
  EXPECT_EQ(fine.status, 0);
  EXPECT_EQ(fine.out, "Name,Note,Number,Calls\r\nAda Lovelace,,555-0001,1\r\n");
  EXPECT_EQ(fine.err, "");
}

// Cells a spreadsheet would take as formulas leave with an apostrophe in
// front; the import of the export takes it off, so the list comes back
// byte for byte.
TEST(Contacts, CsvExportsAreSafeInASpreadsheetAndReadBackWhole) {
  ScratchDir dir;
  const std::string list = ListFileBytes({
      {"=1+1", "@SUM(1+1)", "555-0001", 2},
      {"+cmd|' /C calc'!A0", "-2+3", "-555", 0},
      {"'=quoted already", "plain note", "555-0003", 1},
  });
  dir.Write("tavlik.lst", list);
  const Streams out = RunWithStreams(dir, {"--export", "csv"}, "capture", "capture");
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.out,
            "Name,Note,Number,Calls\r\n"
            "'=1+1,'@SUM(1+1),555-0001,2\r\n"
            "'+cmd|' /C calc'!A0,'-2+3,'-555,0\r\n"
            "''=quoted already,plain note,555-0003,1\r\n");
  dir.Write("out.csv", out.out);
  const Streams back =
      RunWithStreams(dir, {"--import", "out.csv", "back"}, "capture", "capture");
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(dir.Read("back.lst"), list);

  // The log export guards its cells the same way: the name and the notes.
  char record[128];
  std::snprintf(record, sizeof record, " %-36.36s     %-12s   %-11s   %s",
                "=HYPERLINK(\"http://x\")", "Jan  5, 2OO1", " 9:O5:O7 pm", "OO:1O:O5");
  dir.Write("tavlik.log", Crlf({record, "   @notes that look like a formula"}));
  const Streams log = RunWithStreams(dir, {"--export-log", "csv"}, "capture", "capture");
  EXPECT_EQ(log.status, 0) << log.err;
  EXPECT_NE(log.out.find("\r\n\"'=HYPERLINK(\"\"http://x\"\")\",2001-01-05,21:05:07,605,"
                         "'@notes that look like a formula\r\n"),
            std::string::npos)
      << log.out;
}

}  // namespace
}  // namespace tavlik::testing
