// A terminal that becomes smaller than 80 x 25 gets a plain request for a
// larger window; keys typed meanwhile are dropped (they would act on a screen
// the user cannot see), and waits on the modem resume once the window is
// large enough again. The screen then comes back as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <vector>

#include "call_helpers.h"

namespace tavlik::testing {
namespace {

constexpr std::string_view kTooSmall = "tavlik needs a terminal of at least 80 x 25";

std::vector<std::string> Rows(const TerminalSession& s) {
  std::vector<std::string> rows;
  for (int row = 1; row <= 25; ++row) rows.push_back(s.RowText(row));
  return rows;
}

// Waits for the request alone: nothing of the dialer's screen beside it.
bool ShowsOnlyTheRequest(TerminalSession& s) {
  const bool shown = s.WaitUntil([&] {
    const std::string text = s.ScreenText();
    return text.find(kTooSmall.substr(0, 23)) != std::string::npos &&
           text.find("\u2591") == std::string::npos &&
           text.find("\u2550") == std::string::npos;
  });
  if (shown) s.Settle();
  return shown;
}

std::unique_ptr<TerminalSession> StartOnList(const ScratchDir& dir) {
  dir.Write("tavlik.cnf", DefaultSettingsBytes());
  std::vector<ListRow> rows;
  for (int i = 1; i <= 4; ++i)
    rows.push_back({"Name " + std::to_string(i), "note " + std::to_string(i), "1", 0});
  dir.Write("tavlik.lst", ListFileBytes(rows));
  SessionOptions options;
  options.dir = dir.path();
  auto s = std::make_unique<TerminalSession>(options);
  EXPECT_TRUE(MainListShows(*s)) << s->ScreenText();
  return s;
}

TEST(TerminalResize, TooSmallShowsTheRequestDropsKeysAndComesBackAsItWas) {
  const struct { int rows, cols; } sizes[] = {{24, 80}, {25, 79}, {12, 40}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.rows) + " x " + std::to_string(size.cols));
    ScratchDir dir;
    auto s = StartOnList(dir);
    s->Type(keys::kDown);
    ASSERT_TRUE(s->WaitUntil([&] { return s->Cell(13, 4).bg == 7; }));
    s->Settle();
    const std::vector<std::string> before = Rows(*s);

    s->Resize(size.rows, size.cols);
    ASSERT_TRUE(ShowsOnlyTheRequest(*s)) << s->ScreenText();
    EXPECT_FALSE(s->CursorVisible());
    const int bells = s->BellCount();
    // Each of these would act on the list: end the program, move the bar,
    // tag, open the menu.
    for (std::string_view key :
         {keys::kEsc, keys::kDown, std::string_view("+"), keys::kF1})
      s->Type(key);
    s->Settle();
    EXPECT_TRUE(s->Running()) << "a key acted while the screen was hidden";
    EXPECT_TRUE(ShowsOnlyTheRequest(*s)) << s->ScreenText();

    s->Resize(25, 80);
    ASSERT_TRUE(MainListShows(*s)) << s->ScreenText();
    EXPECT_EQ(Rows(*s), before);
    EXPECT_EQ(s->BellCount(), bells);

    // Keys act again.
    s->Type(keys::kDown);
    EXPECT_TRUE(s->WaitUntil([&] { return s->Cell(14, 4).bg == 7; })) << s->ScreenText();
  }
}

