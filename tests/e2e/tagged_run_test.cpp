// The end of a run of tagged entries: a typed number dialled afterwards is
// redialled as itself, and an entry refused for its macros lets go of the
// modem and the dialing window. Tags that follow their entries when another
// program changes the list during a call of the run.
#include "call_helpers.h"
#include "fault_helpers.h"

namespace tavlik::testing {
namespace {

constexpr std::string_view kManualItem = "M";
constexpr std::string_view kNotDialled =
    " That entry was changed or deleted by another program; not dialled. ";

// ENTER at the lift prompt, the call timer, ESC, then F1 on the final notes:
// back on the main list.
bool PickUpAndFinish(TerminalSession& s) {
  s.Type(keys::kEnter);
  if (!ShowsRow(s, 19, kTimerHelp)) return false;
  s.Type(keys::kEsc);
  if (!ShowsRow(s, 2, kFinalNotes)) return false;
  s.Type(keys::kF1);
  return MainListShows(s);
}

TEST(TaggedRun, TypedNumberAfterAFinishedRunIsRedialledAsItself) {
  const std::vector<ListRow> rows = {{"Tagged", "", "41", 0}, {"Other", "", "42", 0}};
  // BUSY for the first two dials of 555; the third gets no answer, so it
  // is picked up however long the machine takes.
  DialerOnModem d(ListFileBytes(rows), SettingsBytes(), {{"555", "BUSY", 0.5, false, 2}});
  TerminalSession& s = *d.s;

  // A run of one tagged entry, answered and finished.
  s.Type("+");
  s.Settle();
  s.Type(keys::kUp);
  s.Settle();
  s.Type(keys::kEnter);
  ASSERT_TRUE(d.FastDial(0)) << s.ScreenText();
  EXPECT_TRUE(RowHas(s, 10, "Tagged"));
  ASSERT_TRUE(PickUpAndFinish(s)) << s.ScreenText();
  const std::string listAfterRun = d.dir.Read("tavlik.lst");
  const std::string logAfterRun = d.dir.Read("tavlik.log");
  ASSERT_EQ(CrlfLines(logAfterRun).size(), 3u);

  // The typed number gets BUSY twice: each redial dials it again.
  ASSERT_TRUE(d.OpenMenuItem(kManualItem));
  ASSERT_TRUE(ShowsRow(s, 10, "Manual Dialing")) << s.ScreenText();
  s.TypeText("555");
  const std::size_t manual = d.Mark();
  s.Type(keys::kEnter);
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    ASSERT_TRUE(d.FastCommands(attempt == 1 ? manual : d.dialEnd)) << s.ScreenText();
    EXPECT_TRUE(RowHas(s, 10, "Dialing")) << s.ScreenText();
    EXPECT_TRUE(RowHas(s, 12, "555"));
    ASSERT_TRUE(
        s.WaitUntil([&] { return Occurrences(d.sim->Sent(), "BUSY") >= attempt; }));
  }
  ASSERT_TRUE(d.FastDial(d.dialEnd)) << s.ScreenText();

  // Picked up and finished: no dial after it, so the dials are counted on
  // the main list. Logged as the typed number, no entry counted.
  ASSERT_TRUE(PickUpAndFinish(s)) << s.ScreenText();
  EXPECT_EQ(Occurrences(d.sim->Received(), "ATDT555\r"), 3) << d.sim->Received();
  EXPECT_EQ(Occurrences(d.sim->Received(), "ATDT41\r"), 1) << d.sim->Received();
  EXPECT_EQ(Occurrences(d.sim->Received(), "ATDT42\r"), 0) << d.sim->Received();
  EXPECT_EQ(d.dir.Read("tavlik.lst"), listAfterRun);
  const std::vector<std::string> log = CrlfLines(d.dir.Read("tavlik.log"));
  ASSERT_EQ(log.size(), 4u);
  EXPECT_TRUE(log[2].starts_with(" Tagged ")) << log[2];
  EXPECT_TRUE(log[3].starts_with(" 555 ")) << log[3];
}

// The cells of rows 9-14, columns 42-43, where the dialing window's right
// edge stands beside the list window.
std::vector<ScreenCell> EdgeCells(const TerminalSession& s) {
  std::vector<ScreenCell> cells;
  for (int row = 9; row <= 14; ++row) {
    for (int col = 42; col <= 43; ++col) cells.push_back(s.Cell(row, col));
  }
  return cells;
}

bool SameCells(const std::vector<ScreenCell>& a, const std::vector<ScreenCell>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].glyph != b[i].glyph || a[i].fg != b[i].fg || a[i].bg != b[i].bg)
      return false;
  }
  return true;
}

