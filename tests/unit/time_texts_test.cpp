/*
 * Checks the functions that turn times, dates and second counts into display text, where most
 * results show the letter O in place of zero. Each table pairs an input with its exact text, and
 * the texts for the clock and the log must also keep a fixed width. The log date is the exception
 * that keeps its real zeros.
 */
#include "calls/time_texts.h"

#include <gtest/gtest.h>

namespace tavlik {
namespace {

TEST(TimeTexts, ZeroToLetterOChangesOnlyZeros) {
  EXPECT_EQ(ZeroToLetterO("a0b00 123456789"), "aObOO 123456789");
  EXPECT_EQ(ZeroToLetterO(""), "");
}

// Hour 0 shows as 12 am and 17 as 17 - 12 = 5 pm, padded with a space so the length stays 11.
TEST(TimeTexts, ClockTextIsATwelveHourClock) {
  const struct {
    const char* time;
    const char* text;
  } cases[] = {
      {"00:05:09", "12:O5:O9 am"}, {"00:00:00", "12:OO:OO am"},
      {"09:05:07", " 9:O5:O7 am"}, {"11:59:50", "11:59:5O am"},
      {"12:30:45", "12:3O:45 pm"}, {"13:01:02", " 1:O1:O2 pm"},
      {"17:05:09", " 5:O5:O9 pm"}, {"22:10:10", "1O:1O:1O pm"},
      {"23:59:59", "11:59:59 pm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    EXPECT_EQ(ClockText(c.time), c.text);
    EXPECT_EQ(ClockText(c.time).size(), 11u);
  }
}

// Only the log form pads the day, to stay 12 characters long.
TEST(TimeTexts, DatesWithMonthNames) {
  const struct {
    const char* date;
    const char* longText;
    const char* logText;
  } cases[] = {
      {"07-04-1993", "July 4, 1993", "Jul  4, 1993"},
      {"01-05-2001", "January 5, 2OO1", "Jan  5, 2001"},
      {"10-10-2000", "October 1O, 2OOO", "Oct 10, 2000"},
      {"09-30-2024", "September 3O, 2O24", "Sep 30, 2024"},
      {"02-09-1999", "February 9, 1999", "Feb  9, 1999"},
      {"12-25-1995", "December 25, 1995", "Dec 25, 1995"},
      {"13-01-1999", "January 1, 1999", "Jan  1, 1999"},  // out of range: January
      {"00-01-1999", "January 1, 1999", "Jan  1, 1999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(LongDateText(c.date), c.longText);
    EXPECT_EQ(LogDateText(c.date), c.logText);
    EXPECT_EQ(LogDateText(c.date).size(), 12u);
  }
}

// 605 seconds are 10 minutes and 5 seconds. Negative counts show as zero, and hours may grow past
// two digits.
TEST(TimeTexts, ElapsedTime) {
  const struct {
    long seconds;
    const char* text;
  } cases[] = {
      {0, "OO:OO:OO"},     {605, "OO:1O:O5"}, {3599, "OO:59:59"},    {3600, "O1:OO:OO"},
      {86399, "23:59:59"}, {-5, "OO:OO:OO"},  {360001, "1OO:OO:O1"}, {45296, "12:34:56"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(ElapsedText(c.seconds), c.text);
  }
}

}  // namespace
}  // namespace tavlik