TEST(TerminalResize, ALargerTerminalKeepsTheScreenTopLeftAndAFormKeepsItsTyping) {
  ScratchDir dir;
  auto s = StartOnList(dir);
  ASSERT_TRUE(s->WaitForText(kMainTitle));
  s->Type(keys::kF1);
  ASSERT_TRUE(s->WaitForText(kMenuTitle));
  s->Type(keys::kEnter);  // the first item: the add screen
  ASSERT_TRUE(ShowsRow(*s, 11, " Add to The Tavlik's list ")) << s->ScreenText();
  s->TypeText("Ann");
  ASSERT_TRUE(s->WaitForText("Ann"));
  s->Settle();
  const std::vector<std::string> before = Rows(*s);
  const int row = s->CursorRow();
  const int col = s->CursorCol();
  ASSERT_TRUE(s->CursorVisible());

  s->Resize(30, 100);
  s->Settle();
  s->Resize(20, 100);
  ASSERT_TRUE(ShowsOnlyTheRequest(*s)) << s->ScreenText();
  s->Resize(30, 100);
  ASSERT_TRUE(ShowsRow(*s, 11, " Add to The Tavlik's list ")) << s->ScreenText();
  for (int r = 1; r <= 25; ++r)
    EXPECT_EQ(s->RowText(r).substr(0, before[r - 1].size()), before[r - 1])
        << "row " << r;
  for (int r = 1; r <= 30; ++r) {
    const std::string right =
        r <= 25 ? s->RowText(r).substr(before[r - 1].size()) : s->RowText(r);
    EXPECT_EQ(right.find_first_not_of(' '), std::string::npos) << "row " << r;
  }
  EXPECT_EQ(s->CursorRow(), row);
  EXPECT_EQ(s->CursorCol(), col);
  EXPECT_TRUE(s->CursorVisible());

  // The form goes on where it was: the typing is still in the field.
  s->TypeText("e");
  s->Type(keys::kEnter);
  s->Type(keys::kEnter);  // on to the number
  s->TypeText("555");
  s->Type(keys::kF1);
  ASSERT_TRUE(MainListShows(*s)) << s->ScreenText();
  EXPECT_NE(dir.Read("tavlik.lst").find("Anne"), std::string::npos);
}

TEST(TerminalResize, AModemAnswerThatCameWhileHiddenIsTakenWhenTheScreenReturns) {
  DialerOnModem d(ListFileBytes({{"Shop", "", "5554001", 0}}), SettingsBytes(),
                  {{"5554001", "BUSY", 2.0}});
  TerminalSession& s = *d.s;
  s.Type(keys::kEnter);
  ASSERT_TRUE(d.FastDial(0)) << s.ScreenText();
  const std::vector<std::string> before = Rows(s);

  s.Resize(24, 80);
  ASSERT_TRUE(ShowsOnlyTheRequest(s)) << s.ScreenText();
  ASSERT_TRUE(s.WaitUntil(
      [&] {
        return d.dir.Read("modem.tx").find("#sent") != std::string::npos &&
               d.dir.Read("modem.tx").find("BUSY") != std::string::npos;
      },
      kWaitLimit))
      << "the modem did not answer";
  s.Type(keys::kEsc);  // would give up the dial if it acted
  s.Settle();
  EXPECT_TRUE(ShowsOnlyTheRequest(s)) << "the answer was shown while hidden";

  s.Resize(25, 80);
  ASSERT_TRUE(ShowsRow(s, 25, "Busy!")) << s.ScreenText();
  EXPECT_EQ(s.RowText(10), before[9]);  // the dialing window is back
  const std::size_t mark = d.Mark();
  EXPECT_NE(d.WaitSentAfter("ATH0\r", mark), std::string::npos) << "no redial";
}

TEST(TerminalResize, AHangUpWhileTooSmallGivesTheTerminalBackAndEndsBySignal) {
  DialerOnModem d(ListFileBytes({{"Shop", "", "5554002", 0}}), SettingsBytes());
  TerminalSession& s = *d.s;
  s.Type(keys::kEnter);
  ASSERT_TRUE(d.FastDial(0)) << s.ScreenText();
  s.Resize(20, 60);
  ASSERT_TRUE(ShowsOnlyTheRequest(s)) << s.ScreenText();
  s.Signal(SIGHUP);  // the window is closed
  const int status = s.WaitExit();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGHUP);
  EXPECT_TRUE(s.CursorVisible()) << "the terminal was not given back";
}

}  // namespace
}  // namespace tavlik::testing
