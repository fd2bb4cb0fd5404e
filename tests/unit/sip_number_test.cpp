// A list entry's number that is a SIP address: what is called for it, and
// what is refused before anything reaches baresip's dial command.
#include "base/sip_number.h"

#include <gtest/gtest.h>

#include <string>

namespace tavlik {
namespace {

TEST(SipNumber, OnlyAWellFormedAddressIsCalledAndAsItStands) {
  const struct {
    std::string number;
    std::string domain;  // the account's host and port
    std::string called;  // "" refused
  } cases[] = {
      {"sip:alice@example.org", "sip.example.net", "sip:alice@example.org"},
      {"SIP:Alice@Example.ORG", "sip.example.net", "sip:Alice@example.org"},
      {"sip:alice", "sip.example.net", "sip:alice@sip.example.net"},
      {"sip:alice", "127.0.0.1:15070", "sip:alice@127.0.0.1:15070"},
      {"sip:bob_2.x-y@10.0.0.5:5070", "", "sip:bob_2.x-y@10.0.0.5:5070"},
      {"sip:+4930123456@carrier.example", "", "sip:+4930123456@carrier.example"},
      {"sip:alice", "", ""},                  // no host, and no account's
      {"sip:", "example.org", ""},            // no user
      {"sip:@example.org", "", ""},           // no user
      {"sip:alice@", "", ""},                 // no host
      {"sip:alice:5060", "example.org", ""},  // a port but no host
      {"sip:alice@example.org:0", "", ""},    // no such port
      {"sip:alice@example.org:70000", "", ""},
      {"sip:alice@-example.org", "", ""},
      {"sip:alice@exa..mple.org", "", ""},
      {"sip:a@b@example.org", "", ""},
      {"sip:alice smith@example.org", "", ""},  // a blank
      {"sip:alice@example.org ", "", ""},
      {"sip:alice\t@example.org", "", ""},  // control characters
      {"sip:alice\r\n@example.org", "", ""},
      {"sip:alice\x1b[2J@example.org", "", ""},
      {"sip:alice\"@example.org", "", ""},  // what would end a quoted value
      {"sip:alice\\@example.org", "", ""},
      {"sip:alice,bob@example.org", "", ""},  // what would add a command
      {"sip:alice;transport=tcp@example.org", "", ""},
      {"sip:alice@example.org;transport=tcp", "", ""},
      {"sip:alice@example.org?subject=x", "", ""},  // headers
      {"sip:alice@example.org>", "", ""},
      {"sip:alice%40@example.org", "", ""},      // an escape
      {"sip:alice:secret@example.org", "", ""},  // a password
      {"sip:alice@[::1]", "", ""},
      {"sip:\xc3\xa9lise@example.org", "", ""},  // beyond ASCII
      {"sips:alice@example.org", "", ""},        // not the scheme a number takes
      {"5551234", "example.org", ""},            // digits: not a SIP number
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(SipNumberAddress(c.number, c.domain), c.called);
  }
  EXPECT_TRUE(IsWellFormedSipNumber("sip:alice"));
  EXPECT_TRUE(IsWellFormedSipNumber("sip:alice@example.org"));
  EXPECT_FALSE(IsWellFormedSipNumber("sip:alice@"));
  EXPECT_FALSE(IsWellFormedSipNumber("s"));
}

TEST(SipNumber, ASipNumberIsToldByItsSchemeInAnyCase) {
  for (const std::string number : {"sip:alice", "SIP:x", "Sip:", "sip:alice@"})
    EXPECT_TRUE(IsSipNumber(number)) << number;
  for (const std::string number :
       {"5551234", "sips:alice@example.org", "si", "tel:+1", " sip:alice", "ABC~12"})
    EXPECT_FALSE(IsSipNumber(number)) << number;
}

TEST(SipNumber, TwoNumbersCallTheSameAddressWhateverTheHostsCase) {
  const std::string domain = "sip.example.net";
  EXPECT_TRUE(SameSipAddress("sip:alice", "sip:alice@SIP.example.net", domain));
  EXPECT_TRUE(SameSipAddress("SIP:alice@Example.org", "sip:alice@example.org", domain));
  EXPECT_FALSE(SameSipAddress("sip:alice", "sip:Alice", domain));
  EXPECT_FALSE(
      SameSipAddress("sip:alice@example.org", "sip:alice@example.org:5070", domain));
  EXPECT_FALSE(SameSipAddress("sip:alice@", "sip:alice@", domain));
  EXPECT_FALSE(SameSipAddress("5551234", "5551234", domain));
}

}  // namespace
}  // namespace tavlik
