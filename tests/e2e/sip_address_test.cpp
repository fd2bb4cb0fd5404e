// SIP addresses as list entries' numbers: on the SIP line (--sip) one typed
// in the add screen is kept as typed and called as it stands (the far
// end, sipp, sees it as the INVITE's Request-URI: no macro expanded, no
// ignored digit cut); one the line could not call is refused on the form;
// a sip: link is called the same way. On a modem a SIP address is refused
// in words and not dialled, and a run of tagged entries goes on past it.
#include <filesystem>
#include <string>
#include <vector>

#include "sip_helpers.h"

namespace tavlik::testing {
namespace {

// The dialer's settings: macros C and J and the ignored "1", which a SIP
// address must not meet.
std::string MacroSettings() {
  Settings settings = DefaultSettings({"", "", "999", "", "", "", "", "", "", "888"});
  settings.ignoreDigits = "1";
  return SettingsFileBytes(settings);
}

// sipp at kSippPort, refusing each call with 486 after ringing; every
// message it gets is written to `log`.
std::unique_ptr<Sipp> BusyFarEnd(const fs::path& folder, const fs::path& log) {
  return std::make_unique<Sipp>(
      folder, RefusingScenario("486 Busy Here"), 0,
      std::vector<std::string>{"-trace_msg", "-message_file", log.string()});
}

// Waits until the far end's log holds the INVITE of that Request-URI.
bool InviteCame(TerminalSession& s, const fs::path& log, const std::string& uri) {
  return s.WaitUntil([&] {
    std::ifstream in(log);
    const std::string text{std::istreambuf_iterator<char>(in),
                           std::istreambuf_iterator<char>()};
    return text.find("INVITE " + uri + " SIP/2.0") != std::string::npos;
  });
}

// The far end has had the INVITE of uri and refused it ("Busy!"); ESC in
// the wait before the redial brings the main list back.
bool CalledAndRefused(TerminalSession& s, const fs::path& log, const std::string& uri) {
  if (!InviteCame(s, log, uri) || !s.WaitForRow(25, "Busy!")) return false;
  s.Type(keys::kEsc);
  return MainListShows(s);
}

TEST(SipAddresses, ATypedAddressIsKeptAsTypedAndCalledAsItStands) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  SipDialer d(kRows, kSippPort, MacroSettings());
  ASSERT_TRUE(d.started) << d.s->ScreenText();
  TerminalSession& s = *d.s;
  const fs::path log = d.dir.path() / "sipp.log";
  const auto far = BusyFarEnd(d.dir.path(), log);
  ASSERT_TRUE(Sipp::Listens());

  s.Type(keys::kF1);
  ASSERT_TRUE(s.WaitForText(kMenuTitle)) << s.ScreenText();
  s.Type(keys::kEnter);
  ASSERT_TRUE(s.WaitForText("Add to The Tavlik's list")) << s.ScreenText();
  s.TypeText("Jade Cab");
  s.Type(keys::kTab);
  s.Type(keys::kTab);
  // Without "sip:" the letters are macros, in capitals; after it, as typed.
  s.TypeText("ab");
  ASSERT_TRUE(s.WaitForRow(21, "AB")) << s.ScreenText();
  s.Type(keys::kBackspace);
  s.Type(keys::kBackspace);
  // A "sip:" typed only in part is no number to keep.
  s.TypeText("s");
  const int before = s.BellCount();
  s.Type(keys::kF1);
  EXPECT_EQ(s.BellsAfter(before, 2), 2);
  s.Type(keys::kEnd);
  s.TypeText("ip:Jade.Cab_1@");
  ASSERT_TRUE(s.WaitForRow(21, "sip:Jade.Cab_1@")) << s.ScreenText();
  // No host after the "@": refused with two beeps, said, nothing written.
  const int bells = s.BellCount();
  s.Type(keys::kF1);
  EXPECT_TRUE(s.WaitForRow(25, "Not a SIP address: sip:USER@HOST or sip:USER"))
      << s.ScreenText();
  EXPECT_EQ(s.BellsAfter(bells, 2), 2);
  EXPECT_EQ(d.dir.Read("tavlik.lst"), ListFileBytes(kRows));
  s.Type(keys::kEnd);
  s.Type(keys::kBackspace);
  s.Type(keys::kF1);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  const std::vector<std::string> lines = CrlfLines(d.dir.Read("tavlik.lst"));
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[8], "sip:Jade.Cab_1" + std::string(60 - 14, ' '));

