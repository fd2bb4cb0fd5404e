// A tel: link on the command line: the entry with its number highlighted,
// the number on row 25, and a dial only after ENTER.
#include <sys/wait.h>

#include "call_helpers.h"

namespace tavlik::testing {
namespace {

// The first entry of the list stands on this row, so the entry at index i of kRows is expected on
// row 12 + i: Ada on 12, Bob on 13, Cy on 14.
constexpr int kFirstNameRow = 12;

const std::vector<ListRow> kRows = {
    {"Ada", "first", "555-1001", 0},
    {"Bob", "second", "1-201-555-0123", 2},
    {"Cy", "third", "555-3003", 0},
    {"Dee", "fourth", "+1 201 555 0199~7", 5},
};

struct LinkDialer {
  explicit LinkDialer(const std::string& link, std::vector<std::string> more = {}) {
    dir.Write("tavlik.cnf", SettingsBytes());
    dir.Write("tavlik.lst", ListFileBytes(kRows));
    sim = std::make_unique<ModemSim>(dir.path());
    SessionOptions options;
    options.dir = dir.path();
    options.args = {"--com1", sim->link().string(), link};
    options.args.insert(options.args.end(), more.begin(), more.end());
    s = std::make_unique<TerminalSession>(options);
  }

  // Waits for the first dial's command, both carriage returns included.
  bool Dialled() {
    return s->WaitUntil([&] { return Occurrences(sim->Received(), "\r\r") == 1; }, 15s);
  }

  // From the lift-phone prompt: the call is taken, timed a moment, ended
  // and its final notes saved, into the log.
  bool TimeCall() {
    if (!s->WaitForRow(25, kLiftPhone, 15s)) return false;
    s->Type(keys::kEnter);
    if (!ShowsRow(*s, 19, kTimerHelp)) return false;
    s->Type(keys::kEsc);
    if (!ShowsRow(*s, 2, kFinalNotes)) return false;
    s->Type(keys::kF1);
    return MainListShows(*s);
  }

  // The name column of the log's one record.
  std::string LoggedName() const {
    const std::vector<std::string> log = CrlfLines(dir.Read("tavlik.log"));
    if (log.size() < 3) return "";
    std::string name = log[2].substr(1, 36);
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
  }

