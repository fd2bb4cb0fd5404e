// How the program starts on a desktop: remembered options, the lists
// folder, and the data folder the link handler uses.
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <functional>

#include "list_screens_helpers.h"

namespace tavlik::testing {
namespace {

// Runs the program under env with its settings folders moved into a scratch folder, and checks
// which options and which lists folder a start settles on. Each test first lays out the files,
// then starts the program, and then either compares its exit status and whole output or drives its
// screen. The runs that are refused tell two kinds of failure apart: status 2 for an option that
// is unknown or cannot be used, status 1 for a file or folder that cannot be used. A child that
// did not exit normally counts as -1, so it matches neither.
int ExitStatusOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// The program run through env with variables set (and HOME and the XDG
// folders inside dir, so that nothing of the machine's own is read).
std::unique_ptr<TerminalSession> RunWithEnv(const ScratchDir& dir,
                                            const std::vector<std::string>& variables,
                                            const std::vector<std::string>& args,
                                            const std::filesystem::path& cwd = {}) {
  SessionOptions options;
  options.dir = cwd.empty() ? dir.path() : cwd;
  options.program = "/usr/bin/env";
  // env handles its -u options before the assignments, so a test can still set TAVLIK_DIR or
  // XDG_DATA_HOME through variables, while a value from the machine running the tests never gets
  // through.
  options.args = {"-u",
                  "TAVLIK_DIR",
                  "-u",
                  "XDG_DATA_HOME",
                  "HOME=" + dir.path().string(),
                  "XDG_CONFIG_HOME=" + (dir.path() / "config").string()};
  // These must stand before the program's path, because env takes its first operand without "=" as
  // the command and hands it everything after that. Of two assignments to one name the later wins,
  // so a test may also override HOME or XDG_CONFIG_HOME.
  options.args.insert(options.args.end(), variables.begin(), variables.end());
  options.args.push_back(TAVLIK_BINARY);
  options.args.insert(options.args.end(), args.begin(), args.end());
  return std::make_unique<TerminalSession>(options);
}

std::string Output(const TerminalSession& s) {
  std::string out = s.Output();
  // Expected texts can then use a plain \n, although a terminal normally puts a carriage return
  // before each newline.
  std::erase(out, '\r');
  return out;
}

TEST(RememberedOptions, ABadLineStopsTheStartWithItsLineNumber) {
  ScratchDir dir;
  std::filesystem::create_directories(dir.path() / "config/tavlik");
  dir.Write("config/tavlik/options", "# my modem\n--caller-id\n--colour red\n");
  auto s = RunWithEnv(dir, {}, {});
  EXPECT_EQ(ExitStatusOf(s->WaitExit()), 2);
  EXPECT_EQ(Output(*s), "tavlik: " + (dir.path() / "config/tavlik/options").string() +
                            " line 3: unknown option --colour (try --help)\n");
  // --help still answers.
  auto help = RunWithEnv(dir, {}, {"--help"});
  // The bad options file is still in place here, so it does not keep --help from succeeding.
  EXPECT_EQ(ExitStatusOf(help->WaitExit()), 0);
  EXPECT_TRUE(Output(*help).starts_with("Usage: tavlik")) << Output(*help);
}

// Anything but a regular file of at most 64 KiB is refused at once, naming
// it, by a start and by a transfer alike: a FIFO would hold every start up,
// a device behind a link feed it until its memory ran out.
TEST(RememberedOptions, OnlyARegularFileOfAtMost64KiBIsRead) {
  const struct {
    const char* what;
    // Returns void because ASSERT_EQ needs that in the function it is used in; a failed one leaves
    // only the lambda, and the case goes on.
    std::function<void(const std::filesystem::path&)> make;
    const char* said;  // after the file's path
  } cases[] = {
      {"a FIFO",
       [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       " is a FIFO, not a regular file"},
      {"a link to /dev/zero",
       [](const std::filesystem::path& p) {
         std::filesystem::create_symlink("/dev/zero", p);
       },
       " is a device, not a regular file"},
      {"a folder",
       [](const std::filesystem::path& p) { std::filesystem::create_directory(p); },
       " is a folder, not a regular file"},
      {"a file of 64 KiB and a byte",
       [](const std::filesystem::path& p) {
         // 65536 characters and a newline make 65537 bytes, one over the limit. The temporary
         // stream is closed at the end of the statement, so the file is complete before the
         // program starts.
         std::ofstream(p) << std::string(std::size_t{64} * 1024, '#') << "\n";
       },
       " is larger than 64 KiB, too long for an options file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    std::filesystem::create_directories(dir.path() / "config/tavlik");
    // Only the parent folders are made beforehand: mkfifo, create_symlink and create_directory
    // each need this name to be free.
    const std::filesystem::path options = dir.path() / "config/tavlik/options";
    c.make(options);
    dir.Write("tavlik.lst", ListFileBytes({{"Ada", "", "555-0101", 0}}));
    // No arguments is an ordinary start, --export csv a transfer. With a valid list in the folder,
    // the options file is the only thing left to refuse.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"--export", "csv"}}) {
      auto s = RunWithEnv(dir, {}, args);
      EXPECT_EQ(ExitStatusOf(s->WaitExit()), 1) << s->ScreenText();
      EXPECT_EQ(Output(*s), "tavlik: " + options.string() + c.said + "\n");
    }
  }
  // 64 KiB itself is still an options file.
  ScratchDir dir;
  std::filesystem::create_directories(dir.path() / "config/tavlik");
  // 65535 characters and the newline come to exactly 65536 bytes. The whole file is one comment
  // line, so it sets no option and the export prints the list as usual.
  dir.Write("config/tavlik/options", std::string(std::size_t{64} * 1024 - 1, '#') + "\n");
  dir.Write("tavlik.lst", ListFileBytes({{"Ada", "", "555-0101", 0}}));
  auto s = RunWithEnv(dir, {}, {"--export", "csv"});
  EXPECT_EQ(ExitStatusOf(s->WaitExit()), 0) << Output(*s);
  EXPECT_EQ(Output(*s), "Name,Note,Number,Calls\nAda,,555-0101,0\n");
}

// An option of the command line wins over a remembered one it cannot go
// with; a refusal of a remembered line names the file and the line.
TEST(RememberedOptions, TheCommandLineWinsForItsRun) {
  ScratchDir dir;
  std::filesystem::create_directories(dir.path() / "config/tavlik");
  const std::string file = (dir.path() / "config/tavlik/options").string();
  dir.Write("tavlik.lst", ListFileBytes({{"Ada", "", "555-0101", 0}}));
  dir.Write("config/tavlik/options", "# my voice modem\n--caller-id\n");
  // The remembered --caller-id cannot go with --sip, yet the output is the CSV alone: the
  // remembered option gives way without a message. The same pair is refused below, where both
  // stand in the file.
  auto sip = RunWithEnv(dir, {}, {"--sip", "--export", "csv"});
  EXPECT_EQ(ExitStatusOf(sip->WaitExit()), 0) << Output(*sip);
  EXPECT_EQ(Output(*sip), "Name,Note,Number,Calls\nAda,,555-0101,0\n");

  const struct {
    const char* options;
    int status;
    const char* said;  // after "tavlik: FILE "
  } refused[] = {
      {"--sip\n--caller-id\n", 2,
       "line 2: --caller-id watches a modem; on the SIP line (--sip) callers show "
       "anyway"},
      {"\n--com1 /dev/tty\n", 2,
       "line 2: --com1 /dev/tty is the terminal tavlik runs on, not a modem"},
      {"--dir /nonexistent/phone\n", 1,
       "line 1: cannot use the lists folder /nonexistent/phone: No such file or "
       "directory"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.options);
    dir.Write("config/tavlik/options", c.options);
    auto s = RunWithEnv(dir, {}, {});
    EXPECT_EQ(ExitStatusOf(s->WaitExit()), c.status) << s->ScreenText();
    EXPECT_EQ(Output(*s), "tavlik: " + file + " " + c.said + "\n");
  }
}

TEST(RememberedOptions, TheRememberedFolderOpensAndTheCommandLineWins) {
  ScratchDir dir;
  std::filesystem::create_directories(dir.path() / "config/tavlik");
  std::filesystem::create_directories(dir.path() / "phone");
  std::filesystem::create_directories(dir.path() / "other");
  // The ~ stands for HOME, which RunWithEnv sets to the scratch folder, so this names the phone
  // folder made above.
  dir.Write("config/tavlik/options", "--dir ~/phone\n");
  dir.Write("phone/tavlik.cnf", DefaultSettingsBytes());
  dir.Write("phone/tavlik.lst", ListFileBytes({{"Remembered", "", "1", 0}}));
  dir.Write("other/tavlik.cnf", DefaultSettingsBytes());
  dir.Write("other/tavlik.lst", ListFileBytes({{"A", "", "1", 0}, {"B", "", "2", 0}}));
  // A decoy in the start folder. It has one entry, as the remembered list does, so only the name
  // on row 12 tells which of the two was opened.
  dir.Write("tavlik.lst", ListFileBytes({{"Here", "", "1", 0}}));

  auto remembered = RunWithEnv(dir, {}, {});
  ASSERT_TRUE(MainListShows(*remembered, 1)) << remembered->ScreenText();
  EXPECT_EQ(NameOnRow(*remembered, 12), "Remembered");
  remembered->Type(keys::kEsc);
  EXPECT_EQ(ExitStatusOf(remembered->WaitExit()), 0);
  // TAVLIK_DIR goes before the file, --dir before both.
  auto variable = RunWithEnv(dir, {"TAVLIK_DIR=" + (dir.path() / "other").string()}, {});
  ASSERT_TRUE(MainListShows(*variable, 2)) << variable->ScreenText();
  // TAVLIK_DIR names a folder that does not exist, so this start can succeed only if --dir is
  // taken instead. The relative "phone" is found from the start folder.
  auto given = RunWithEnv(dir, {"TAVLIK_DIR=/nonexistent"}, {"--dir", "phone"});
  ASSERT_TRUE(MainListShows(*given, 1)) << given->ScreenText();
  EXPECT_EQ(NameOnRow(*given, 12), "Remembered");
}

TEST(ListsFolder, AnImportFromTheStartFolderGoesIntoTheListsFolder) {
  ScratchDir dir;
  std::filesystem::create_directories(dir.path() / "lists");
  dir.Write("phone.vcf",
            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ada\r\nTEL:555-1001\r\nEND:VCARD\r\n");
  // Both relative paths count from the start folder: phone.vcf lies there and not in lists, while
  // the imported list must be written to lists and leave no tavlik.lst beside the vCard.
  auto s = RunWithEnv(dir, {}, {"--dir", "lists", "--import", "phone.vcf"});
  EXPECT_EQ(ExitStatusOf(s->WaitExit()), 0) << Output(*s);
  EXPECT_TRUE(dir.Exists("lists/tavlik.lst")) << Output(*s);
  EXPECT_FALSE(dir.Exists("tavlik.lst"));

  auto missing = RunWithEnv(dir, {}, {"--dir", "absent"});
  EXPECT_EQ(ExitStatusOf(missing->WaitExit()), 1);
  EXPECT_EQ(Output(*missing),
            "tavlik: cannot use the lists folder absent: No such file or directory\n");
}

TEST(ListsFolder, TheDataFolderIsMadeOnFirstUse) {
  ScratchDir dir;
  const std::filesystem::path data = dir.path() / "share";
  // Started in / so that the scratch folder cannot be picked up as the current folder. Neither
  // share nor share/tavlik exists yet, so both levels have to be made.
  auto s = RunWithEnv(dir, {"XDG_DATA_HOME=" + data.string()},
                      {"--use-data-dir", "tel:555-0123"}, "/");
  // A first start: no settings yet, so the configure screen opens there.
  ASSERT_TRUE(s->WaitForText(" F1=Save      ESC=Abort ")) << s->ScreenText();
  struct stat made {};
  ASSERT_EQ(::stat((data / "tavlik").c_str(), &made), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions: full access for the
  // owner, none for anyone else.
  EXPECT_EQ(made.st_mode & 0777, 0700u);
  // Saving the settings leads on to the list, where the link from the command line is still on
  // offer after the configure screen.
  s->Type(keys::kF1);
  ASSERT_TRUE(s->WaitForRow(25, "Link: 5550123")) << s->ScreenText();
  EXPECT_TRUE(std::filesystem::exists(data / "tavlik/tavlik.cnf"));
}

}  // namespace
}  // namespace tavlik::testing
