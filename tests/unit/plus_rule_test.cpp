// One rule for a number's "+": where it makes the number international,
// and how each line calls such a number.
#include "base/plus_rule.h"

#include <gtest/gtest.h>

#include "dialing/dial_text.h"
#include "sip/sip_address.h"

namespace tavlik {
namespace {

TEST(PlusRule, EachLineCallsAnInternationalNumberInItsOwnForm) {
  const struct {
    const char* number;
    const char* modem;  // what follows ATDT, --plus=011
    const char* sip;    // the SIP line's address
  } cases[] = {
      {"+1 555 0209", "01115550209", "sip:+15550209@example.net"},
      {"+15550201~12", "01115550201,12", "sip:+15550201@example.net"},
      {"(+49) 30 1234", "011 4930 1234", "sip:+49301234@example.net"},
      // Not international: a "+" after the first digit, "*" or "#" is no
      // prefix (the modem gets it as it stands, the SIP line leaves it).
      {"5+5", "5+5", "sip:55@example.net"},
      {"*31#+1555", "*31#+1555", "sip:*31%231555@example.net"},
      {"0015550201", "0015550201", "sip:0015550201@example.net"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    std::string modem;
    for (const std::string& piece :
         BuildDialCharacters(WithPlusAs(c.number, "011"), "T", 2).pieces)
      modem += piece;
    std::string expected = c.modem;
    std::erase(expected, ' ');
    EXPECT_EQ(modem, expected);
    EXPECT_EQ(sip::SipDialFor(c.number, "example.net").uri, c.sip);
  }
}

TEST(PlusRule, OnlyAPlusBeforeTheFirstDialledCharacterCounts) {
  EXPECT_EQ(InternationalPlus("+49"), 0u);
  EXPECT_EQ(InternationalPlus("(+49)"), 1u);
  EXPECT_EQ(InternationalPlus("+"), 0u);
  EXPECT_EQ(InternationalPlus("4+9"), std::string_view::npos);
  EXPECT_EQ(InternationalPlus("#+9"), std::string_view::npos);
  EXPECT_EQ(InternationalPlus("049"), std::string_view::npos);
  EXPECT_EQ(WithPlusAs("(+49) 30", "00"), "(0049) 30");
  EXPECT_EQ(WithPlusAs("++49", "00"), "00+49");  // one "+" is the prefix
  EXPECT_EQ(WithPlusAs("4+9", "00"), "4+9");
}

}  // namespace
}  // namespace tavlik