  ScratchDir dir;
  std::unique_ptr<ModemSim> sim;
  std::unique_ptr<TerminalSession> s;
};

// A double click of the left button on a cell, in the mouse mode the
// program turned on, as xterm reports it: SGR (1006), else X10's bytes.
std::string DoubleClick(const TerminalSession& s, int row, int col) {
  std::string click;
  if (s.Output().find("\x1b[?1006;1000h") != std::string::npos) {
    const std::string at = std::to_string(col) + ";" + std::to_string(row);
    click = "\x1b[<0;" + at + "M\x1b[<0;" + at + "m";
  } else {
    const std::string at{static_cast<char>(32 + col), static_cast<char>(32 + row)};
    click = "\x1b[M " + at + "\x1b[M#" + at;
  }
  return click + click;
}

TEST(Link, TheEntryOfTheLinksNumberIsHighlightedDialledOnlyOnEnterAndCounted) {
  LinkDialer d("tel:+1-201-555-0199;ext=7");
  TerminalSession& s = *d.s;
  ASSERT_TRUE(ShowsRow(s, 25, "Link: 0012015550199~7   ENTER=dial it")) << s.ScreenText();
  EXPECT_TRUE(BarOnRow(s, kFirstNameRow + 3));
  EXPECT_EQ(NameOnRow(s, kFirstNameRow + 3), "Dee");
  s.Settle();
  EXPECT_EQ(d.sim->Received(), "");  // the port is not even open

  s.Type(keys::kEnter);
  ASSERT_TRUE(ShowsRow(s, 25, "Preparing your modem...")) << s.ScreenText();
  EXPECT_TRUE(RowHas(s, 10, "Dee"));
  EXPECT_TRUE(RowHas(s, 11, "fourth"));
  ASSERT_TRUE(d.Dialled());
  EXPECT_TRUE(d.sim->Received().ends_with("ATDT0012015550199,7\r\r"))
      << d.sim->Received();
  ASSERT_TRUE(d.TimeCall()) << s.ScreenText();
  EXPECT_EQ(d.LoggedName(), "Dee");
  std::vector<ListRow> rows = kRows;
  rows[3].calls = 6;
  EXPECT_EQ(d.dir.Read("tavlik.lst"), ListFileBytes(rows));
  // Back on the list the offer is gone: row 25 shows the entry again.
  EXPECT_TRUE(s.WaitForRow(25, " fourth "));
}

// Bob's 1-201-555-0123 is near the link's number, not the link's number:
// the bar shows him, the call is the link's own.
TEST(Link, ANearNumberIsHighlightedButTheCallIsTheLinksNumber) {
  LinkDialer d("tel:+1-201-555-0123;ext=7");
  TerminalSession& s = *d.s;
  ASSERT_TRUE(ShowsRow(s, 25, "Link: 0012015550123~7   ENTER=dial it")) << s.ScreenText();
  EXPECT_TRUE(BarOnRow(s, kFirstNameRow + 1));
  s.Type(keys::kEnter);
  ASSERT_TRUE(d.Dialled());
  EXPECT_TRUE(d.sim->Received().ends_with("ATDT0012015550123,7\r\r"))
      << d.sim->Received();
  EXPECT_TRUE(RowHas(s, 10, "Dialing")) << s.ScreenText();
  EXPECT_FALSE(RowHas(s, 10, "Bob"));
  EXPECT_TRUE(RowHas(s, 11, "- No Description -"));
  EXPECT_TRUE(RowHas(s, 12, "OO12O1555O123~7")) << s.ScreenText();
  ASSERT_TRUE(d.TimeCall()) << s.ScreenText();
  EXPECT_EQ(d.LoggedName(), "0012015550123~7");
  EXPECT_EQ(d.dir.Read("tavlik.lst"), ListFileBytes(kRows));  // no count changed
}

TEST(Link, MovingTheBarForgetsTheLink) {
  LinkDialer d("callto:+12015550123");
  TerminalSession& s = *d.s;
  ASSERT_TRUE(ShowsRow(s, 25, "Link: 0012015550123")) << s.ScreenText();
  s.Type(keys::kDown);
  ASSERT_TRUE(s.WaitForRow(25, " third "));
  s.Type(keys::kUp);
  ASSERT_TRUE(s.WaitForRow(25, " second "));
  s.Type(keys::kEnter);
  ASSERT_TRUE(d.Dialled()) << d.sim->Received();
  // The entry's own number, not the link's.
  EXPECT_TRUE(d.sim->Received().ends_with("ATDT12015550123\r\r")) << d.sim->Received();
}

// A double click is the mouse's pick: the entry under it is dialled, even
// the one the link's offer stands on.
TEST(Link, ADoubleClickDialsTheEntryClickedNotTheLink) {
  for (const int row : {kFirstNameRow + 2, kFirstNameRow + 1}) {
    SCOPED_TRACE(row);
    LinkDialer d("tel:+1-201-555-0123");
    TerminalSession& s = *d.s;
    ASSERT_TRUE(ShowsRow(s, 25, "Link: 0012015550123")) << s.ScreenText();
    ASSERT_TRUE(BarOnRow(s, kFirstNameRow + 1));
    s.Type(DoubleClick(s, row, 20));
    ASSERT_TRUE(d.Dialled()) << d.sim->Received();
    const bool cy = row == kFirstNameRow + 2;
    EXPECT_TRUE(
        d.sim->Received().ends_with(cy ? "ATDT5553003\r\r" : "ATDT12015550123\r\r"))
        << d.sim->Received();
    EXPECT_TRUE(RowHas(s, 10, cy ? "Cy" : "Bob")) << s.ScreenText();
  }
}

TEST(Link, ANumberNotInTheListLeavesTheBarAndDialsAsTyped) {
  LinkDialer d("tel:*21%23");
  TerminalSession& s = *d.s;
  ASSERT_TRUE(ShowsRow(s, 25, "Link: *21#")) << s.ScreenText();
  EXPECT_TRUE(BarOnRow(s, kFirstNameRow));
  s.Type(keys::kEnter);
  ASSERT_TRUE(d.Dialled());
  EXPECT_TRUE(d.sim->Received().ends_with("ATDT*21#\r\r")) << d.sim->Received();
  EXPECT_TRUE(RowHas(s, 10, "Dialing"));
  ASSERT_TRUE(s.WaitForRow(25, kLiftPhone, 15s));
  s.Type(keys::kEsc);
  ASSERT_TRUE(MainListShows(s));
  EXPECT_EQ(d.dir.Read("tavlik.lst"), ListFileBytes(kRows));
}

TEST(Link, PostDialDigitsFollowAfterAPause) {
  LinkDialer d("tel:555;postd=pp1234%23");
  TerminalSession& s = *d.s;
  ASSERT_TRUE(ShowsRow(s, 25, "Link: 555~~1234#   ENTER=dial it")) << s.RowText(25);
  s.Type(keys::kEnter);
  ASSERT_TRUE(d.Dialled());
  EXPECT_TRUE(d.sim->Received().ends_with("ATDT555,,1234#\r\r")) << d.sim->Received();
}

TEST(Link, WhatALinkCannotCarryIsRefusedInWords) {
  LinkDialer d("tel:555-0123;isub=9");
  TerminalSession& s = *d.s;
  const int status = s.WaitExit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(s.Output().find("tavlik: cannot dial tel:555-0123;isub=9: an ISDN "
                            "subaddress (;isub=) cannot be dialled"),
            std::string::npos)
      << s.Output();
  EXPECT_EQ(d.sim->Received(), "");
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