TEST(TaggedRun, MacroCycleMetInTheRunLetsGoOfThePortAndTheWindow) {
  // C stands for D and D for C; the second tagged entry's number is a cycle.
  const std::vector<ListRow> rows = {{"Busy one", "", "51", 0}, {"Cycle", "", "C1", 0}};
  DialerOnModem d(ListFileBytes(rows), SettingsBytes("", {"", "", "D", "C"}),
                  {{"51", "BUSY", 0.5, false}});
  TerminalSession& s = *d.s;
  const std::string lock = LockPathOf(*d.sim);
  const std::vector<ScreenCell> idle = EdgeCells(s);
  ASSERT_EQ(idle.front().glyph, kLightShade);

  s.Type("+");
  s.Type("+");
  s.Settle();
  s.Type(keys::kEnter);
  ASSERT_TRUE(d.FastDial(0)) << s.ScreenText();
  EXPECT_TRUE(RowHas(s, 10, "Busy one"));
  EXPECT_EQ(LockOwner(lock), s.pid());
  ASSERT_TRUE(ShowsRow(s, 25, "Busy!")) << s.ScreenText();
  const int bells = s.BellCount();

  // After the 2 s wait the cycle entry is refused with two beeps.
  ASSERT_TRUE(s.WaitUntil([&] { return s.BellCount() >= bells + 2; })) << s.ScreenText();
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  EXPECT_TRUE(s.WaitUntil([&] { return d.sim->LineClosedByDialer(); }));
  EXPECT_NE(LockOwner(lock), s.pid());
  EXPECT_TRUE(SameCells(EdgeCells(s), idle)) << s.ScreenText();
  EXPECT_FALSE(RowHas(s, 13, "Try #")) << s.ScreenText();
  EXPECT_EQ(Occurrences(d.sim->Received(), "ATDT"), 1);

  // The list still works: the next ENTER dials the busy entry on a new port.
  const std::size_t mark = d.Mark();
  s.Type(keys::kEnter);
  ASSERT_TRUE(d.FastDial(mark)) << s.ScreenText();
  EXPECT_EQ(LockOwner(lock), s.pid());
}

const std::vector<ListRow> kRunRows = {{"Ann", "", "41", 0},
                                       {"Bob", "", "42", 0},
                                       {"Cid", "", "43", 0},
                                       {"Dan", "", "44", 0},
                                       {"Eve", "", "45", 0}};

// Ann to Eve dial 41 to 45; Bob, Dan and Eve are tagged and the run is on
// Bob's call, its timer running.
struct RunOnBob {
  RunOnBob() : d(ListFileBytes(rows), SettingsBytes()) {
    TerminalSession& s = *d.s;
    for (std::string_view key : {keys::kDown, std::string_view("+"), keys::kDown,
                                 std::string_view("+"), std::string_view("+")}) {
      s.Type(key);
    }
    s.Settle();
    s.Type(keys::kEnter);
    EXPECT_TRUE(d.FastDial(0)) << s.ScreenText();
    EXPECT_TRUE(RowHas(s, 10, "Bob")) << s.ScreenText();
    s.Type(keys::kEnter);
    EXPECT_TRUE(ShowsRow(s, 19, kTimerHelp)) << s.ScreenText();
  }

