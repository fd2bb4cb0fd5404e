// A tel: link on the command line: the entry with its number highlighted,
// the number on row 25, and a dial only after ENTER.
#include "call_helpers.h"

namespace tavlik::testing {
namespace {

// The first entry of the list stands on this row, so the entry at index i of kRows is expected on
// row 12 + i: Ada on 12, Bob on 13, Cy on 14.
constexpr int kFirstNameRow = 12;

// Bob's number carries no international prefix, so a dial string tells its source: ATDT12015550123
// comes from the entry, ATDT0012015550123 from the link. The second fields differ because row 25
// shows them for the highlighted entry.
const std::vector<ListRow> kRows = {
    {"Ada", "first", "555-1001", 0},
    {"Bob", "second", "1-201-555-0123", 2},
    {"Cy", "third", "555-3003", 0},
};

// Members are destroyed in reverse order, so the session goes first, then the modem, and the
// folder both use goes last. Keep dir, sim, s in this order.
struct LinkDialer {
  explicit LinkDialer(const std::string& link, std::vector<std::string> more = {}) {
    dir.Write("tavlik.cnf", SettingsBytes());
    dir.Write("tavlik.lst", ListFileBytes(kRows));
    // The modem must exist before the session, whose --com1 argument is the path from sim->link().
    sim = std::make_unique<ModemSim>(dir.path());
    SessionOptions options;
    options.dir = dir.path();
    options.args = {"--com1", sim->link().string(), link};
    options.args.insert(options.args.end(), more.begin(), more.end());
    s = std::make_unique<TerminalSession>(options);
  }
  ScratchDir dir;
  std::unique_ptr<ModemSim> sim;
  std::unique_ptr<TerminalSession> s;
};

TEST(Link, ShowsTheNumberOnTheMatchingEntryAndDialsItOnlyOnEnter) {
  // The plus becomes 00, the hyphens go and the extension follows a tilde: 0012015550123~7. When
  // dialed, the tilde turns into a comma.
  LinkDialer d("tel:+1-201-555-0123;ext=7");
  TerminalSession& s = *d.s;
  ASSERT_TRUE(ShowsRow(s, 25, "Link: 0012015550123~7   ENTER=dial it")) << s.ScreenText();
  EXPECT_TRUE(BarOnRow(s, kFirstNameRow + 1));
  EXPECT_EQ(NameOnRow(s, kFirstNameRow + 1), "Bob");
  s.Settle();
  EXPECT_EQ(d.sim->Received(), "");  // the port is not even open

  s.Type(keys::kEnter);
  ASSERT_TRUE(ShowsRow(s, 25, "Preparing your modem...")) << s.ScreenText();
  EXPECT_TRUE(RowHas(s, 10, "Bob"));
  EXPECT_TRUE(RowHas(s, 11, "second"));
  EXPECT_TRUE(s.WaitUntil(
      [&] { return d.sim->Received().find("ATDT") != std::string::npos; }, 15s));
  // The double carriage return ends the dial command; waiting for it keeps the check below from
  // reading a half-received number.
  ASSERT_TRUE(
      s.WaitUntil([&] { return Occurrences(d.sim->Received(), "\r\r") == 1; }, 15s));
  EXPECT_TRUE(d.sim->Received().ends_with("ATDT0012015550123,7\r\r"))
      << d.sim->Received();
  ASSERT_TRUE(s.WaitForRow(25, kLiftPhone, 15s));
  s.Type(keys::kEsc);
  EXPECT_TRUE(MainListShows(s)) << s.ScreenText();
  // Back on the list the offer is gone: row 25 shows the entry again.
  EXPECT_TRUE(s.WaitForRow(25, " second "));
}

TEST(Link, MovingTheBarForgetsTheLink) {
  LinkDialer d("callto:+12015550123");
  TerminalSession& s = *d.s;
  ASSERT_TRUE(ShowsRow(s, 25, "Link: 0012015550123")) << s.ScreenText();
  s.Type(keys::kDown);
  ASSERT_TRUE(s.WaitForRow(25, " third "));
  // Bob is highlighted again, just as the link left him, so only the dialed number can show that
  // the link was dropped.
  s.Type(keys::kUp);
  ASSERT_TRUE(s.WaitForRow(25, " second "));
  s.Type(keys::kEnter);
  ASSERT_TRUE(
      s.WaitUntil([&] { return Occurrences(d.sim->Received(), "\r\r") == 1; }, 15s))
      << d.sim->Received();
  // The entry's own number, not the link's.
  EXPECT_TRUE(d.sim->Received().ends_with("ATDT12015550123\r\r")) << d.sim->Received();
}

TEST(Link, ANumberNotInTheListLeavesTheBarAndDialsAsTyped) {
  // %23 is the escaped form of #, so the number to dial is *21#.
  LinkDialer d("tel:*21%23");
  TerminalSession& s = *d.s;
  ASSERT_TRUE(ShowsRow(s, 25, "Link: *21#")) << s.ScreenText();
  EXPECT_TRUE(BarOnRow(s, kFirstNameRow));
  s.Type(keys::kEnter);
  ASSERT_TRUE(
      s.WaitUntil([&] { return Occurrences(d.sim->Received(), "\r\r") == 1; }, 15s));
  EXPECT_TRUE(d.sim->Received().ends_with("ATDT*21#\r\r")) << d.sim->Received();
  EXPECT_TRUE(RowHas(s, 10, "Dialing"));
  ASSERT_TRUE(s.WaitForRow(25, kLiftPhone, 15s));
  s.Type(keys::kEsc);
  ASSERT_TRUE(MainListShows(s));
  // Dialing a number that no entry has leaves the list file unchanged, byte for byte.
  EXPECT_EQ(d.dir.Read("tavlik.lst"), ListFileBytes(kRows));
}

TEST(Link, ALocalNumberShowsItsContext) {
  // Without a leading plus the number stays local: no 00 is added, and the context is only
  // displayed.
  LinkDialer d("tel:555-3003;phone-context=+1-201");
  TerminalSession& s = *d.s;
  ASSERT_TRUE(ShowsRow(s, 25, "Link: 5553003   ENTER=dial it   (local to +1-201)"))
      << s.RowText(25);
  EXPECT_TRUE(BarOnRow(s, kFirstNameRow + 2));  // Cy, 555-3003
}

TEST(Link, WithCallerIdTheOfferOutlivesTheModemsAnswerButNotARing) {
  LinkDialer d("tel:+1-201-555-0123", {"--caller-id"});
  TerminalSession& s = *d.s;
  ASSERT_TRUE(ShowsRow(s, 25, "Link: 0012015550123")) << s.ScreenText();
  // The caller-ID command is answered OK: the offer stays.
  ASSERT_TRUE(d.sim->WaitForReceived("AT+VCID=1\r"));
  // Once the modem has sent its OK, the check below can tell whether that answer cleared the
  // offer.
  ASSERT_TRUE(s.WaitUntil([&] { return d.sim->Sent().find("OK") != std::string::npos; }));
  s.Settle();
  EXPECT_TRUE(RowHas(s, 25, "Link: 0012015550123")) << s.RowText(25);

  // A call rings: its line takes row 25, and ENTER dials the entry, not the link.
  ASSERT_TRUE(d.sim->Inject("\r\nRING\r\n\r\nNMBR=5551001\r\n"));
  ASSERT_TRUE(s.WaitForRow(25, "Incoming call: ")) << s.RowText(25);
  s.Type(keys::kEnter);
  ASSERT_TRUE(
      s.WaitUntil([&] { return Occurrences(d.sim->Received(), "\r\r") >= 1; }, 15s))
      << d.sim->Received();
  // The caller's number is Ada's, yet Bob's is dialed: the ring ends the offer without moving the
  // bar.
  EXPECT_TRUE(d.sim->Received().ends_with("ATDT12015550123\r\r")) << d.sim->Received();
}

}  // namespace
}  // namespace tavlik::testing
