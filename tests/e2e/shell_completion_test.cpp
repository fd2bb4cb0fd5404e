// The shell completion the build made, in a real bash and a real zsh run
// interactively in the pseudo-terminal, TAB pressed as a user does: list
// names that hold blanks and a command substitution are offered as quoted
// literals, one candidate a file, and nothing in them is run; every option
// of the program is offered, and an option's argument as its row says.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "program/option_table.h"
#include "terminal_session.h"

namespace tavlik::testing {
namespace {

namespace fs = std::filesystem;

// A shell answers a key at once; a failing wait need not take the harness's
// whole limit, as several follow one another.
constexpr std::chrono::seconds kShellWait = 10s;

struct Shell {
  const char* name;
  std::string program;  // "" when the machine has none
  std::vector<std::string> args;
  std::string setUp;   // typed first: loads the completion for tavlik and pa
  std::string prompt;  // as set up
  std::string list;    // what lists the candidates: TAB once or twice
};

std::string Found(std::initializer_list<const char*> paths) {
  for (const char* path : paths) {
    if (fs::exists(path)) return path;
  }
  return "";
}

std::vector<Shell> Shells() {
  const std::string dist = TAVLIK_COMPLETION_DIR;
  // "pa" prints each argument it gets as <ARG>, completed as tavlik is.
  return {
      {"bash",
       Found({"/usr/bin/bash", "/bin/bash"}),
       {"--norc", "--noprofile", "-i"},
       "PS1='bash> '; . '" + dist +
           "/tavlik.bash'; pa() { printf '<%s>\\n' \"$@\"; };"
           " complete -F _tavlik pa; echo READY\r",
       "bash> ",
       "\t\t"},
      {"zsh",
       Found({"/usr/bin/zsh", "/bin/zsh"}),
       {"-f", "-i"},
       "PS1='zsh> '; fpath=('" + dist +
           "' $fpath); autoload -Uz compinit; compinit -u -D;"
           " pa() { printf '<%s>\\n' \"$@\" }; compdef _tavlik pa; echo READY\r",
       "zsh> ",
       "\t"},
  };
}

// The shell in dir, with a home of its own and no start-up files of the
// machine's.
std::unique_ptr<TerminalSession> StartShell(const Shell& shell, const ScratchDir& dir) {
  fs::create_directories(dir.path() / "home");
  const std::string home = (dir.path() / "home").string();
  SessionOptions options;
  options.dir = dir.path();
  options.program = shell.program;
  options.args = shell.args;
  options.env = {{"HOME", home},
                 {"ZDOTDIR", home},
                 {"INPUTRC", "/dev/null"},
                 {"HISTFILE", "/dev/null"},
                 {"XDG_CONFIG_HOME", home},
                 {"TAVLIK_DIR", ""}};
  auto s = std::make_unique<TerminalSession>(options);
  s->Type(shell.setUp);
  EXPECT_TRUE(s->WaitUntil([&] {
    for (int row = 1; row <= 25; ++row) {
      if (s->RowText(row).starts_with("READY")) return true;
    }
    return false;
  })) << s->ScreenText();
  return s;
}

// The rows of the screen, blanks at their ends left off.
std::vector<std::string> Rows(const TerminalSession& s) {
  std::vector<std::string> rows;
  for (int row = 1; row <= 25; ++row) {
    std::string text = s.RowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    rows.push_back(text);
  }
  return rows;
}

// The screen cleared, with only the prompt on it.
bool Cleared(TerminalSession& s, const std::string& prompt) {
  s.Type("clear\r");
  return s.WaitUntil(
      [&] {
        const std::vector<std::string> rows = Rows(s);
        return rows[0] + " " == prompt &&
               std::all_of(rows.begin() + 1, rows.end(),
                           [](const std::string& r) { return r.empty(); });
      },
      kShellWait);
}

// The candidates a listing shows on the rows without the prompt (columns
// two or more blanks apart; what a zsh listing adds after " -- " left off).
std::set<std::string> Listed(const TerminalSession& s, const std::string& prompt) {
  std::set<std::string> listed;
  const std::regex column("(\\\\ |\\S)+");
  for (std::string row : Rows(s)) {
    if (row.starts_with(prompt)) continue;
    row = row.substr(0, row.find(" -- "));
    for (std::sregex_iterator it(row.begin(), row.end(), column), end; it != end; ++it)
      listed.insert(it->str());
  }
  return listed;
}

// The options that the usage lines of the program's --help name.
std::set<std::string> ProgramOptions() {
  SessionOptions options;
  options.args = {"--help"};
  options.dir = fs::temp_directory_path();
  TerminalSession help(options);
  help.WaitExit();
  std::string usage = help.Output();
  usage = usage.substr(0, usage.find("\r\n\r\n"));
  std::set<std::string> names;
  const std::regex option("--[a-z0-9-]+");
  for (std::sregex_iterator it(usage.begin(), usage.end(), option), end; it != end; ++it)
    names.insert(it->str());
  return names;
}

TEST(ShellCompletion, ListNamesAreQuotedLiteralsAndNothingInThemRuns) {
  const std::set<std::string> programOptions = ProgramOptions();
  ASSERT_TRUE(programOptions.contains("--sip")) << "no options read from --help";
  for (const Shell& shell : Shells()) {
    SCOPED_TRACE(shell.name);
    if (shell.program.empty()) {
      ADD_FAILURE() << shell.name << " is missing (scripts/setup.sh installs it)";
      continue;
    }
    ScratchDir dir;
    dir.Write("a$(touch X).lst", "");
    dir.Write("ok list.lst", "");
    dir.Write("notes.txt", "");
    fs::create_directories(dir.path() / "my lists");
    dir.Write("my lists/other one.LST", "");
    auto s = StartShell(shell, dir);
    const std::string& prompt = shell.prompt;

    // One candidate: completed, and the shell hands the name on whole.
    const struct {
      const char* typed;
      const char* completed;
      const char* got;
    } cases[] = {
        {"pa o", "pa ok\\ list", "<ok list>"},
        {"pa a", "pa a\\$\\(touch\\ X\\)", "<a$(touch X)>"},
        {"pa --dir 'my lists' O", "pa --dir 'my lists' other\\ one", "<other one>"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.typed);
      ASSERT_TRUE(Cleared(*s, prompt)) << s->ScreenText();
      s->Type(std::string(c.typed) + "\t");
      EXPECT_TRUE(
          s->WaitUntil([&] { return Rows(*s)[0] == prompt + c.completed; }, kShellWait))
          << s->ScreenText();
      s->Type("\r");
      EXPECT_TRUE(s->WaitForText(c.got, kShellWait)) << s->ScreenText();
    }

    // Every list, one candidate a file.
    ASSERT_TRUE(Cleared(*s, prompt)) << s->ScreenText();
    s->Type("pa " + shell.list);
    EXPECT_TRUE(s->WaitUntil(
        [&] {
          return Listed(*s, prompt) ==
                 std::set<std::string>{"a\\$\\(touch\\ X\\)", "ok\\ list"};
        },
        kShellWait))
        << s->ScreenText();
    s->Type("\x15");  // the line killed

    // Every option the program takes.
    ASSERT_TRUE(Cleared(*s, prompt)) << s->ScreenText();
    s->Type("pa --" + shell.list);
    std::set<std::string> offered;
    EXPECT_TRUE(s->WaitUntil(
        [&] {
          offered.clear();
          for (std::string option : Listed(*s, prompt)) {
            if (option.ends_with('=')) option.pop_back();
            offered.insert(option);
          }
          return offered == programOptions;
        },
        kShellWait))
        << s->ScreenText();
    s->Type("\x15");

    // An option's argument: the words of its row; a serial device under
    // /dev/tty while nothing is typed.
    ASSERT_TRUE(Cleared(*s, prompt)) << s->ScreenText();
    s->Type("pa --export " + shell.list);
    const std::vector<std::string> words = OptionWords(*FindOption("--export"));
    EXPECT_TRUE(s->WaitUntil(
        [&] {
          return Listed(*s, prompt) == std::set<std::string>(words.begin(), words.end());
        },
        kShellWait))
        << s->ScreenText();
    s->Type("\x15");
    ASSERT_TRUE(Cleared(*s, prompt)) << s->ScreenText();
    s->Type("pa --com1 \t");
    EXPECT_TRUE(s->WaitUntil(
        [&] { return Rows(*s)[0].starts_with(prompt + "pa --com1 /dev/tty"); },
        kShellWait))
        << s->ScreenText();
    // The line given up: a new prompt under it. A Ctrl-C that comes while
    // the shell is still busy with the completion ends only that, so it is
    // typed again until the prompt comes.
    const auto newPrompt = [&] {
      const std::vector<std::string> rows = Rows(*s);
      return std::find(rows.begin() + 1, rows.end(),
                       prompt.substr(0, prompt.size() - 1)) != rows.end();
    };
    bool gaveUp = false;
    for (int tries = 0; tries < 8 && !gaveUp; ++tries) {
      s->Type("\x03");
      gaveUp = s->WaitUntil(newPrompt, std::chrono::seconds(5));
    }
    EXPECT_TRUE(gaveUp) << s->ScreenText();

    s->Type("exit\r");
    EXPECT_NE(s->WaitExit(), -1);
    for (const fs::path& folder : {dir.path(), dir.path() / "home"})
      EXPECT_FALSE(fs::exists(folder / "X")) << "the completion ran touch in " << folder;
  }
}

}  // namespace
}  // namespace tavlik::testing
