// The file lister behind the load screen's pick list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "scripted_console.h"
#include "test_files.h"
#include "textwin/kit.h"

namespace tavlik::textwin {
namespace {

using tavlik::testing::ScriptedConsole;

namespace fs = std::filesystem;

class FilePickerTest : public ::testing::Test {
 protected:
  // A folder of this test's own (made by mkdtemp: two test processes may
  // have the same addresses, under the sanitizers above all).
  FilePickerTest() : kit(console), before(fs::current_path()) {
    fs::current_path(dir.path());
  }
  ~FilePickerTest() override { fs::current_path(before); }
  static void Touch(const fs::path& name) { std::ofstream(name) << "x"; }

  ScriptedConsole console;
  Kit kit;
  tavlik::testing::ScratchDir dir;
  fs::path before;
};

TEST_F(FilePickerTest, ListsOrdinaryMatchingFilesInCapitalsSorted) {
  for (const char* name : {"phones.lst", "A.LST", "work.Lst", "notes.txt", "x.lst.bak",
                           "lst", ".lst", "._phones.lst"}) {
    Touch(name);
  }
  // Its name matches "*.lst", but the expected list leaves it out, as it does the dangling link
  // below.
  fs::create_directory("dir.lst");
  fs::create_symlink("phones.lst", "link.lst");  // a link to a file is a file
  fs::create_symlink("nowhere", "broken.lst");
  EXPECT_EQ(kit.FilePicker("*.lst"),
            (std::vector<std::string>{"A.LST", "LINK.LST", "PHONES.LST",
                                      "WORK.LST"}));  // no hidden
  // "?" takes exactly one character, so of the .lst names only A.LST fits.
  EXPECT_EQ(kit.FilePicker("?.LST"), (std::vector<std::string>{"A.LST"}));
  EXPECT_EQ(kit.FilePicker("*o*s.*"),
            (std::vector<std::string>{"NOTES.TXT", "PHONES.LST"}));
  EXPECT_EQ(kit.FilePicker("*.cnf"), (std::vector<std::string>{}));
}

TEST_F(FilePickerTest, NamesDifferingOnlyInCaseShowOnce) {
  Touch("home.lst");
  // Where the file system ignores case this reopens home.lst; one entry is expected either way.
  Touch("HOME.LST");
  EXPECT_EQ(kit.FilePicker("*.lst"), (std::vector<std::string>{"HOME.LST"}));
}

}  // namespace
}  // namespace tavlik::textwin
