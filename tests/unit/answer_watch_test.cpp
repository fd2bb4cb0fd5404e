// The modem's result words: what each answer text comes to.
#include "calls/answer_watch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tavlik {
namespace {

TEST(AnswerWatch, ResultWordsGiveTheirOutcomeAndMessage) {
  using enum DialOutcome;
  struct Case {
    std::string answer;
    std::optional<DialResult> result;
  };
  const Case cases[] = {
      {"ATDT555\r\r\r\nBUSY\r\n", DialResult{Redial, "Busy!"}},
      {"\r\nNO CARRIER\r\n", DialResult{Redial, "No answer."}},
      {"\r\nNO DIALTONE\r\n", DialResult{Redial, "No dial tone."}},
      // A real modem's end of an unanswered dial, after its S7 time.
      {"\r\nNO ANSWER\r\n", DialResult{Redial, "No answer."}},
      // A modem refusing to dial that number for now.
      {"\r\nDELAYED\r\n", DialResult{Redial, "Busy!"}},
      {"\r\nBLACKLISTED\r\n", DialResult{Redial, "Busy!"}},
      {"\r\nCONNECT 2400\r\n", DialResult{Abandon, ""}},
      // The first word of the table decides, wherever it stands.
      {"CONNECT\r\nBUSY", DialResult{Redial, "Busy!"}},
      {"NO ANSWER NO CARRIER", DialResult{Redial, "No answer."}},
      {"CONNECT BLACKLISTED", DialResult{Redial, "Busy!"}},
      // Exact and upper case only; echoes and OKs are no result.
      {"ATH0\r\r\nOK\r\nAT S8=2\r\r\nOK\r\n", std::nullopt},
      {"\r\nbusy\r\nNo Answer\r\n", std::nullopt},
      {"NO ANSWE", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(FindModemResult(c.answer), c.result);
  }
}

TEST(AnswerWatch, KeepsTheLastCharactersOnly) {
  std::string answer;
  AppendAnswer(answer, std::string(kAnswerKept - 4, 'x') + "BU");
  AppendAnswer(answer, "SY\r\n");
  EXPECT_EQ(answer.size(), kAnswerKept);
  EXPECT_EQ(FindModemResult(answer), (DialResult{DialOutcome::Redial, "Busy!"}));
  // A word pushed out by what came after it is gone.
  AppendAnswer(answer, std::string(kAnswerKept - 3, 'y'));
  EXPECT_EQ(answer, "Y\r\n" + std::string(kAnswerKept - 3, 'y'));
  EXPECT_EQ(FindModemResult(answer), std::nullopt);
}

TEST(AnswerWatch, ACommandIsAnsweredByItsFinalResultLine) {
  struct Case {
    std::string received;
    bool answered;
  };
  const Case cases[] = {
      {"ATH0\r\r\nOK\r\n", true},
      {"\r\nERROR\r\n", true},
      // A modem that took the command's first character as the end of a dial.
      {"ATH0\r\r\nNO CARRIER\r\n", true},
      {"\r\nOK\r", true},
      // Not yet: only the echo, or a line that has not ended.
      {"ATH0\r", false},
      {"ATH0\r\r\nOK", false},
      {"", false},
      // The words within a line are no answer: an echo, a caller-ID line.
      {"ATOK\r", false},
      {"\r\nNMBR=OK\r\n", false},
      {"\r\nok\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.received);
    EXPECT_EQ(CommandAnswered(c.received), c.answered);
  }
}

}  // namespace
}  // namespace tavlik
