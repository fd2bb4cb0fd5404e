// The calls record and the recent-calls window on the real binary: a day
// of real calls over the SIP line (one dialled and talked, a call the far
// phone gives up, a sipp caller who gives up) made into the record, shown
// newest first, called back (the entry counted), a caller added to the
// list from the window, the missed count in the version box, and
// --export-log's columns from it. A record with damaged lines, and a run
// without --sip, which writes no record and shows nothing of it.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "sip_helpers.h"

namespace tavlik::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kWindowTitle = "ENTER=call back  F1=add to list  ESC=back";
constexpr std::string_view kRecordHeader =
    "direction\tnumber\tname\tstart\tseconds\toutcome";
constexpr std::string_view kJane = "\"Jane Roe\" <sip:5557777@127.0.0.1>";

// The version box's last inner line.
std::string MissedLine(const TerminalSession& s) { return Cells(s, 21, 50, 76); }

bool MissedLineSays(TerminalSession& s, std::string_view text) {
  return s.WaitUntil([&] { return MissedLine(s).find(text) != std::string::npos; });
}

// The lines of the calls record, split at LF.
std::vector<std::string> RecordLines(const SipDialer& d) {
  std::vector<std::string> lines;
  std::string text = d.dir.Read("tavlik.calls");
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// The window's row for the nth call shown (from 1): its direction, name
// and number columns.
bool WindowRowShows(TerminalSession& s, int nth, std::string_view direction,
                    std::string_view name, std::string_view number) {
  return s.WaitUntil([&] {
    const std::string row = Cells(s, 11 + nth, 4, 53);
    return row.starts_with(std::string(direction)) && row.find(std::string(name)) == 9 &&
           row.find(std::string(number)) == 29;
  });
}

// The far phone calls the dialer's account and hangs up before it is
// answered: a missed call.
void FarPhoneGivesUp(SipDialer& d, FarPhone& far) {
  far.Send("dial", "sip:alice@127.0.0.1:" + std::to_string(kDialerPort));
  ASSERT_TRUE(d.s->WaitForRow(25, "Incoming call: Far Phone")) << d.s->RowText(25);
  far.Send("hangup");
}

TEST(RecentCalls, RealCallsAreShownNewestFirstCalledBackAndAdded) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  FarPhone far;
  SipDialer d(kRows, kFarPort);
  ASSERT_TRUE(d.started) << d.s->ScreenText();
  TerminalSession& s = *d.s;
  ASSERT_TRUE(d.Listening());
  EXPECT_TRUE(MissedLineSays(s, "F2=recent calls")) << s.ScreenText();

  // A call dialled and talked.
  ASSERT_TRUE(d.DialAnswered(far)) << s.ScreenText();
  s.Type(keys::kEsc);
  EXPECT_GE(ClockSeconds(d.SaveFinalNotes("first")), 0);
  // Two that come in and give up: missed, and counted at once.
  FarPhoneGivesUp(d, far);
  ASSERT_TRUE(MissedLineSays(s, "F2=recent calls, 1 missed")) << s.ScreenText();
  {
    Sipp caller(d.dir.path(), CallingScenario(std::string(kJane), GivesUpAfter(1s)), 1,
                {"127.0.0.1:" + std::to_string(kDialerPort)});
    ASSERT_TRUE(s.WaitForRow(25, "Incoming call: Jane Roe  5557777")) << s.RowText(25);
    ASSERT_TRUE(MissedLineSays(s, "F2=recent calls, 2 missed")) << s.ScreenText();
  }

  s.Type(keys::kF2);
  ASSERT_TRUE(ShowsRow(s, 10, kWindowTitle)) << s.ScreenText();
  EXPECT_TRUE(WindowRowShows(s, 1, "missed", "Jane Roe", "5557777")) << s.ScreenText();
  EXPECT_TRUE(WindowRowShows(s, 2, "missed", "Far Phone", "5551234")) << s.ScreenText();
  EXPECT_TRUE(WindowRowShows(s, 3, "dialled", "Far Phone", "5551234")) << s.ScreenText();
  // The date and time of the call and its length, zeros as the letter O.
  EXPECT_NE(Cells(s, 14, 54, 78).find(":OO:O"), std::string::npos) << s.RowText(14);
  EXPECT_TRUE(RowHas(s, 25, "Jane Roe  5557777  missed")) << s.RowText(25);
  s.Type(keys::kEsc);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  EXPECT_TRUE(MissedLineSays(s, "F2=recent calls ")) << MissedLine(s);
  EXPECT_EQ(MissedLine(s).find("missed"), std::string::npos) << MissedLine(s);

  // ENTER on the Far Phone's missed call dials the entry, which counts it.
  s.Type(keys::kF2);
  ASSERT_TRUE(ShowsRow(s, 10, kWindowTitle)) << s.ScreenText();
  s.Type(keys::kDown);
  s.Type(keys::kEnter);
  ASSERT_TRUE(far.Saw(s, "CALL_INCOMING", 2)) << s.ScreenText();
  far.Send("accept");
  ASSERT_TRUE(d.TimerRuns()) << s.ScreenText();
  s.Type(keys::kEsc);
  EXPECT_GE(ClockSeconds(d.SaveFinalNotes("called back")), 0);
  EXPECT_EQ(d.dir.Read("tavlik.lst"),
            ListFileBytes({{"Far Phone", "the test's baresip", "5551234", 6}, kRows[1]}));

  // F1 on Jane Roe's call: the add screen with her name and number.
  s.Type(keys::kF2);
  ASSERT_TRUE(WindowRowShows(s, 1, "dialled", "Far Phone", "5551234")) << s.ScreenText();
  s.Type(keys::kDown);
  s.Type(keys::kF1);
  ASSERT_TRUE(ShowsRow(s, 11, "Add to The Tavlik's list")) << s.ScreenText();
  EXPECT_TRUE(StartsAt(s, 15, 11, "Jane Roe ")) << s.RowText(15);
  EXPECT_TRUE(StartsAt(s, 21, 11, "5557777 ")) << s.RowText(21);
  s.Type(keys::kF1);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  const std::string list = d.dir.Read("tavlik.lst");
  EXPECT_NE(list.find(ListFileBytes({{"Jane Roe", "", "5557777", 0}})), std::string::npos)
      << list;
  EXPECT_NE(list.find(ListFileBytes({{"Far Phone", "the test's baresip", "5551234", 6}})),
            std::string::npos)
      << list;
  s.Type(keys::kEsc);
  ASSERT_EQ(s.WaitExit(), 0) << s.ScreenText();

  const std::vector<std::string> lines = RecordLines(d);
  ASSERT_EQ(lines.size(), 5U) << d.dir.Read("tavlik.calls");
  EXPECT_EQ(lines[0], kRecordHeader);
  const std::vector<std::string> starts = {
      "out\t5551234\tFar Phone\t", "in\t5551234\tFar Phone\t", "in\t5557777\tJane Roe\t",
      "out\t5551234\tFar Phone\t"};
  const std::vector<std::string> ends = {"\ttalked", "\t0\tmissed", "\t0\tmissed",
                                         "\ttalked"};
  for (std::size_t i = 0; i < starts.size(); ++i) {
    EXPECT_TRUE(lines[i + 1].starts_with(starts[i])) << lines[i + 1];
    EXPECT_TRUE(lines[i + 1].ends_with(ends[i])) << lines[i + 1];
  }

  // --export-log: the log's columns, then the record's.
  SessionOptions exportRun;
  exportRun.dir = d.dir.path();
  exportRun.args = {"--export-log", "csv"};
  TerminalSession exported(exportRun);
  ASSERT_TRUE(exported.WaitUntil([&] {
    return exported.Output().find("called back") != std::string::npos;
  })) << exported.Output();
  const std::string csv = exported.Output();
  EXPECT_NE(csv.find("Name,Date,Start,Length,Notes,Direction,Number,Started,Outcome"),
            std::string::npos)
      << csv;
  EXPECT_NE(csv.find(",first,dialled,5551234,"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",Missed call,missed,5557777,"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",called back,dialled,5551234,"), std::string::npos) << csv;
}

