// The contacts transfers on the command line: --import, --export,
// --export-log and their options, with the list words as for the full screen.
#include <gtest/gtest.h>

#include "contacts/contact_formats.h"
#include "program/command_line.h"

namespace tavlik {
namespace {

// Each case lists the whole expected outcome, so a field that an option sets by mistake shows up
// too. The list words may come before or after the options, and "my", "list" become one name.
// Without --plus the prefix is 00.
TEST(ParseCommandLine, TakesTheTransfersAndTheirList) {
  const struct {
    std::vector<std::string> args;
    Transfer transfer;
    std::string file, list, plus;
    bool keepMacros = false, withFax = false;
  } cases[] = {
      {{"--import", "phone.vcf", "my", "list"},
       Transfer::Import,
       "phone.vcf",
       "MY LIST",
       "00"},
      {{"--import=-", "--plus=011"}, Transfer::Import, "-", "tavlik", "011"},
      {{"--plus", "1", "--import", "a.csv"}, Transfer::Import, "a.csv", "tavlik", "1"},
      {{"--export", "vcf", "mylist.lst"}, Transfer::Export, "", "MYLIST", "00"},
      {{"--export=csv"}, Transfer::Export, "", "tavlik", "00"},
      {{"--export-log", "csv", "office"}, Transfer::ExportLogCsv, "", "OFFICE", "00"},
      {{"office"}, Transfer::None, "", "OFFICE", "00"},
      // The dialer's number fields take "+" as the import does.
      {{"--plus=011", "office"}, Transfer::None, "", "OFFICE", "011"},
      {{"--import", "a.vcf", "--keep-macros", "--with-fax"},
       Transfer::Import,
       "a.vcf",
       "tavlik",
       "00",
       true,
       true},
  };
  for (const auto& c : cases) {
    const CommandLineResult result = ParseCommandLine(c.args);
    ASSERT_TRUE(result.options) << result.error;
    EXPECT_EQ(result.options->transfer, c.transfer);
    EXPECT_EQ(result.options->importFile, c.file);
    EXPECT_EQ(result.options->listName, c.list);
    EXPECT_EQ(result.options->plusPrefix, c.plus);
    EXPECT_EQ(result.options->keepMacros, c.keepMacros);
    EXPECT_EQ(result.options->withFax, c.withFax);
    // Only a list export points to a format; the log export has its own Transfer value and leaves
    // the pointer null.
    EXPECT_EQ(result.options->exportFormat != nullptr, c.transfer == Transfer::Export);
  }
}

// Each row of the formats' table with an export word writes lists.
TEST(ParseCommandLine, ExportTakesTheWordOfEachFormatThatWritesLists) {
  // The rows are taken by reference because their addresses are compared below; a copy would not
  // equal what the parser returns.
  for (const contacts::ContactFormat& row : contacts::ContactFormats()) {
    // A format without an export word cannot be asked for on the command line, so it is passed
    // over. One with a word must have a writer.
    if (row.exportWord.empty()) continue;
    EXPECT_TRUE(row.write != nullptr) << row.name;
    const std::string word(row.exportWord);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--export", word}, {"--export=" + word, "office"}}) {
      const CommandLineResult result = ParseCommandLine(args);
      ASSERT_TRUE(result.options) << result.error;
      EXPECT_EQ(result.options->transfer, Transfer::Export);
      // The parser must hand out the table's own row, not merely one with the same word.
      EXPECT_EQ(result.options->exportFormat, &row) << word;
    }
  }
}

// Only a telling part of each message is compared. A transfer needs its file or format, two
// transfers do not go together, and --keep-macros and --with-fax are refused without an import,
// even beside an export. --plus takes digits alone, so "+44" fails, and the list name of a
// transfer may hold no slash either.
TEST(ParseCommandLine, RefusesTransfersItCannotRun) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--import"}, "--import needs a file"},
      {{"--export", "xml"}, "--export needs vcf or csv"},
      {{"--export"}, "--export needs vcf or csv"},
      {{"--export-log", "vcf"}, "--export-log needs csv"},
      {{"--import", "a.vcf", "--export", "csv"}, "one at a time"},
      {{"--import", "a.vcf", "--plus=+44"}, "--plus needs the digits"},
      {{"--keep-macros", "--export", "csv"}, "--keep-macros goes with --import"},
      {{"--with-fax", "office"}, "--with-fax goes with --import"},
      {{"--import", "a.vcf", "../other"}, "cannot hold \"/\""},
  };
  for (const auto& c : cases) {
    const CommandLineResult result = ParseCommandLine(c.args);
    EXPECT_FALSE(result.options);
    EXPECT_NE(result.error.find(c.message), std::string::npos) << result.error;
  }
}

}  // namespace
}  // namespace tavlik
