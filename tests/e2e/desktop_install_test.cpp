// What `cmake --install` and `cpack -G DEB` give a desktop: the entry that
// takes tel: links (through xdg-open and gio open, with a stand-in terminal
// that records what it was asked to run), the shell completion, and a
// package that installs into a clean folder tree.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "terminal_session.h"

namespace tavlik::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kBuild = fs::path(TAVLIK_BINARY).parent_path();

struct Ran {
  int status = -1;
  std::string output;  // standard output and error
};

Ran Shell(const std::string& command) {
  Ran ran;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return ran;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    ran.output.append(buffer, n);
  const int status = ::pclose(pipe);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

std::vector<std::string> Lines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The program installed under dir/usr, a desktop of its own around it
// (HOME, the XDG folders, PATH with the installed program and a stand-in
// terminal), all set in this test's own environment for what it starts.
struct Desktop {
  Desktop() {
    const Ran installed =
        Shell("cmake --install " + Quoted(kBuild) + " --prefix " + Quoted(usr()));
    EXPECT_EQ(installed.status, 0) << installed.output;
    fs::create_directories(dir.path() / "bin");
    fs::create_directories(dir.path() / "home");
    // The terminal records its folder and arguments, one a line.
    dir.Write("bin/x-terminal-emulator",
              "#!/bin/sh\nprintf '%s\\n' \"$(pwd)\" \"$@\" > \"$TERMINAL_RECORD\"\n");
    fs::permissions(dir.path() / "bin/x-terminal-emulator", fs::perms::owner_all);
    // Every terminal gio looks for, so that none of the machine's is started.
    for (const char* name :
         {"gnome-terminal", "mate-terminal", "xfce4-terminal", "tilix", "konsole",
          "nxterm", "color-xterm", "rxvt", "dtterm", "xterm"}) {
      fs::create_symlink("x-terminal-emulator", dir.path() / "bin" / name);
    }
    setenv("HOME", (dir.path() / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
    setenv("XDG_DATA_DIRS", (usr() / "share").c_str(), 1);
    setenv("TERMINAL_RECORD", record().c_str(), 1);
    const std::string path =
        std::string(getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
    setenv("PATH",
           ((dir.path() / "bin").string() + ":" + (usr() / "bin").string() + ":" + path)
               .c_str(),
           1);
    // xdg-open's generic way, whatever desktop the machine runs.
    for (const char* name :
         {"TAVLIK_DIR", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
          "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "XDG_SESSION_DESKTOP",
          "BROWSER"}) {
      unsetenv(name);
    }
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
  }
  fs::path usr() const { return dir.path() / "usr"; }
  fs::path record() const { return dir.path() / "terminal.args"; }

  ScratchDir dir;
};

TEST(Desktop, InstallsTheEntryAndTheCompletion) {
  Desktop d;
  for (const char* file :
       {"bin/tavlik", "share/man/man1/tavlik.1.gz", "share/applications/tavlik.desktop",
        "share/bash-completion/completions/tavlik",
        "share/zsh/vendor-completions/_tavlik", "share/doc/tavlik/copyright",
        "share/doc/tavlik/changelog.gz"}) {
    EXPECT_TRUE(fs::is_regular_file(d.usr() / file)) << file;
  }
  const Ran valid = Shell("desktop-file-validate " +
                          Quoted(d.usr() / "share/applications/tavlik.desktop"));
  EXPECT_EQ(valid.status, 0);
  EXPECT_EQ(valid.output, "");
  const Ran zsh =
      Shell("zsh -n " + Quoted(d.usr() / "share/zsh/vendor-completions/_tavlik"));
  EXPECT_EQ(zsh.status, 0) << zsh.output;
}

TEST(Desktop, XdgOpenHandsALinkToTheDialerInATerminal) {
  Desktop d;
  for (const char* scheme : {"tel", "callto", "sip"}) {
    const std::string type = std::string("x-scheme-handler/") + scheme;
    ASSERT_EQ(Shell("xdg-mime default tavlik.desktop " + type).status, 0);
    EXPECT_EQ(Shell("xdg-mime query default " + type).output, "tavlik.desktop\n") << type;
  }
  // xdg-open asks for the handler only on a display.
  const Ran opened = Shell("cd / && DISPLAY=:99 xdg-open 'tel:+1-201-555-0123;ext=7'");
  ASSERT_EQ(opened.status, 0) << opened.output;
  const std::vector<std::string> recorded = Lines(d.record());
  ASSERT_EQ(recorded.size(), 5u);
  EXPECT_EQ(recorded[0], "/");
  EXPECT_EQ(recorded[1], "-e");
  EXPECT_EQ(recorded[2], (d.usr() / "bin/tavlik").string());
  EXPECT_EQ(recorded[3], "--use-data-dir");
  EXPECT_EQ(recorded[4], "tel:+1-201-555-0123;ext=7");

  // What the terminal would run, in "/": the data folder is made, and after
  // the first settings the link waits on the list.
  SessionOptions options;
  options.dir = recorded[0];
  options.program = recorded[2];
  options.args = {recorded[3], recorded[4]};
  TerminalSession s(options);
  ASSERT_TRUE(s.WaitForText(" F1=Save      ESC=Abort ")) << s.ScreenText();
  s.Type(keys::kF1);
  ASSERT_TRUE(s.WaitForRow(25, "Link: 0012015550123~7   ENTER=dial it"))
      << s.ScreenText();
  EXPECT_TRUE(fs::is_regular_file(d.dir.path() / "data/tavlik/tavlik.cnf"));
}

TEST(Desktop, GioOpenFindsTheEntryAndItsTerminal) {
  Desktop d;
  ASSERT_EQ(Shell("xdg-mime default tavlik.desktop x-scheme-handler/tel").status, 0);
  const Ran opened = Shell("cd / && gio open 'tel:+49%2030%20123456'");
  ASSERT_EQ(opened.status, 0) << opened.output;
  const std::vector<std::string> recorded = Lines(d.record());
  ASSERT_GE(recorded.size(), 4u);
  EXPECT_EQ(recorded[0], "/");
  const std::vector<std::string> command(recorded.end() - 3, recorded.end());
  EXPECT_EQ(command, (std::vector<std::string>{"tavlik", "--use-data-dir",
                                               "tel:+49%2030%20123456"}));
}

TEST(Desktop, BashCompletesOptionsFormatsFilesAndLists) {
  Desktop d;
  fs::create_directories(d.dir.path() / "lists");
  d.dir.Write("lists/Work.LST", "");
  d.dir.Write("lists/home.lst", "");
  d.dir.Write("lists/notes.txt", "");
  d.dir.Write("phone.vcf", "");
  const struct {
    std::string words;  // the line so far; the last word is completed
    std::string replies;
  } cases[] = {
      {"tavlik --dir lists ''", "Work home "}, {"tavlik --dir lists W", "Work "},
      {"tavlik --dir lists h", "home "},       {"tavlik --exp", "--export --export-log "},
      {"tavlik --export ''", "vcf csv "},      {"tavlik --export = c", "csv "},
      {"tavlik --import ph", "phone.vcf "},    {"tavlik --dir li", "lists "},
  };
  const fs::path script = d.usr() / "share/bash-completion/completions/tavlik";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    const Ran ran = Shell(
        "cd " + Quoted(d.dir.path()) + " && bash -c '. \"$0\"; COMP_WORDS=(" +
        "$@); COMP_CWORD=$(($# - 1)); _tavlik; printf \"%s \" \"${COMPREPLY[@]}\"' " +
        Quoted(script) + " " + c.words);
    EXPECT_EQ(ran.output, c.replies);
  }
  // The lists folder of TAVLIK_DIR.
  const Ran fromVariable =
      Shell("TAVLIK_DIR=" + Quoted(d.dir.path() / "lists") +
            " bash -c '. \"$0\"; COMP_WORDS=(tavlik w); COMP_CWORD=1;"
            " _tavlik; printf \"%s \" \"${COMPREPLY[@]}\"' " +
            Quoted(script));
  EXPECT_EQ(fromVariable.output, "Work ");
}

// The package cpack makes from this build, in dir.
fs::path BuildPackage(const ScratchDir& dir) {
  const Ran packed =
      Shell("cpack -G DEB --config " + Quoted(kBuild / "CPackConfig.cmake") + " -B " +
            Quoted(dir.path()));
  EXPECT_EQ(packed.status, 0) << packed.output;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    if (entry.path().extension() == ".deb") return entry.path();
  }
  ADD_FAILURE() << "no package made: " << packed.output;
  return {};
}

// Debian's own checker finds no error in it; it names the SIP line's
// baresip, and its manual page is compressed as Debian's tools do it.
TEST(Desktop, TheDebianPackageMeetsDebiansNorms) {
  ScratchDir dir;
  const fs::path deb = BuildPackage(dir);
  ASSERT_FALSE(deb.empty());
  const Ran lintian = Shell("lintian --tag-display-limit 0 " + Quoted(deb));
  EXPECT_EQ(lintian.output.find("\nE: "), std::string::npos) << lintian.output;
  EXPECT_FALSE(lintian.output.starts_with("E: ")) << lintian.output;
  EXPECT_NE(Shell("dpkg-deb -f " + Quoted(deb) + " Suggests").output.find("baresip-core"),
            std::string::npos);

  const fs::path extracted = dir.path() / "x";
  ASSERT_EQ(Shell("dpkg -x " + Quoted(deb) + " " + Quoted(extracted)).status, 0);
  // gzip -9n: no name and no time in the header, the best compression.
  std::ifstream man(extracted / "usr/share/man/man1/tavlik.1.gz", std::ios::binary);
  std::string header(10, '\0');
  ASSERT_TRUE(man.read(header.data(), 10));
  EXPECT_EQ(header.substr(0, 3), "\x1f\x8b\x08");
  EXPECT_EQ(header.substr(3, 5), std::string(5, '\0'))
      << "a name or a time in the header";
  EXPECT_EQ(header[8], '\x02');
  const std::vector<std::string> copyright =
      Lines(extracted / "usr/share/doc/tavlik/copyright");
  ASSERT_FALSE(copyright.empty());
  EXPECT_EQ(copyright[0],
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");
}

TEST(Desktop, TheDebianPackageInstallsIntoACleanTree) {
  ScratchDir dir;
  const fs::path deb = BuildPackage(dir);
  ASSERT_TRUE(deb.filename().string().starts_with("tavlik_"));
  // The built program's own answer is what the installed one must give.
  const std::string version = Shell(Quoted(TAVLIK_BINARY) + " --version").output;
  ASSERT_TRUE(version.starts_with("tavlik ")) << version;

  const Ran depends = Shell("dpkg-deb -f " + Quoted(deb) + " Depends");
  EXPECT_NE(depends.output.find("libc6"), std::string::npos) << depends.output;
  const Ran contents = Shell("dpkg-deb -c " + Quoted(deb));
  for (const char* file : {"./usr/bin/tavlik", "./usr/share/man/man1/tavlik.1.gz",
                           "./usr/share/applications/tavlik.desktop",
                           "./usr/share/bash-completion/completions/tavlik",
                           "./usr/share/zsh/vendor-completions/_tavlik"}) {
    EXPECT_NE(contents.output.find(std::string(file) + "\n"), std::string::npos) << file;
  }

  const fs::path extracted = dir.path() / "x";
  ASSERT_EQ(Shell("dpkg -x " + Quoted(deb) + " " + Quoted(extracted)).status, 0);
  EXPECT_EQ(Shell(Quoted(extracted / "usr/bin/tavlik") + " --version").output, version);

  if (::geteuid() != 0) GTEST_SKIP() << "dpkg --root needs root";
  // dpkg itself, into an empty tree with a database of its own; the libraries
  // it depends on are this machine's.
  const fs::path root = dir.path() / "root";
  fs::create_directories(root / "var/lib/dpkg/info");
  fs::create_directories(root / "var/lib/dpkg/updates");
  dir.Write("root/var/lib/dpkg/status", "");
  const Ran installed =
      Shell("dpkg --root=" + Quoted(root) + " --force-depends -i " + Quoted(deb));
  ASSERT_EQ(installed.status, 0) << installed.output;
  EXPECT_NE(Shell("dpkg --root=" + Quoted(root) + " -s tavlik")
                .output.find("Status: install ok installed"),
            std::string::npos);
  EXPECT_EQ(Shell(Quoted(root / "usr/bin/tavlik") + " --version").output, version);
}

}  // namespace
}  // namespace tavlik::testing
