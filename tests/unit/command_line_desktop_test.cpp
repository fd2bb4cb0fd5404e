// The command line's links, lists folder and remembered options.
#include <gtest/gtest.h>

#include "program/command_line.h"
#include "program/lists_folder.h"
#include "program/options_file.h"

namespace tavlik {
namespace {

// A word with a link scheme is not counted among the list words, so "mylist" alone makes the list
// name, wherever the link stands.
TEST(CommandLineLink, TakesTheLinkOutOfTheListWords) {
  const CommandLineResult parsed =
      ParseCommandLine({"--plus=011", "tel:+1-201-555-0123", "mylist"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  ASSERT_TRUE(parsed.options->link);
  // The "+" becomes the --plus digits and the hyphens go: 011 followed by 12015550123.
  EXPECT_EQ(parsed.options->link->dialNumber, "01112015550123");
  EXPECT_EQ(parsed.options->listName, "MYLIST");
  // callto:// holds slashes that a list name may not.
  const CommandLineResult callto = ParseCommandLine({"callto://+12015550123"});
  ASSERT_TRUE(callto.options) << callto.error;
  // The link leaves no list words behind, so the default name applies, and that one is not put
  // into capitals.
  EXPECT_EQ(callto.options->listName, "tavlik");
  // The SIP line calls the number in its international form, wherever
  // --sip stands.
  const CommandLineResult sip =
      ParseCommandLine({"--plus=011", "tel:+1-555-0201;ext=3", "--sip"});
  ASSERT_TRUE(sip.options) << sip.error;
  // On the SIP line the "+" stays and --plus is not used, while ";ext=3" becomes "~3" after the
  // number.
  EXPECT_EQ(sip.options->link->dialNumber, "+15550201~3");
  // A sip: link is the SIP line's to call, as a list entry would.
  const CommandLineResult address =
      ParseCommandLine({"sip:alice@example.org;transport=tcp", "--sip"});
  ASSERT_TRUE(address.options) << address.error;
  // The parameter after ";" is cut off, so only the address itself is called.
  EXPECT_EQ(address.options->link->dialNumber, "sip:alice@example.org");
}

// Each case must give no options and exactly this message. A sip: link without --sip is refused
// for the line it lacks. With --sip, before or after it, the link is judged by its own form, so
// "%22" and the sips: scheme fail there.
TEST(CommandLineLink, RefusesWhatCannotBeDialled) {
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"tel:1-800-FLOWERS"},
       "tavlik: cannot dial tel:1-800-FLOWERS: its number holds letters"},
      {{"sip:alice@example.org"},
       "tavlik: sip: links are dialled only on the SIP line (--sip): a SIP address "
       "names its own host (tel: and callto: links dial through the modem too)"},
      {{"--sip", "sips:alice@example.org"},
       "tavlik: cannot dial sips:alice@example.org: the SIP line calls sip:USER@HOST or "
       "sip:USER, of letters, digits, @ . - _, at most 60 characters (no sips:)"},
      {{"sip:alice%22@example.org", "--sip"},
       "tavlik: cannot dial sip:alice%22@example.org: the SIP line calls "
       "sip:USER@HOST or sip:USER, of letters, digits, @ . - _, at most 60 characters "
       "(no sips:)"},
      {{"tel:555;isub=9"},
       "tavlik: cannot dial tel:555;isub=9: an ISDN subaddress (;isub=) cannot be "
       "dialled"},
      {{"tel:1", "tel:2"}, "tavlik: one link at a time"},
      {{"--export", "csv", "tel:1"},
       "tavlik: a link goes without --import, --export and --export-log"},
      {{"--dir"}, "tavlik: --dir needs a folder, such as --dir ~/phone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const CommandLineResult parsed = ParseCommandLine(c.args);
    EXPECT_FALSE(parsed.options);
    EXPECT_EQ(parsed.error, c.error);
  }
}

// One line of the file holds one option. It is split at its first blank only, so "--dir ~/My
// Phone" gives two words and the folder keeps its blank. A leading "~/" of the value becomes the
// home folder, also after "=".
TEST(RememberedOptions, LinesBecomeWordsAndTheCommandLineWins) {
  const std::vector<RememberedLine> lines = RememberedLines(
      "# my modem\r\n"
      "--com1 /dev/ttyUSB0\r\n"
      "\n"
      "  --caller-id=AT#CID=1  \n"
      "--dir ~/My Phone\n"
      "--com2=~/pty",
      "/home/ada");
  ASSERT_EQ(lines.size(), 4u);
  // Comment and blank lines give no entry but are counted, so the numbers, which start at 1, agree
  // with what an editor shows.
  EXPECT_EQ(lines[0].number, 2);
  EXPECT_EQ(lines[0].args, (std::vector<std::string>{"--com1", "/dev/ttyUSB0"}));
  EXPECT_EQ(lines[1].number, 4);
  EXPECT_EQ(lines[1].args, (std::vector<std::string>{"--caller-id=AT#CID=1"}));
  EXPECT_EQ(lines[2].args, (std::vector<std::string>{"--dir", "/home/ada/My Phone"}));
  EXPECT_EQ(lines[3].args, (std::vector<std::string>{"--com2=/home/ada/pty"}));

  // The last argument is the name by which messages call the options file. Words of the command
  // line overrule the file's line for the same option, here --com1, and the rest of the file stays
  // in force, here --com2.
  const CommandLineResult parsed = ParseCommandLine(
      {"--com1", "/dev/ttyACM0", "--dir=/srv/lists", "work"}, lines, "opts");
  ASSERT_TRUE(parsed.options) << parsed.error;
  EXPECT_EQ(parsed.options->com1, "/dev/ttyACM0");
  EXPECT_EQ(parsed.options->com2, "/home/ada/pty");
  EXPECT_TRUE(parsed.options->callerId);
  EXPECT_EQ(parsed.options->callerIdCommand, "AT#CID=1");
  EXPECT_EQ(parsed.options->dir, "/srv/lists");
  // The file's folder is kept apart from dir, because the environment variable ranks between the
  // two when ChooseListsFolder decides.
  EXPECT_EQ(parsed.options->rememberedDir, "/home/ada/My Phone");
  EXPECT_EQ(parsed.options->listName, "WORK");
  // A remembered import option waits for an import; given on the command
  // line without one it is still refused.
  const std::vector<RememberedLine> withFax = RememberedLines("--with-fax\n", "");
  EXPECT_TRUE(ParseCommandLine({}, withFax, "opts").options);
  EXPECT_EQ(ParseCommandLine({"--with-fax"}, withFax, "opts").error,
            "tavlik: --with-fax goes with --import");
}

TEST(RememberedOptions, ABadLineIsNamedByItsNumber) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"--caller-id\n\n--colour red\n",
       "tavlik: F line 3: unknown option --colour (try --help)"},
      {"# list\nmylist\n", "tavlik: F line 2: mylist is no option of tavlik"},
      {"--com1\n",
       "tavlik: F line 1: --com1 needs a device name, such as --com1 /dev/ttyUSB0"},
      {"--\n", "tavlik: F line 1: -- is no option of tavlik"},
      {"--export csv\n",
       "tavlik: F line 1: --export is for one run, not for the options file"},
      {"--version\n",
       "tavlik: F line 1: --version is for one run, not for the options file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const CommandLineResult parsed =
        ParseCommandLine({}, RememberedLines(c.text, ""), "F");
    EXPECT_FALSE(parsed.options);
    EXPECT_EQ(parsed.error, c.error);
  }
}

