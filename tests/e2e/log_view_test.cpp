// Viewing the call log, driven on the real program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "list_screens_helpers.h"

namespace tavlik::testing {
namespace {

constexpr std::string_view kPrompt = "Press any key to continue...";

// Line i of the test log; the bar (CP437 179) must show as a glyph.
std::string LogLine(int i) {
  char text[32];
  std::snprintf(text, sizeof text, "Log line %02d \xB3 call", i);
  return text;
}
std::string ShownLine(int i) {
  char text[32];
  std::snprintf(text, sizeof text, "Log line %02d \u2502 call", i);
  return text;
}

std::string LogOf(int lines) {
  std::string bytes;
  for (int i = 1; i <= lines; ++i) bytes += LogLine(i) + "\r\n";
  return bytes;
}

// Rows first..last show the log lines starting with line `from`.
void ExpectLines(TerminalSession& s, int first, int last, int from) {
  for (int row = first; row <= last; ++row, ++from) {
    EXPECT_EQ(s.RowText(row).rfind(ShownLine(from), 0), 0u) << "row " << row << "\n"
                                                            << s.ScreenText();
  }
}

bool PromptOn(TerminalSession& s, int row) {
  return s.WaitUntil([&] { return s.RowText(row).rfind(kPrompt, 0) == 0; });
}

TEST(ViewCallLog, TheDefaultViewerPagesTwentyTwoLinesAtATime) {
  struct Case {
    int lines;
    int promptRow;  // of the only or the first prompt
  };
  for (const Case c : {Case{5, 6}, Case{22, 23}, Case{30, 23}}) {
    SCOPED_TRACE(c.lines);
    ScratchDir dir;
    dir.Write("tavlik.lst", ListFileBytes(NumberedRows(2)));
    dir.Write("tavlik.log", LogOf(c.lines));
    auto s = StartDialer(dir, 2);
    ASSERT_TRUE(OpenMenuItem(*s, "V"));
    ASSERT_TRUE(PromptOn(*s, c.promptRow)) << s->ScreenText();
    s->Settle();
    ExpectLines(*s, 1, std::min(c.lines, 22), 1);
    EXPECT_EQ(s->Cell(1, 1).bg, 1);
    EXPECT_EQ(s->Cell(1, 1).fg, 15);
    EXPECT_EQ(s->RowText(c.promptRow + 1), std::string(80, ' '));
    s->Type("x");

    if (c.lines == 30) {
      // Line 23 overwrote the first prompt; the screen scrolled up until
      // line 30 stood above the second prompt on the bottom row.
      ASSERT_TRUE(PromptOn(*s, 25)) << s->ScreenText();
      s->Settle();
      ExpectLines(*s, 1, 24, 7);
      s->Type("x");
    }
    ASSERT_TRUE(MainListShows(*s, 2)) << s->ScreenText();
    s->Settle();
    EXPECT_EQ(s->ScreenText().find(kPrompt), std::string::npos);
    EXPECT_EQ(dir.Read("tavlik.lst"), ListFileBytes(NumberedRows(2)));
  }
}

TEST(ViewCallLog, NoLogJustReadsTheListAgain) {
  ScratchDir dir;
  dir.Write("tavlik.lst", ListFileBytes(NumberedRows(3)));
  auto s = StartDialer(dir, 3);
  ASSERT_TRUE(OpenMenuItem(*s, "V"));
  ASSERT_TRUE(MainListShows(*s, 3)) << s->ScreenText();
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"tavlik.cnf", "tavlik.lst"}));
}

