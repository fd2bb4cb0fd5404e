// The file lister behind the load screen's pick list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "scripted_console.h"
#include "textwin/kit.h"

namespace tavlik::textwin {
namespace {

using tavlik::testing::ScriptedConsole;

namespace fs = std::filesystem;

// Runs the file lister against real files in a scratch directory. The fixture makes that directory
// the process's current one, because the patterns passed to the lister name no directory, and each
// test fills it before asking for a list.
class FilePickerTest : public ::testing::Test {
 protected:
  FilePickerTest() : kit(console) {
    dir = fs::temp_directory_path() /
          ("textwin_files_" +
           std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
           std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    fs::create_directories(dir);
    before = fs::current_path();
    fs::current_path(dir);
  }
  ~FilePickerTest() override {
    // Step out before deleting: some systems refuse to remove the current directory, and later
    // relative paths need one that exists.
    fs::current_path(before);
    fs::remove_all(dir);
  }
  static void Touch(const fs::path& name) { std::ofstream(name) << "x"; }

  ScriptedConsole console;
  Kit kit;
  fs::path dir, before;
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