// A record with damaged lines among its calls: the window shows the calls
// it can read, nothing else, and dials none of the rest.
TEST(RecentCalls, DamagedLinesOfTheRecordAreNotShown) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  const ScratchDir dir;
  dir.Write("tavlik.calls",
            std::string(kRecordHeader) +
                "\n"
                "out\t5551234\tFar Phone\t2027-01-03T14:05:07+01:00\t65\t"
                "talked\n"
                "in\t5550000\tBroken\t2027-01-03T99:05:07+01:00\t0\tmissed\n"
                "garbage \x01\x02\xff\n" +
                std::string(5000, 'x') +
                "\n"
                "in\t+15557777\tJane Roe\t2027-01-03T15:00:00Z\t0\tdeclined\r\n"
                "in\t5551111\tCut Short\t2027-01-03T16:00:00Z\t0");
  const SessionOptions options = SipDialerFiles(dir, kRows, kFarPort, SipSettingsBytes(),
                                                kDialerPort, {"--sip"}, {});
  TerminalSession s(options);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  s.Type(keys::kF2);
  ASSERT_TRUE(ShowsRow(s, 10, kWindowTitle)) << s.ScreenText();
  EXPECT_TRUE(WindowRowShows(s, 1, "declined", "Jane Roe", "+15557777"))
      << s.ScreenText();
  EXPECT_TRUE(WindowRowShows(s, 2, "dialled", "Far Phone", "5551234")) << s.ScreenText();
  EXPECT_TRUE(StartsAt(s, 14, 3, std::string(75, ' '))) << s.RowText(14);
  EXPECT_EQ(s.ScreenText().find("Broken"), std::string::npos);
  EXPECT_EQ(s.ScreenText().find("Cut Short"), std::string::npos);
  s.Type(keys::kEsc);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  s.Type(keys::kEsc);
  EXPECT_EQ(s.WaitExit(), 0) << s.ScreenText();
}

// Without --sip (or --caller-id) there is no record and nothing of it on
// the screen: F2 is refused like any key the main list does not take.
TEST(RecentCalls, AModemWithoutCallerIdKeepsNoRecord) {
  DialerOnModem d(ListFileBytes(kRows), SettingsBytes());
  TerminalSession& s = *d.s;
  EXPECT_EQ(MissedLine(s), std::string(27, ' '));
  const int bells = s.BellCount();
  s.Type(keys::kF2);
  EXPECT_EQ(s.BellsAfter(bells, 1), 1);
  EXPECT_TRUE(MainListShows(s));
  s.Type(keys::kEnter);
  ASSERT_TRUE(s.WaitForRow(25, kLiftPhone)) << s.ScreenText();
  s.Type(keys::kEsc);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  s.Type(keys::kEsc);
  EXPECT_EQ(s.WaitExit(), 0);
  EXPECT_FALSE(fs::exists(d.dir.path() / "tavlik.calls"));
}

}  // namespace
}  // namespace tavlik::testing
