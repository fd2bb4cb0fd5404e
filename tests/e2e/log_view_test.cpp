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
    EXPECT_EQ(s.RowText(row).rfind(ShownLine(from), 0), 0u)
        << "row " << row << "\n" << s.ScreenText();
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
  EXPECT_EQ(dir.Read("bin/args"), "TAVLIK.LOG\n");
  s->Type(keys::kEnter);
  ASSERT_TRUE(MainListShows(*s, 2)) << s->ScreenText();
  EXPECT_EQ(s->RowText(10).find("VIEWER-RAN"), std::string::npos);
}

TEST(ViewCallLog, ALogNameThatBeginsWithADashIsNoOptionToTheViewer) {
  ScratchDir dir;
  const auto path = RecordingViewer(dir);
  dir.Write("tavlik.cnf", SettingsWithViewer("recview"));
  dir.Write("-v.lst", ListFileBytes(NumberedRows(2)));
  dir.Write("-v.log", LogOf(3));
  auto s = StartDialer(dir, 2, {"--", "-v"});
  ASSERT_TRUE(OpenMenuItem(*s, "V"));
  ASSERT_TRUE(s->WaitForText("VIEWER-RAN")) << s->ScreenText();
  EXPECT_EQ(dir.Read("bin/args"), "./-v.log\n");
  s->Type(keys::kEnter);
  ASSERT_TRUE(MainListShows(*s, 2)) << s->ScreenText();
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

}  // namespace
}  // namespace tavlik::testing