// PATH with dir in front while a test runs.
class PathWith {
 public:
  explicit PathWith(const std::filesystem::path& dir) {
    const char* old = std::getenv("PATH");
    old_ = old ? old : "";
    setenv("PATH", (dir.string() + ":" + old_).c_str(), 1);
  }
  ~PathWith() { setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

// Puts a viewer "recview" on PATH in dir/bin that writes its arguments to
// dir/bin/args, shows VIEWER-RAN and waits for a line.
std::unique_ptr<PathWith> RecordingViewer(const ScratchDir& dir) {
  const std::filesystem::path bin = dir.path() / "bin";
  std::filesystem::create_directory(bin);
  const std::string script =
      "#!/bin/sh\n"
      "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\n"
      "echo VIEWER-RAN\n"
      "read answer\n";
  dir.Write("bin/recview", script);
  chmod((bin / "recview").c_str(), 0755);
  return std::make_unique<PathWith>(bin);
}

TEST(ViewCallLog, AnotherViewerRunsWithTheLogsNameAsItIsOnDisk) {
  ScratchDir dir;
  const auto path = RecordingViewer(dir);
  // The settings hold the viewer in small letters; they are read in
  // capitals, and the program named in small letters is the one found.
  dir.Write("tavlik.cnf", SettingsWithViewer("recview"));
  dir.Write("tavlik.lst", ListFileBytes(NumberedRows(2)));
  dir.Write("TAVLIK.LOG", LogOf(3));
  auto s = StartDialer(dir, 2);
  ASSERT_TRUE(OpenMenuItem(*s, "V"));
  ASSERT_TRUE(s->WaitForText("VIEWER-RAN")) << s->ScreenText();
  EXPECT_EQ(dir.Read("bin/args"), "./TAVLIK.LOG\n");
  s->Type(keys::kEnter);
  ASSERT_TRUE(MainListShows(*s, 2)) << s->ScreenText();
  EXPECT_EQ(s->RowText(10).find("VIEWER-RAN"), std::string::npos);
}

// The setting is split at blanks into the program and its options (read in
// capitals, as the whole setting is); the log's name comes last.
TEST(ViewCallLog, AViewerSettingWithOptionsRunsTheProgramWithThem) {
  const struct {
    const char* setting;
    const char* args;
  } cases[] = {
      {"recview -N", "-N\n./tavlik.log\n"},
      {"  recview  -N   +g ", "-N\n+G\n./tavlik.log\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    ScratchDir dir;
    const auto path = RecordingViewer(dir);
    dir.Write("tavlik.cnf", SettingsWithViewer(c.setting));
    dir.Write("tavlik.lst", ListFileBytes(NumberedRows(2)));
    dir.Write("tavlik.log", LogOf(3));
    auto s = StartDialer(dir, 2);
    ASSERT_TRUE(OpenMenuItem(*s, "V"));
    ASSERT_TRUE(s->WaitForText("VIEWER-RAN")) << s->ScreenText();
    EXPECT_EQ(dir.Read("bin/args"), c.args);
    s->Type(keys::kEnter);
    ASSERT_TRUE(MainListShows(*s, 2)) << s->ScreenText();
  }
}

// The log's name reaches the viewer as a path of the current folder, never
// as an option ("-v") or a command of less's ("+!cmd" runs cmd).
TEST(ViewCallLog, ALogNameIsAPathToTheViewerNeverAnOptionOrACommand) {
  for (const char* list : {"-v", "+!id>x;"}) {
    SCOPED_TRACE(list);
    ScratchDir dir;
    const auto path = RecordingViewer(dir);
    dir.Write("tavlik.cnf", SettingsWithViewer("recview"));
    dir.Write(std::string(list) + ".lst", ListFileBytes(NumberedRows(2)));
    dir.Write(std::string(list) + ".log", LogOf(3));
    auto s = StartDialer(dir, 2, {"--", list});
    ASSERT_TRUE(OpenMenuItem(*s, "V"));
    ASSERT_TRUE(s->WaitForText("VIEWER-RAN")) << s->ScreenText();
    // The viewer's one argument besides its own name.
    EXPECT_EQ(dir.Read("bin/args"), "./" + std::string(list) + ".log\n");
    s->Type(keys::kEnter);
    ASSERT_TRUE(MainListShows(*s, 2)) << s->ScreenText();
  }
}

TEST(ViewCallLog, LessShowsALogWhoseNameLooksLikeItsCommand) {
  ScratchDir dir;
  dir.Write("tavlik.cnf", SettingsWithViewer("less"));
  dir.Write("+!id>x;.lst", ListFileBytes(NumberedRows(2)));
  dir.Write("+!id>x;.log", LogOf(3));
  SessionOptions options;
  options.dir = dir.path();
  options.args = {"+!id>x;"};
  options.env = {{"LESSHISTFILE", "-"}, {"LESSOPEN", ""}, {"LESS", ""}};
  TerminalSession s(options);
  ASSERT_TRUE(MainListShows(s, 2)) << s.ScreenText();
  ASSERT_TRUE(OpenMenuItem(s, "V"));
  EXPECT_TRUE(s.WaitForText("./+!id>x;.log (END)")) << s.ScreenText();
  EXPECT_EQ(s.RowText(3).rfind("Log line 03", 0), 0u) << s.ScreenText();
  EXPECT_FALSE(dir.Exists("x")) << "less ran the log's name as a command";
  s.Type("q");
  ASSERT_TRUE(MainListShows(s, 2)) << s.ScreenText();
}

TEST(ViewCallLog, AViewerThatCannotBeStartedShowsTheFilesProblemBox) {
  ScratchDir dir;
  dir.Write("tavlik.cnf", SettingsWithViewer("NOSUCHVW"));
  dir.Write("tavlik.log", LogOf(3));
  auto s = StartDialer(dir, 1);
  ASSERT_TRUE(OpenMenuItem(*s, "V"));
  ASSERT_TRUE(s->WaitForText("PROBLEM!  You are either in the wrong")) << s->ScreenText();
  const int status = s->WaitExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A long log line: 37 rows of 80 that name the line and the row, then a
// last row of 40, 3000 characters in all.
std::string LongRow(int line, int row) {
  std::string text = "L" + std::to_string(line) + " row " + std::to_string(row) + " ";
  text.resize(80, '.');
  return text;
}
std::string LongEnd(int line) {
  std::string text = "L" + std::to_string(line) + " end ";
  text.resize(40, '-');
  return text;
}
std::string LongLine(int line) {
  std::string text;
  for (int row = 0; row < 37; ++row) text += LongRow(line, row);
  return text + LongEnd(line);
}

TEST(ViewCallLog, ALogOfManyPagesIsPagedToItsEnd) {
  // 22 short lines, five pages of long lines (the log's reads end inside
  // them), then seven short lines: 337 kB.
  std::string log = LogOf(22);
  for (int line = 23; line <= 132; ++line) log += LongLine(line) + "\r\n";
  for (int i = 1; i <= 7; ++i) log += "tail " + std::to_string(i) + "\r\n";
  ScratchDir dir;
  dir.Write("tavlik.lst", ListFileBytes(NumberedRows(2)));
  dir.Write("tavlik.log", log);
  auto s = StartDialer(dir, 2);
  ASSERT_TRUE(OpenMenuItem(*s, "V"));
  ASSERT_TRUE(PromptOn(*s, 23)) << s->ScreenText();
  s->Settle();
  ExpectLines(*s, 1, 22, 1);

  for (int last = 44; last <= 132; last += 22) {
    SCOPED_TRACE(last);
    s->Type("x");
    const std::string end = LongEnd(last) + std::string(40, ' ');
    ASSERT_TRUE(s->WaitUntil([&] { return s->RowText(24) == end; })) << s->ScreenText();
    ASSERT_TRUE(PromptOn(*s, 25)) << s->ScreenText();
    EXPECT_EQ(s->RowText(23), LongRow(last, 36));
    EXPECT_EQ(s->RowText(1), LongRow(last, 14));
  }

  s->Type("x");
  ASSERT_TRUE(s->WaitUntil([&] { return s->RowText(24).rfind("tail 7 ", 0) == 0; }))
      << s->ScreenText();
  ASSERT_TRUE(PromptOn(*s, 25)) << s->ScreenText();
  for (int i = 1; i <= 7; ++i) {
    EXPECT_EQ(s->RowText(17 + i).rfind("tail " + std::to_string(i) + " ", 0), 0u)
        << s->ScreenText();
  }
  EXPECT_EQ(s->RowText(17), LongEnd(132) + std::string(40, ' '));
  s->Type("x");
  ASSERT_TRUE(MainListShows(*s, 2)) << s->ScreenText();
}

}  // namespace
}  // namespace tavlik::testing
