/*
 * Checks that ParsePhoneLink turns a tel:, callto: or sip: link either into a parsed link or into
 * an error text saying why it was refused. Its second argument is what a leading "+" of a
 * telephone number becomes. For a telephone link the result keeps the digits to dial apart from
 * the number to match. For a SIP link it keeps the address as read apart from the form that can be
 * called, which may be empty although the link parsed. LooksLikeLink is the quicker question that
 * tells a link from a plain list name.
 */
#include "dialing/phone_link.h"

#include <gtest/gtest.h>

namespace tavlik {
namespace {

TEST(PhoneLink, ReadsTheLinkForms) {
  const struct {
    const char* link;
    // An extension or post-dial string is joined on with "~". Post-dial digits get a "~" in front
    // only when they don't begin with a pause themselves: "1234" gives "555~1234", while "pp1234#"
    // gives "555~~1234#" and not three.
    const char* dial;     // what is dialled
    // Separators are dropped and escapes decoded before the "+" is looked for, so
    // "%2B44(20)7946-0958" still becomes "00442079460958".
    const char* number;   // without the extension (what is matched)
    // The context is kept as written, "+" and hyphens included, and is not put in front of the
    // digits: "555-2002" with "+1-201" still dials "5552002". It is empty when the link gives
    // none.
    const char* context;  // of a local number
  } cases[] = {
      {"tel:+1-201-555-0123", "0012015550123", "0012015550123", ""},
      {"TEL:+1.201.555.0123", "0012015550123", "0012015550123", ""},
      {"tel:+49%2030%20123456;ext=12", "004930123456~12", "004930123456", ""},
      {"tel:%2B44(20)7946-0958", "00442079460958", "00442079460958", ""},
      {"tel:+1-201-555-0123;EXT=1-2;foo=bar;x", "0012015550123~12", "0012015550123", ""},
      // The older form's post-dial digits follow after a pause, "p" and "w"
      // pauses too.
      {"tel:555;postd=pp1234#", "555~~1234#", "555", ""},
      {"tel:555;POSTD=1234", "555~1234", "555", ""},
      {"tel:555;postd=*9W12", "555~*9~12", "555", ""},
      {"tel:555;ext=12;postd=p3", "555~12~3", "555", ""},
      {"tel:555-2002;phone-context=+1-201", "5552002", "5552002", "+1-201"},
      {"tel:7042;phone-context=example.com", "7042", "7042", "example.com"},
      {"tel:*21%23", "*21#", "*21#", ""},
      {"tel:*21#", "*21#", "*21#", ""},
      {"tel:555-0123", "5550123", "5550123", ""},  // as web pages write them
      {"callto:+1-201-555-0123", "0012015550123", "0012015550123", ""},
      {"callto://+12015550123", "0012015550123", "0012015550123", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    const PhoneLinkResult parsed = ParsePhoneLink(c.link, "00");
    // The link is dereferenced below, so a refusal has to stop here; it also ends the test,
    // leaving the later rows unchecked.
    ASSERT_TRUE(parsed.link) << parsed.error;
    EXPECT_EQ(parsed.link->kind, PhoneLink::Kind::Telephone);
    EXPECT_EQ(parsed.link->dialNumber, c.dial);
    EXPECT_EQ(parsed.link->number, c.number);
    EXPECT_EQ(parsed.link->context, c.context);
  }
}

TEST(PhoneLink, ThePlusBecomesThePrefixGiven) {
  const PhoneLinkResult parsed = ParsePhoneLink("tel:+1-201-555-0123", "011");
  ASSERT_TRUE(parsed.link);
  EXPECT_EQ(parsed.link->dialNumber, "01112015550123");
  // A line that calls the international form keeps it.
  const PhoneLinkResult kept = ParsePhoneLink("tel:+1-201-555-0123;ext=4", "+");
  ASSERT_TRUE(kept.link);
  EXPECT_EQ(kept.link->dialNumber, "+12015550123~4");
  // The prefix goes into the matched number as well as the dialled one, so both depend on the
  // argument given.
  EXPECT_EQ(kept.link->number, "+12015550123");
}

TEST(PhoneLink, SipLinksAreReadAsSipAddresses) {
  const PhoneLinkResult parsed =
      ParsePhoneLink("sip:+4930123456@example.org;user=phone", "00");
  ASSERT_TRUE(parsed.link) << parsed.error;
  EXPECT_EQ(parsed.link->kind, PhoneLink::Kind::Sip);
  // The "+" stays here although the prefix is "00": the replacement is for telephone numbers. The
  // parameter stays too.
  EXPECT_EQ(parsed.link->sipAddress, "+4930123456@example.org;user=phone");
  const PhoneLinkResult secure = ParsePhoneLink("SIPS:alice%40home@example.org", "00");
  ASSERT_TRUE(secure.link) << secure.error;
  // "%40" is decoded, so the address holds two "@" signs.
  EXPECT_EQ(secure.link->sipAddress, "alice@home@example.org");
  EXPECT_EQ(secure.link->dialNumber, "");  // no such address for the SIP line
}

// What the SIP line calls for a sip: link: the address as a list entry
// holds it, its parameters and headers left off; none for what no entry
// could hold.
TEST(PhoneLink, ASipLinkGivesTheAddressTheSipLineCalls) {
  const struct {
    const char* link;
    const char* called;
  } cases[] = {
      {"sip:alice@example.org", "sip:alice@example.org"},
      {"SIP:Alice@Example.org;transport=tcp?subject=hi", "sip:Alice@Example.org"},
      {"sip:bob", "sip:bob"},
      {"sip:%61lice@example.org", "sip:alice@example.org"},
      {"sips:alice@example.org", ""},
      {"sip:alice_smith@example.org", "sip:alice_smith@example.org"},
      {"sip:alice:secret@example.org", ""},
      {"sip:alice%22@example.org", ""},
      {"sip:alice@example.org:99999", ""},
      {"sip:alice@[::1]", ""},
      {"sip:a-very-long-user-name-of-a-sip-account@a-long-host-name.example.org", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    const PhoneLinkResult parsed = ParsePhoneLink(c.link, "00");
    // Rows that expect an empty address must parse as well: an address that can't be called shows
    // as an empty dialNumber, not as an error.
    ASSERT_TRUE(parsed.link) << parsed.error;
    EXPECT_EQ(parsed.link->dialNumber, c.called);
  }
}

TEST(PhoneLink, RefusesWhatIsNoDialableLink) {
  const struct {
    const char* link;
    // The 60-character limit counts the extension: in the long row "00", 40 digits, "~" and 20
    // more make 63, though the number alone would fit with 42. In the escape rows, "%0A" is well
    // formed but decodes to a control character, while "%2" and "%zz" are no escapes at all.
    const char* why;
  } cases[] = {
      {"tel:", "it holds no number"},
      {"tel:+", "it holds no number"},
      {"tel:-.()", "it holds no number"},
      {"tel:1-800-FLOWERS", "its number holds letters"},
      {"tel:ABC;phone-context=x", "its number holds letters"},  // macro letters here
      {"tel:+1*23", "a number after \"+\" holds only digits"},
      {"tel:555,0123", "its number holds characters a telephone cannot dial"},
      {"tel:555%0A0123", "it holds a broken or unprintable %-escape"},
      {"tel:555%2", "it holds a broken or unprintable %-escape"},
      {"tel:555%zz", "it holds a broken or unprintable %-escape"},
      {"tel:%C3%A9", "it holds a broken or unprintable %-escape"},
      {"tel:+1-201-555-0123;phone-context=+1",
       "a number with \"+\" takes no phone-context"},
      {"tel:555;ext=1;ext=2", "it gives ;ext= twice"},
      {"tel:555;ext=", ";ext= needs a value"},
      {"tel:555;ext=12a", ";ext= needs digits"},
      {"tel:555?body=x", "a tel: link has no \"?\""},
      // What no line here can carry is refused, never dropped.
      {"tel:555;isub=9", "an ISDN subaddress (;isub=) cannot be dialled"},
      {"tel:555;postd=pp12A", ";postd= takes only digits, \"*\", \"#\", \"p\" and \"w\""},
      {"tel:555;postd=1,2", ";postd= takes only digits, \"*\", \"#\", \"p\" and \"w\""},
      {"tel:555;postd=", ";postd= needs a value"},
      {"tel:555;postd=1;postd=2", "it gives ;postd= twice"},
      {"tel:+1234567890123456789012345678901234567890;ext=12345678901234567890",
       "its number is longer than 60 characters"},
      {"callto:skype.name", "its number holds letters"},
      {"sip:", "it names no SIP address"},
      {"sip:alice@", "it names no SIP address"},
      {"mailto:a@b", "it is no tel:, callto: or sip: link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    const PhoneLinkResult parsed = ParsePhoneLink(c.link, "00");
    // Nothing dereferences the link here, so a wrongly accepted row is reported and the loop goes
    // on.
    EXPECT_FALSE(parsed.link);
    EXPECT_EQ(parsed.error, c.why);
  }
}

TEST(PhoneLink, TellsLinksFromListNames) {
  for (const char* link : {"tel:1", "Tel:1", "CALLTO:1", "sip:a@b", "sips:a@b"})
    EXPECT_TRUE(LooksLikeLink(link)) << link;
  // A scheme name without its colon is a list name, and so is "sipx:1", whose colon follows no
  // known scheme.
  for (const char* word : {"tel", "telephone", "mylist", "sipx:1", ""})
    EXPECT_FALSE(LooksLikeLink(word)) << word;
}

}  // namespace
}  // namespace tavlik
