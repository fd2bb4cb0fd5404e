/*
 * Checks the text form of the call log: one tab-separated line per call under a header that names
 * the columns. Calls are written with CallLine and read back through a CallReader, which must see
 * the header before any call line. Further tests cover the start time's conversion to and from ISO
 * text and the mapping of a dial result to the outcome that is logged.
 */
#include "calls/call_history.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace tavlik::history {
namespace {

const std::string kHeader = "direction\tnumber\tname\tstart\tseconds\toutcome";

// Each use gets a fresh reader, so a header from one list never carries over to the next. Lines
// are passed without their newline, and those that yield no call, the header among them, add
// nothing.
std::vector<Call> Read(const std::vector<std::string>& lines) {
  CallReader reader;
  std::vector<Call> calls;
  for (const std::string& line : lines) {
    if (std::optional<Call> call = reader.Take(line)) calls.push_back(*call);
  }
  return calls;
}

TEST(CallHistory, ALineWrittenIsReadBackAsTheSameCall) {
  Call call;
  call.direction = Direction::In;
  call.outcome = Outcome::Missed;
  call.number = "+4930123456";
  call.name = "M\x81ller";  // the list's code page: u with two dots
  call.start = "2027-01-03T14:05:07+01:00";
  call.seconds = 0;
  const std::string line = CallLine(call);
  // The one byte 0x81 is written as the two UTF-8 bytes C3 BC; reading must turn them back into
  // 0x81.
  EXPECT_EQ(line,
            "in\t+4930123456\tM\xC3\xBCller\t2027-01-03T14:05:07+01:00\t0\tmissed\n");
  EXPECT_EQ(HeaderLine(), kHeader + "\n");
  const std::vector<Call> back = Read({kHeader, line.substr(0, line.size() - 1)});
  ASSERT_EQ(back.size(), 1U);
  EXPECT_EQ(back[0].number, call.number);
  EXPECT_EQ(back[0].name, call.name);
  EXPECT_EQ(back[0].start, call.start);
  EXPECT_EQ(back[0].outcome, Outcome::Missed);
  // A missed incoming call shows its outcome in place of its direction.
  EXPECT_EQ(ShownDirection(back[0]), "missed");
}

// Each damaged line is passed over; the good lines around it are read.
TEST(CallHistory, DamagedLinesArePassedOver) {
  const std::string good = "out\t555\tAnn\t2027-01-03T14:05:07Z\t12\ttalked";
  // The last entry gives its length, 9, because a plain literal would end at the zero byte; the
  // literal is split there so that the 5 is not read into the octal escape.
  const std::vector<std::string> damaged = {
      "",
      "out\t555\tAnn\t2027-01-03T14:05:07Z\t12",                  // a field missing
      "sideways\t555\tAnn\t2027-01-03T14:05:07Z\t12\ttalked",     // no direction
      "out\t555\tAnn\t2027-01-03T14:05:07Z\t12\tmaybe",           // no outcome
      "out\t555\tAnn\t2027-13-03T14:05:07Z\t12\ttalked",          // month 13
      "out\t555\tAnn\t2027-01-03 14:05:07Z\t12\ttalked",          // no T
      "out\t555\tAnn\t2027-01-03T14:05:07\t12\ttalked",           // no offset
      "out\t555\tAnn\t2027-01-03T14:05:07Z\t-1\ttalked",          // a negative length
      "out\t555\tAnn\t2027-01-03T14:05:07Z\t1234567890\ttalked",  // too long
      std::string("out\t5\0"
                  "5\tAnn",
                  9),
  };
  for (const std::string& line : damaged) {
    SCOPED_TRACE(line);
    // The good line after the damaged one proves that reading goes on.
    const std::vector<Call> calls = Read({kHeader, good, line, good});
    EXPECT_EQ(calls.size(), 2U);
  }
}

TEST(CallHistory, ColumnsAreFoundByTheirNamesAndAFileOfNoHeaderIsNotRead) {
  // The carriage return clings to the last column, so both the name "direction" and the value "in"
  // match only once it is stripped.
  const std::vector<Call> moved =
      Read({"outcome\textra\tstart\tseconds\tname\tnumber\tdirection\r",
            "declined\tx\t2027-01-03T14:05:07-05:30\t0\tBob\t777\tin\r"});
  ASSERT_EQ(moved.size(), 1U);
  EXPECT_EQ(moved[0].number, "777");
  EXPECT_EQ(ShownDirection(moved[0]), "declined");
  EXPECT_TRUE(Read({"out\t555\tAnn\t2027-01-03T14:05:07Z\t12\ttalked",
                    "out\t555\tAnn\t2027-01-03T14:05:07Z\t12\ttalked"})
                  .empty());
}

TEST(CallHistory, AStartIsTheLocalTimeWithTheZonesOffsetThen) {
  const char* before = std::getenv("TZ");
  // Copied before setenv, which may invalidate the pointer getenv gave; afterwards the pointer is
  // only compared with null.
  const std::string kept = before == nullptr ? "" : before;
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  // Dates come in month first: 01-03 is 3 January, at +01:00, and 07-03 is 3 July, in summer time
  // at +02:00.
  EXPECT_EQ(IsoStart("01-03-2027", "14:05:07"), "2027-01-03T14:05:07+01:00");
  EXPECT_EQ(IsoStart("07-03-2027", "09:00:00"), "2027-07-03T09:00:00+02:00");
  EXPECT_EQ(IsoStart("1-3-2027", "14:05:07"), "");
  EXPECT_EQ(IsoStart("01-03-2027", "25:05:07"), "");
  if (before == nullptr) {
    unsetenv("TZ");
  } else {
    setenv("TZ", kept.c_str(), 1);
  }
  tzset();
  // Berlin is no longer set here: the clock time is expected as written, with no shift by the
  // offset.
  const std::optional<LocalTime> local = LocalStart("2027-01-03T14:05:07+01:00");
  ASSERT_TRUE(local);
  EXPECT_EQ(*local, (LocalTime{2027, 1, 3, 14, 5, 7}));
}

TEST(CallHistory, ATryEndsInTheOutcomeOfItsResult) {
  // Redial alone does not settle the outcome; the message tells these three apart.
  EXPECT_EQ(OutcomeOfTry({DialOutcome::Redial, "Busy!"}), Outcome::Busy);
  EXPECT_EQ(OutcomeOfTry({DialOutcome::Redial, "No answer."}), Outcome::NoAnswer);
  EXPECT_EQ(OutcomeOfTry({DialOutcome::Redial, "No dial tone."}), Outcome::NoDialTone);
  EXPECT_EQ(OutcomeOfTry({DialOutcome::Failed, "Number not found."}), Outcome::NotFound);
  EXPECT_EQ(OutcomeOfTry({DialOutcome::Abandon, ""}), Outcome::NoVoice);
  // Connected and Ringing do not end a try, so they give no outcome.
  EXPECT_FALSE(OutcomeOfTry({DialOutcome::Connected, ""}));
  EXPECT_FALSE(OutcomeOfTry({DialOutcome::Ringing, "Ringing..."}));
}

}  // namespace
}  // namespace tavlik::history