  // ESC ends the timer, F1 the final notes; the mark is where the modem's
  // transcript stood before.
  std::size_t EndCall() {
    const std::size_t mark = d.Mark();
    d.s->Type(keys::kEsc);
    EXPECT_TRUE(ShowsRow(*d.s, 2, kFinalNotes)) << d.s->ScreenText();
    d.s->Type(keys::kF1);
    return mark;
  }

  const std::vector<ListRow>& rows = kRunRows;
  DialerOnModem d;
};

TEST(TaggedRun, TagsGoWithTheirEntriesWhenAnotherProgramChangesTheList) {
  RunOnBob run;
  TerminalSession& s = *run.d.s;
  // Another program deletes Ann and the tagged Eve, and inserts two entries
  // after Bob: by position, the tags would now stand on Cid and Dan.
  const std::vector<ListRow> changed = {{"Bob", "", "42", 0},
                                        {"Xia", "", "46", 0},
                                        {"Yan", "", "47", 0},
                                        {"Cid", "", "43", 0},
                                        {"Dan", "", "44", 0}};
  run.d.dir.Write("tavlik.lst", ListFileBytes(changed));

  // The run goes on with Dan, the one entry still tagged; then Eve's turn
  // says that she is gone, and a key ends the run on the main list.
  ASSERT_TRUE(run.d.FastDial(run.EndCall())) << s.ScreenText();
  EXPECT_TRUE(RowHas(s, 10, "Dan")) << s.ScreenText();
  s.Type(keys::kEnter);
  ASSERT_TRUE(ShowsRow(s, 19, kTimerHelp)) << s.ScreenText();
  run.EndCall();
  ASSERT_TRUE(ShowsRow(s, 25, kNotDialled)) << s.ScreenText();
  s.Type(" ");
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  const std::string sent = run.d.sim->Received();
  for (const auto& [number, times] : std::vector<std::pair<std::string, int>>{
           {"41", 0}, {"42", 1}, {"43", 0}, {"44", 1}, {"45", 0}, {"46", 0}, {"47", 0}}) {
    EXPECT_EQ(Occurrences(sent, "ATDT" + number + "\r"), times) << number << "\n" << sent;
  }

  // Each call is counted and logged under the entry that was called.
  EXPECT_EQ(run.d.dir.Read("tavlik.lst"), ListFileBytes({{"Bob", "", "42", 1},
                                                         {"Xia", "", "46", 0},
                                                         {"Yan", "", "47", 0},
                                                         {"Cid", "", "43", 0},
                                                         {"Dan", "", "44", 1}}));
  const std::vector<std::string> log = CrlfLines(run.d.dir.Read("tavlik.log"));
  ASSERT_EQ(log.size(), 4u);
  EXPECT_TRUE(log[2].starts_with(" Bob ")) << log[2];
  EXPECT_TRUE(log[3].starts_with(" Dan ")) << log[3];
  EXPECT_EQ(s.ScreenText().find("\u25BA"), std::string::npos) << s.ScreenText();
}

