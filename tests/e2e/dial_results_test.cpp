// A real modem's other result words, and a dial given up at the lift-phone
// prompt: the modem is taken back to command mode and hung up before the
// port is closed, since closing alone leaves a modem that ignores DTR (or
// one on a pseudo-terminal) ringing the far phone.
#include <string>

#include "call_helpers.h"

namespace tavlik::testing {
namespace {

struct WordCase {
  const char* word;
  const char* message;
};

class ResultWordTest : public ::testing::TestWithParam<WordCase> {};

// The word ends the try as a busy line or no answer does: the message, the
// wait, and the same number dialled again.
TEST_P(ResultWordTest, IsReportedAndRedialled) {
  const WordCase& c = GetParam();
  DialerOnModem d(ListFileBytes({{"Far Away", "", "5553", 0}}), SettingsBytes(),
                  {{"5553", c.word, 0.5, false}});
  TerminalSession& s = *d.s;
  s.Type(keys::kEnter);
  ASSERT_TRUE(d.FastDial(0)) << s.ScreenText();
  ASSERT_TRUE(ShowsRow(s, 25, c.message)) << s.ScreenText();
  EXPECT_TRUE(StartsAt(s, 25, 1, " " + std::string(c.message) + " "));

  ASSERT_TRUE(d.FastDial(d.dialEnd)) << s.ScreenText();
  EXPECT_TRUE(RowHas(s, 13, " Try #2 "));
  EXPECT_EQ(Occurrences(d.sim->Received(), "ATDT5553\r\r"), 2);
  ASSERT_TRUE(ShowsRow(s, 25, c.message)) << s.ScreenText();
  s.Type(keys::kEsc);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  EXPECT_FALSE(d.dir.Exists("tavlik.log"));
}

INSTANTIATE_TEST_SUITE_P(Words, ResultWordTest,
                         ::testing::Values(WordCase{"NO ANSWER", "No answer."},
                                           WordCase{"DELAYED", "Busy!"},
                                           WordCase{"BLACKLISTED", "Busy!"}),
                         [](const ::testing::TestParamInfo<WordCase>& info) {
                           std::string name;
                           for (const char* c = info.param.word; *c != '\0'; ++c) {
                             if (*c != ' ') name += *c;
                           }
                           return name;
                         });

// ESC at the lift prompt while the far phone rings: the modem has not
// answered CONNECT, so the hang-up command goes at once, without "+++" and
// its guard times. Row 25 says so while the modem takes its time to answer
// it, and a key typed meanwhile acts on the main list that follows.
TEST(DialGivenUp, EscBeforeAConnectHangsUpAtOnceAndKeepsTheKeysTyped) {
  // The far phone rings on; the modem is slow to answer the hang-up.
  DialerOnModem d(ListFileBytes({{"Ringing", "", "5554", 0}, {"Other", "", "5", 0}}),
                  SettingsBytes(), {{"5554", "", 0.5, false}}, {}, {"--silent", "ATH0"});
  TerminalSession& s = *d.s;
  s.Type(keys::kEnter);
  ASSERT_TRUE(d.FastDial(0)) << s.ScreenText();
  s.Type(keys::kEsc);
  ASSERT_TRUE(s.WaitForRow(25, " Hanging up...")) << s.ScreenText();
  EXPECT_FALSE(RowHas(s, 25, kLiftPhone));
  s.Type(keys::kDown);
  ASSERT_TRUE(RowHas(s, 25, "Hanging up...")) << "the hang-up was over before the key";
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  EXPECT_TRUE(BarOnRow(s, 13)) << s.ScreenText();
  ASSERT_TRUE(s.WaitUntil([&] { return d.sim->LineClosedByDialer(); }));
  EXPECT_TRUE(d.sim->Received().ends_with("ATDT5554\r\rATH0\r")) << d.sim->Received();
  EXPECT_EQ(d.sim->Received().find("+++"), std::string::npos);
  EXPECT_FALSE(d.dir.Exists("tavlik.log"));
}

// A modem that answered CONNECT is online: "+++" comes alone, with a
// second's silence on either side (the modem's guard time), then the
// hang-up command.
TEST(DialGivenUp, AConnectedModemIsEscapedBetweenGuardTimes) {
  DialerOnModem d(ListFileBytes({{"Data", "", "5554", 0}}), SettingsBytes(),
                  {{"5554", "CONNECT", 0.5, false}});
  TerminalSession& s = *d.s;
  s.Type(keys::kEnter);
  ASSERT_TRUE(d.FastCommands(0)) << s.ScreenText();
  ASSERT_TRUE(s.WaitForRow(25, " Hanging up...")) << s.ScreenText();
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  ASSERT_TRUE(s.WaitUntil([&] { return d.sim->LineClosedByDialer(); }));
  EXPECT_TRUE(d.sim->Received().ends_with("ATDT5554\r\r+++ATH0\r")) << d.sim->Received();
  const auto transcript = d.sim->Transcript();
  std::size_t escape = 0;
  while (escape < transcript.size() && transcript[escape].bytes != "+++") ++escape;
  ASSERT_GT(escape, 0u);
  ASSERT_EQ(escape + 2, transcript.size()) << d.sim->Received();
  EXPECT_EQ(transcript[escape + 1].bytes, "ATH0\r");
  EXPECT_GE(transcript[escape].seconds - transcript[escape - 1].seconds, 1.0);
  EXPECT_GE(transcript[escape + 1].seconds - transcript[escape].seconds, 1.0);
  EXPECT_FALSE(d.dir.Exists("tavlik.log"));
}

}  // namespace
}  // namespace tavlik::testing
