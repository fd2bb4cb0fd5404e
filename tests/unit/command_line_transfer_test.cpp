// The contacts transfers on the command line: --import, --export,
// --export-log and --plus, with the list words as for the full screen.
#include <gtest/gtest.h>

#include "shell/command_line.h"

namespace tavlik {
namespace {

TEST(ParseCommandLine, TakesTheTransfersAndTheirList) {
  const struct {
    std::vector<std::string> args;
    Transfer transfer;
    std::string file, list, plus;
  } cases[] = {
      {{"--import", "phone.vcf", "my", "list"},
       Transfer::Import,
       "phone.vcf",
       "MY LIST",
       "00"},
      {{"--import=-", "--plus=011"}, Transfer::Import, "-", "tavlik", "011"},
      {{"--plus", "1", "--import", "a.csv"}, Transfer::Import, "a.csv", "tavlik", "1"},
      {{"--export", "vcf", "mylist.lst"}, Transfer::ExportVcf, "", "MYLIST", "00"},
      {{"--export=csv"}, Transfer::ExportCsv, "", "tavlik", "00"},
      {{"--export-log", "csv", "office"}, Transfer::ExportLogCsv, "", "OFFICE", "00"},
      {{"office"}, Transfer::None, "", "OFFICE", "00"},
  };
  for (const auto& c : cases) {
    const CommandLineResult result = ParseCommandLine(c.args);
    ASSERT_TRUE(result.options) << result.error;
    EXPECT_EQ(result.options->transfer, c.transfer);
    EXPECT_EQ(result.options->importFile, c.file);
    EXPECT_EQ(result.options->listName, c.list);
    EXPECT_EQ(result.options->plusPrefix, c.plus);
  }
}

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
      {{"--plus=00", "--export", "csv"}, "--plus goes with --import"},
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