  // At the account's host, its letters and its 1 as they stand.
  s.Type(keys::kEnd);
  s.Settle();
  s.Type(keys::kEnter);
  ASSERT_TRUE(CalledAndRefused(s, log, "sip:Jade.Cab_1@127.0.0.1:15070"))
      << s.ScreenText();
  s.Type(keys::kEsc);
  EXPECT_EQ(s.WaitExit(), 0);
}

TEST(SipAddresses, ASipLinkIsOfferedAndCalledAsTheAddress) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  const std::vector<ListRow> rows = {{"Far Phone", "", "5551234", 0},
                                     {"Carol", "at home", "sip:Carol", 2},
                                     {"Written By Hand", "", "sip:x@-bad;a=b", 0}};
  SipDialer d(rows, kSippPort, SipSettingsBytes(), kDialerPort,
              {"--sip", "sip:Carol@127.0.0.1:15070;transport=udp"});
  ASSERT_TRUE(d.started) << d.s->ScreenText();
  TerminalSession& s = *d.s;
  const fs::path log = d.dir.path() / "sipp.log";
  const auto far = BusyFarEnd(d.dir.path(), log);
  ASSERT_TRUE(Sipp::Listens());
  EXPECT_TRUE(s.WaitForRow(25, "Link: sip:Carol@127.0.0.1:15070   ENTER=dial it"))
      << s.ScreenText();
  s.Type(keys::kEnter);
  // The entry of that address is the one called: its sip:Carol is at the
  // account's host, which the link names.
  EXPECT_TRUE(s.WaitForRow(11, "at home")) << s.ScreenText();
  ASSERT_TRUE(CalledAndRefused(s, log, "sip:Carol@127.0.0.1:15070")) << s.ScreenText();

  // An address no entry screen would have taken, written into the file by
  // hand: said, and nothing goes to baresip.
  s.Type(keys::kEnd);
  s.Settle();
  s.Type(keys::kEnter);
  EXPECT_TRUE(s.WaitForRow(25, "Not a SIP address: sip:x@-bad;a=b")) << s.ScreenText();
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  s.Settle();
  EXPECT_EQ(Occurrences(d.dir.Read("sipp.log"), "INVITE sip:"), 1)
      << d.dir.Read("sipp.log");
  s.Type(keys::kEsc);
  EXPECT_EQ(s.WaitExit(), 0);
}

TEST(SipAddresses, AModemRefusesASipAddressInWordsAndDialsNothingForIt) {
  const std::vector<ListRow> rows = {{"Alice SIP", "", "sip:alice@example.org", 0},
                                     {"Bob", "", "5550100", 0}};
  DialerOnModem d(ListFileBytes(rows), SettingsBytes());
  TerminalSession& s = *d.s;
  const std::string said = "SIP address: dialled only with --sip";
  s.Type(keys::kEnter);
  EXPECT_TRUE(s.WaitForRow(25, said)) << s.ScreenText();
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  s.Settle();
  EXPECT_EQ(d.sim->Received(), "");  // the port was not even opened

  // A run of both: the address is said and its tag goes, the number is
  // dialled.
  s.Type(" ");
  s.Settle();
  s.Type(keys::kEnter);
  EXPECT_TRUE(s.WaitForRow(25, said)) << s.ScreenText();
  EXPECT_TRUE(d.WaitSent("ATDT5550100")) << d.sim->Received();
  EXPECT_EQ(d.sim->Received().find("alice"), std::string::npos);
}

}  // namespace
}  // namespace tavlik::testing