// An option of the command line wins over a remembered one it cannot go
// with, for that run; two such lines of the file are refused by the later.
TEST(RememberedOptions, TheCommandLineWinsOverARememberedClash) {
  const struct {
    const char* file;
    std::vector<std::string> args;
    bool sip;
    bool callerId;
    const char* error;
  } cases[] = {
      {"--caller-id=AT#CID=1\n", {"--sip"}, true, false, ""},
      {"--sip\n", {"--caller-id"}, false, true, ""},
      {"--sip\n# watch\n--caller-id\n", {"--sip"}, true, false, ""},
      {"--sip\n# watch\n--caller-id\n", {"--caller-id"}, false, true, ""},
      {"--sip\n# watch\n--caller-id\n",
       {},
       false,
       false,
       "tavlik: F line 3: --caller-id watches a modem; on the SIP line (--sip) callers "
       "show anyway"},
      {"--caller-id\n",
       {"--caller-id", "--sip"},
       false,
       false,
       "tavlik: --caller-id watches a modem; on the SIP line (--sip) callers show "
       "anyway"},
      // A line left out still has to be an option of the file.
      {"--caller-id\n--colour red\n",
       {"--sip"},
       false,
       false,
       "tavlik: F line 2: unknown option --colour (try --help)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const CommandLineResult parsed =
        ParseCommandLine(c.args, RememberedLines(c.file, ""), "F");
    // The error is compared before the refused cases leave the loop, so the cases that parse are
    // held to an empty error too.
    EXPECT_EQ(parsed.error, c.error);
    if (*c.error != '\0') continue;
    ASSERT_TRUE(parsed.options);
    EXPECT_EQ(parsed.options->line->option, c.sip ? "--sip" : "");
    EXPECT_EQ(parsed.options->callerId, c.callerId);
    // What the left-out line set goes with it.
    if (c.sip) {
      // A remembered --caller-id=AT#CID=1 that gives way to --sip must take its command along.
      // Otherwise callerId would be off while AT#CID=1 stayed behind in place of the default.
      EXPECT_EQ(parsed.options->callerIdCommand, Options{}.callerIdCommand);
    }
  }
}

TEST(RememberedOptions, EachRememberedOptionKnowsItsLine) {
  const CommandLineResult parsed = ParseCommandLine(
      {"--com2", "/dev/ttyACM0"},
      RememberedLines("--com1 /dev/ttyUSB0\n\n--com2=/dev/ttyS3\n--caller-id\n", ""),
      "F");
  ASSERT_TRUE(parsed.options) << parsed.error;
  EXPECT_EQ(parsed.options->givenIn,
            (std::map<std::string, std::string, std::less<>>{
                {"--com1", "F line 1"}, {"--caller-id", "F line 4"}}));
}

// The first argument counts only when it is an absolute path; null or a relative one falls back to
// .config under the home folder. With neither to build on, the path is empty.
TEST(RememberedOptions, TheFileLivesInTheConfigFolder) {
  EXPECT_EQ(OptionsFilePath("/x/cfg", "/home/ada"), "/x/cfg/tavlik/options");
  EXPECT_EQ(OptionsFilePath(nullptr, "/home/ada"), "/home/ada/.config/tavlik/options");
  EXPECT_EQ(OptionsFilePath("relative", "/home/ada"), "/home/ada/.config/tavlik/options");
  EXPECT_EQ(OptionsFilePath("", nullptr), "");
}

// The options are filled in step by step and not reset, each step adding a source that outranks
// those before it, so the order of these lines matters.
TEST(ListsFolder, CommandLineThenVariableThenRememberedThenDefault) {
  Options options;
  const auto choose = [&](const char* tavlikDir) {
    return ChooseListsFolder(options, tavlikDir, "/data", "/home/ada");
  };
  EXPECT_EQ(choose(nullptr).path, "");  // the current folder
  options.useDataDir = true;
  EXPECT_EQ(choose(nullptr).path, "/data/tavlik");
  // The default data folder is marked to be made. A remembered folder is not.
  EXPECT_TRUE(choose(nullptr).make);
  // A relative data folder is passed over for .local/share under the home folder.
  EXPECT_EQ(ChooseListsFolder(options, nullptr, "rel", "/home/ada").path,
            "/home/ada/.local/share/tavlik");
  options.rememberedDir = "/remembered";
  EXPECT_EQ(choose(nullptr).path, "/remembered");
  EXPECT_FALSE(choose(nullptr).make);
  EXPECT_EQ(choose("/env").path, "/env");
  // An empty variable counts as unset and does not select the current folder.
  EXPECT_EQ(choose("").path, "/remembered");
  options.dir = "given";
  EXPECT_EQ(choose("/env").path, "given");
}

// Relative names are joined to the given folder, for the import file and for the devices alike, so
// they keep their meaning if the program later works in another folder.
TEST(ListsFolder, RelativeFilesStillNameWhatTheUserMeant) {
  Options options;
  options.importFile = "contacts.vcf";
  options.com1 = "modem";
  AnchorRelativePaths(options, "/home/ada");
  EXPECT_EQ(options.importFile, "/home/ada/contacts.vcf");
  EXPECT_EQ(options.com1, "/home/ada/modem");
  // An absolute path, here the default device, is left as it is.
  EXPECT_EQ(options.com2, "/dev/ttyS1");
  options.importFile = "-";
  AnchorRelativePaths(options, "/home/ada");
  // "-" is no relative path; anchoring it would turn it into a file named "-" in that folder.
  EXPECT_EQ(options.importFile, "-");
}

}  // namespace
}  // namespace tavlik
