// Reading the list at a restart and the saves of the add and edit screens,
// in a scratch directory of their own.
#include "shell/list_store.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "scripted_console.h"
#include "shell/app.h"

namespace tavlik {
namespace {

// Gives each test a fresh scratch directory as its current directory, because the list is read and
// saved under the relative name tavlik.lst. The tests then compare app_ with the bytes in that
// file.
class ListStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/tavlik-store-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // Leave before deleting: in a removed directory the process has no current path, and the next
    // SetUp could not remember one.
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }

  static void Write(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the next call looks at it.
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static std::string Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Gives the file's bytes, not entries. Each entry takes 164: a name line of 40 and two lines of
  // 62, which the cuts in the tests below rely on.
  static std::string Entries(int n) {
    std::vector<PhoneEntry> entries;
    for (int i = 1; i <= n; ++i) {
      entries.push_back(MakeEntry("Name " + std::to_string(i), "note", "555", 0));
    }
    return FormatListFile(entries);
  }

  // The order matters: kit_ is built on console_, and app_ on kit_ and clock_, so each must be
  // constructed before its user.
  testing::ScriptedConsole console_;
  textwin::Kit kit_{console_};
  Clock clock_;
  App app_{kit_, clock_, Options{}};

 private:
  std::filesystem::path dir_;
  std::filesystem::path previous_;
};

TEST_F(ListStoreTest, ReadingTheFileLeadsOnByHowItEnds) {
  const std::string two = Entries(2);
  struct Case {
    const char* what;
    std::string bytes;
    Step next;
    int count;
  };
  // The first 40 bytes are exactly one name line, so no entry is complete. Without its last 62
  // bytes the file lacks the second number line, so one entry remains. All cases share app_, so
  // each read has to replace the list that the case before it left there.
  const Case cases[] = {
      {"whole file", two, Step::EnterMainScreen, 2},
      {"empty file: the main screen installs the sample", "", Step::EnterMainScreen, 0},
      {"ends inside the first entry", two.substr(0, 40), Step::FilesProblemBox, 0},
      {"ends inside a later entry", two.substr(0, two.size() - 62),
       Step::MemoryProblemBox, 1},
      {"more than 300 entries", Entries(301), Step::EnterMainScreen, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("tavlik.lst", c.bytes);
    EXPECT_EQ(ReadListFile(app_), c.next);
    EXPECT_EQ(app_.list.count(), c.count);
  }
}

TEST_F(ListStoreTest, AMissingFileFailsToTheSampleListWhichIsNotWritten) {
  EXPECT_EQ(ReadListFile(app_), Step::UseSampleList);
  app_.list.tags = "\x10";
  EXPECT_EQ(UseSampleList(app_), Step::EnterMainScreen);
  EXPECT_EQ(app_.list.count(), 1);
  EXPECT_TRUE(app_.list.tags.empty());
  EXPECT_EQ(app_.trap, Step::FilesProblemBox);
  EXPECT_FALSE(std::filesystem::exists("tavlik.lst"));
}

TEST_F(ListStoreTest, AddingToTheSampleListWritesBothEntries) {
  // The sample now exists in memory but in no file, so the add has to write it along with the new
  // entry.
  UseSampleList(app_);
  app_.list.current = 1;
  EXPECT_EQ(AddEntry(app_, "Zoe", "a, \"quoted\" note", "555-0199"), Step::Restart);
  EXPECT_EQ(app_.trap, Step::FilesProblemBox);
  EXPECT_EQ(Read("tavlik.lst"),
            FormatListFile(
                {SampleEntry(), MakeEntry("Zoe", "a, \"quoted\" note", "555-0199")}));
  EXPECT_EQ(app_.list.current, 1);
}

TEST_F(ListStoreTest, StoringNeedsANameAndANumberAndKeepsTheCalls) {
  Write("tavlik.lst", Entries(2));
  ASSERT_EQ(ReadListFile(app_), Step::EnterMainScreen);
  // Entries are numbered from 1. The file still says 0 calls here, so the 9 expected in it at the
  // end comes from memory.
  app_.list.entry(2).calls = 9;
  app_.list.selected = 2;

  EXPECT_EQ(StoreEntry(app_, "Renamed", "note", ""), Step::Restart);
  EXPECT_EQ(Read("tavlik.lst"), Entries(2)) << "an emptied number changes nothing";

  EXPECT_EQ(StoreEntry(app_, "Renamed", "new note", "777"), Step::Restart);
  EXPECT_EQ(Read("tavlik.lst"),
            FormatListFile({MakeEntry("Name 1", "note", "555"),
                            MakeEntry("Renamed", "new note", "777", 9)}));
}

TEST_F(ListStoreTest, AfterASaveMemoryShowsWhatTheFileHolds) {
  Write("tavlik.lst", Entries(1));
  ASSERT_EQ(ReadListFile(app_), Step::EnterMainScreen);
  app_.list.entry(1).calls = 13;  // a call was counted
  WriteListFile(app_);
  // Setting calls did not touch the display line; the save has made it anew with the 13.
  EXPECT_EQ(app_.list.entry(1).displayLine, DisplayLine("note", " 13"));
  // A second reader of the list is told once that the first has it open.
  testing::ScriptedConsole console;
  textwin::Kit kit{console};
  App reread{kit, clock_, Options{}};
  // Queued in advance for the notice, which waits for a key. The empty queue checked below shows
  // that the notice took it.
  console.Type("x");
  ASSERT_EQ(ReadListFile(reread), Step::EnterMainScreen);
  EXPECT_EQ(kit.picture().RowText(25),
            " Another Tavlik has this list open too.  Press a key to continue." +
                std::string(15, ' '));
  EXPECT_TRUE(console.keys.empty());
  EXPECT_EQ(reread.list.entry(1).displayLine, app_.list.entry(1).displayLine);
  ASSERT_EQ(ReadListFile(reread), Step::EnterMainScreen);  // not told again
}

// Another program changes the file between the read and the save: the save
// applies only its own change to the list as the file now holds it, or
// writes nothing when that change no longer fits.
TEST_F(ListStoreTest, ASaveAppliesItsChangeToTheListAsTheFileNowHoldsIt) {
  const PhoneEntry a = MakeEntry("Ann", "", "1", 0);
  const PhoneEntry b = MakeEntry("Bob", "", "2", 4);
  const PhoneEntry c = MakeEntry("Cy", "", "3", 0);
  const PhoneEntry e = MakeEntry("Eve", "typed in an editor", "5", 0);
  const PhoneEntry d = MakeEntry("Dan", "", "4", 0);
  using Kind = ListChange::Kind;
  std::vector<PhoneEntry> full(300, e);
  struct Case {
    const char* what;
    std::vector<PhoneEntry> other;  // what the other program wrote
    ListChange change;
    bool saved;
    std::vector<PhoneEntry> file;  // the file afterwards
  };
  // Positions in a change count from 1 in the list as it was read, {a, b, c}, so 2 means Bob
  // wherever he now stands. In {e, a, b, c} he is third: Dan replaces him there and takes over his
  // 4 calls. A counted call turns 4 into 5. An edit is refused if Bob differs from what was read,
  // even just by 5 calls instead of 4.
  const Case cases[] = {
      {"nobody else wrote", {a, b, c}, {Kind::Add, 0, d}, true, {a, b, c, d}},
      {"an add after another add",
       {a, b, c, e},
       {Kind::Add, 0, d},
       true,
       {a, b, c, e, d}},
      {"an add to a list filled meanwhile", full, {Kind::Add, 0, d}, false, full},
      {"an edit of an entry still there",
       {e, a, b, c},
       {Kind::Replace, 2, d},
       true,
       {e, a, MakeEntry("Dan", "", "4", 4), c}},
      {"an edit of an entry changed meanwhile",
       {a, MakeEntry("Bob", "", "2", 5), c},
       {Kind::Replace, 2, d},
       false,
       {a, MakeEntry("Bob", "", "2", 5), c}},
      {"a delete of an entry still there", {b, c}, {Kind::Remove, 2, {}}, true, {c}},
      {"a delete of an entry gone", {a, c}, {Kind::Remove, 2, {}}, false, {a, c}},
      {"a call counted on an entry moved",
       {c, a, b},
       {Kind::CountCall, 2, {}},
       true,
       {c, a, MakeEntry("Bob", "", "2", 5)}},
      {"a call counted on an entry edited",
       {a, MakeEntry("Rob", "", "2", 4), c},
       {Kind::CountCall, 2, {}},
       false,
       {a, MakeEntry("Rob", "", "2", 4), c}},
      {"nothing to apply", {a, b, c, e}, {Kind::None, 0, {}}, true, {a, b, c, e}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Write("tavlik.lst", FormatListFile({a, b, c}));
    ASSERT_EQ(ReadListFile(app_), Step::EnterMainScreen);
    Write("tavlik.lst", FormatListFile(k.other));
    EXPECT_EQ(SaveListChange(app_, k.change), k.saved);
    EXPECT_EQ(Read("tavlik.lst"), FormatListFile(k.file));
    // This holds for refused saves too: memory takes over the other program's list even when the
    // change itself is dropped.
    EXPECT_EQ(FormatListFile(app_.list.entries), FormatListFile(k.file))
        << "memory holds the list as the file has it";
  }
}

TEST_F(ListStoreTest, ADamagedOrVanishedFileTakesNoChange) {
  const std::string two = Entries(2);
  Write("tavlik.lst", two);
  ASSERT_EQ(ReadListFile(app_), Step::EnterMainScreen);
  Write("tavlik.lst", two.substr(0, two.size() - 62));  // an editor half-way
  // The file lacks its last number line, so an entry added at its end would have its name line
  // read as that number.
  EXPECT_FALSE(SaveListChange(app_, {ListChange::Kind::Add, 0, MakeEntry("N", "", "1")}));
  EXPECT_EQ(Read("tavlik.lst"), two.substr(0, two.size() - 62));

  // A list that came into being since the sample list was shown: the
  // sample is not written into it.
  std::filesystem::remove("tavlik.lst");
  EXPECT_EQ(ReadListFile(app_), Step::UseSampleList);
  UseSampleList(app_);
  Write("tavlik.lst", Entries(1));
  EXPECT_EQ(AddEntry(app_, "Zoe", "", "9"), Step::Restart);
  // The format has no header and no total, so two formatted lists joined together are the same
  // bytes as the joined list formatted.
  EXPECT_EQ(Read("tavlik.lst"), Entries(1) + FormatListFile({MakeEntry("Zoe", "", "9")}));
}

}  // namespace
}  // namespace tavlik