// During Bob's call another program changes the number of the tagged Dan,
// or deletes him: when the run comes to him, row 25 says so with two beeps
// and he is not dialled, neither his old number nor his new one; a key goes
// on with Eve, the last one tagged, and the run ends on the main list with
// no tag left. Each call is counted where its entry now stands.
TEST(TaggedRun, AnEntryChangedOrDeletedDuringACallIsSaidWhenItsTurnComes) {
  const std::vector<ListRow>& rows = kRunRows;
  struct Case {
    const char* what;
    std::vector<ListRow> changed;
  };
  const std::vector<Case> cases = {
      {"Dan's number changed",
       {rows[0], rows[1], rows[2], {"Dan", "", "49", 0}, rows[4]}},
      {"Dan deleted", {rows[0], rows[1], rows[2], rows[4]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunOnBob run;
    TerminalSession& s = *run.d.s;
    run.d.dir.Write("tavlik.lst", ListFileBytes(c.changed));
    const int bells = s.BellCount();
    const std::size_t mark = run.EndCall();
    ASSERT_TRUE(ShowsRow(s, 25, kNotDialled)) << s.ScreenText();
    EXPECT_EQ(s.BellsAfter(bells, 2), 2);
    EXPECT_FALSE(RowHas(s, 13, "Try #"))
        << "the dialing window is left: " << s.ScreenText();
    EXPECT_EQ(run.d.sim->Received().size(), mark) << run.d.sim->Received();

    s.Type(" ");
    ASSERT_TRUE(run.d.FastDial(mark)) << s.ScreenText();
    EXPECT_TRUE(RowHas(s, 10, "Eve")) << s.ScreenText();
    ASSERT_TRUE(PickUpAndFinish(s)) << s.ScreenText();
    const std::string sent = run.d.sim->Received();
    for (const auto& [number, times] : std::vector<std::pair<std::string, int>>{
             {"42", 1}, {"44", 0}, {"49", 0}, {"45", 1}}) {
      EXPECT_EQ(Occurrences(sent, "ATDT" + number + "\r"), times) << number << "\n"
                                                                  << sent;
    }
    std::vector<ListRow> counted = c.changed;
    counted[1].calls = 1;
    counted.back().calls = 1;
    EXPECT_EQ(run.d.dir.Read("tavlik.lst"), ListFileBytes(counted));
    EXPECT_EQ(s.ScreenText().find("\u25BA"), std::string::npos) << s.ScreenText();
  }
}

// Another program changes the called entry itself: its count has nowhere to
// go. Row 25 says so, two beeps, a key, and the whole screen is painted
// again; the tags left still stand on their entries, and ENTER goes on.
TEST(TaggedRun, ACountWithNoEntryToTakeItIsSaidAndTheRunCanGoOn) {
  RunOnBob run;
  TerminalSession& s = *run.d.s;
  std::vector<ListRow> changed = {{"Bob", "moved away", "42", 0},
                                  {"Cid", "", "43", 0},
                                  {"Dan", "", "44", 0},
                                  {"Eve", "", "45", 0}};
  run.d.dir.Write("tavlik.lst", ListFileBytes(changed));
  const int bells = s.BellCount();
  run.EndCall();
  ASSERT_TRUE(ShowsRow(s, 25, "The call was logged, but its count could not be saved."))
      << s.ScreenText();
  EXPECT_EQ(s.BellsAfter(bells, 2), 2);
  EXPECT_TRUE(s.Running());
  EXPECT_EQ(run.d.dir.Read("tavlik.lst"), ListFileBytes(changed));
  const std::vector<std::string> log = CrlfLines(run.d.dir.Read("tavlik.log"));
  ASSERT_EQ(log.size(), 3u);
  EXPECT_TRUE(log[2].starts_with(" Bob ")) << log[2];

  s.Type("x");
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  EXPECT_FALSE(RowHas(s, 13, "Try #")) << s.ScreenText();
  EXPECT_FALSE(RowHas(s, 25, "count could not be saved")) << s.ScreenText();
  // Dan (row 14) and Eve (row 15) keep their tags; nothing else has one.
  EXPECT_EQ(Occurrences(s.ScreenText(), "\u25BA"), 2) << s.ScreenText();
  EXPECT_TRUE(RowHas(s, 14, "\u25BA")) << s.ScreenText();
  EXPECT_TRUE(RowHas(s, 15, "\u25BA")) << s.ScreenText();

  const std::size_t mark = run.d.Mark();
  s.Type(keys::kEnter);
  ASSERT_TRUE(run.d.FastDial(mark)) << s.ScreenText();
  EXPECT_TRUE(RowHas(s, 10, "Dan")) << s.ScreenText();
}

}  // namespace
}  // namespace tavlik::testing
