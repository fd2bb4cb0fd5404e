// The modem's timed waits, its preparation and the status row, run on a
// scripted console and a clock that moves only when the program waits; the
// modem is the master side of a pty pair.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "dialing/dial_text.h"
#include "dialing/settings_file.h"
#include "fake_clock.h"
#include "lines/line_kinds.h"
#include "scripted_console.h"
#include "shell/app.h"
#include "shell/line_waits.h"
#include "shell/status_row.h"

namespace tavlik {
namespace {

using namespace std::chrono_literals;
using textwin::Key;
using textwin::KeyCode;
using textwin::WaitResult;

using testing::FakeClock;
using testing::ScriptedConsole;
using testing::TimedKey;

// The key's other fields keep their defaults; this is for keys that carry no character.
Key Plain(KeyCode code) { return Key{code}; }
Key Char(char c) { return Key{KeyCode::Char, static_cast<std::uint8_t>(c)}; }

struct Rig {
  FakeClock clock;
  ScriptedConsole console{clock};
  textwin::Kit kit{console};
  App app{kit, clock, Options{}};
  // The rig owns this descriptor and closes it in its destructor; -1 means that no modem was
  // opened.
  int master = -1;

  int modemFd = -1;     // where each wait collects what the modem received
  bool answers = true;  // the modem answers each command line "OK"
  std::vector<std::pair<long, std::string>> received;  // (fake ms, line)
  std::vector<long> lateWaits;  // fake times of waits longer than the clock's second

  Rig() {
    console.onWait = [this](int timeoutMs) {
      Collect();
      if (timeoutMs > clock.MillisToNextSecond()) lateWaits.push_back(clock.ms);
    };
    GiveDefaults(app.settings);
  }
  ~Rig() {
    app.line->Close();
    if (master >= 0) ::close(master);
  }
  // The modem line on these devices.
  void UseModem(const std::string& com1, const std::string& com2 = "/dev/ttyS1") {
    LineNeeds needs;
    needs.modem.com1 = com1;
    needs.modem.com2 = com2;
    app.UseLine(MakeHayesLine(needs));
  }
  // Opens the modem channel on a fresh pty pair.
  void OpenModem() {
    int slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave);
    UseModem(name);
    OpenLine(app);
    modemFd = master;
  }
  std::string Row(int row, int first = 1, int last = 80) const {
    return kit.picture().RowText(row, first, last);
  }
  // Row 25's time of day at each showing of the picture.
  std::vector<std::string> ShownClocks() const {
    std::vector<std::string> clocks;
    for (const textwin::Picture& frame : console.frames) {
      clocks.push_back(frame.RowText(25, 69, 79));
    }
    return clocks;
  }

 private:
  // Every line the program sends ends in CR; a line written before this
  // wait is complete on the master side within a moment.
  void Collect() {
    // Tests that open no modem still wait, and have nothing to collect.
    if (modemFd < 0) return;
    std::string bytes;
    pollfd p{modemFd, POLLIN, 0};
    // The 300 ms are real time and leave the fake clock alone. They are spent while nothing has
    // come or the last line lacks its CR; once the bytes end in CR, poll only looks for more
    // without waiting. A wait before which nothing was sent therefore costs 300 ms of test time.
    while (::poll(&p, 1, bytes.empty() || bytes.back() != '\r' ? 300 : 0) > 0) {
      char buf[512];
      ssize_t n = ::read(modemFd, buf, sizeof buf);
      if (n <= 0) break;
      bytes.append(buf, static_cast<size_t>(n));
    }
    // Each pass takes one line off the front together with its CR, so "ATZ\rAT M1\r" gives two
    // entries with the same time. What is left after the last CR is checked below.
    for (size_t cr; (cr = bytes.find('\r')) != std::string::npos;
         bytes.erase(0, cr + 1)) {
      received.emplace_back(clock.ms, bytes.substr(0, cr));
      // With answers off the lines are still recorded; only the reply is left out.
      if (answers) {
        EXPECT_EQ(::write(modemFd, "\r\nOK\r\n", 6), 6);
      }
    }
    EXPECT_EQ(bytes, "") << "a line without its CR";
  }
};

TEST(ModemWait, LastsItsSecondsOrEndsAtEnterOrEsc) {
  struct Case {
    const char* name;
    int seconds;
    long startMs;
    std::vector<TimedKey> keys;
    long endsAt;
    bool enter, abort;
  };
  const std::vector<Case> cases = {
      {"zero counts as one", 0, 0, {}, 1000, false, false},
      {"negative counts as one", -5, 0, {}, 1000, false, false},
      {"whole seconds", 3, 0, {}, 3000, false, false},
      {"from inside a second", 2, 250, {}, 2250, false, false},
      {"ENTER ends it", 3, 0, {{1500, Plain(KeyCode::Enter)}}, 1500, true, false},
      {"ESC ends it", 3, 0, {{400, Plain(KeyCode::Esc)}}, 400, false, true},
      {"other keys are thrown away",
       2,
       0,
       {{300, Char('x')}, {700, Plain(KeyCode::Down)}, {900, Plain(KeyCode::F1)}},
       2000,
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.clock.ms = c.startMs;
    rig.console.keys.assign(c.keys.begin(), c.keys.end());
    const WaitEnd ended = LineWait(rig.app, c.seconds);
    EXPECT_EQ(rig.clock.ms, c.endsAt);
    EXPECT_EQ(ended == WaitEnd::Enter, c.enter);
    EXPECT_EQ(ended == WaitEnd::Esc, c.abort);
    EXPECT_TRUE(rig.console.keys.empty());
    // It sleeps until the clock's next second at most, and never for nothing.
    EXPECT_TRUE(rig.lateWaits.empty());
    for (int t : rig.console.timeouts) EXPECT_GT(t, 0);
  }
}

TEST(ModemWait, KeepsTheStatusClockCurrent) {
  Rig rig;
  rig.clock.startOfDay = 11 * 3600 + 59 * 60 + 59;
  LineWait(rig.app, 3);
  EXPECT_EQ(rig.ShownClocks(),
            (std::vector<std::string>{"11:59:59 am", "12:OO:OO pm", "12:OO:O1 pm"}));
}

// The lines of the preparation's commands (without their CR) at the fake
// times the modem gets them, and when the last wait ends, as
// PreparationCommands gives the commands and their waits.
struct Timeline {
  std::vector<std::pair<long, std::string>> lines;
  std::vector<PreparationPart> parts;
  long endsAt = 0;
};
Timeline Expected(const Settings& settings) {
  Timeline timeline;
  for (const PreparationCommand& command : PreparationCommands(settings)) {
    timeline.lines.emplace_back(timeline.endsAt,
                                command.line.substr(0, command.line.size() - 1));
    timeline.parts.push_back(command.part);
    timeline.endsAt += 1000L * command.waitSeconds;
  }
  return timeline;
}

TEST(PrepareModem, SendsItsCommandsEachWithItsWait) {
  struct Case {
    const char* name;
    std::string baud, init, hangUp;
  };
  const std::vector<Case> cases = {
      {"the defaults", "1200", "AT S7=45 M1 X4 V1 Q0 L3", "ATH0"},
      {"commands in parts on a fast line", "9600", "ATZ^M  AT M1~", "AT~H^MATH0~"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.app.settings.baudRate = c.baud;
    rig.app.settings.initString = c.init;
    rig.app.settings.hangUpCommand = c.hangUp;
    const Timeline expected = Expected(rig.app.settings);
    ASSERT_NO_FATAL_FAILURE(rig.OpenModem());
    rig.kit.PutText(25, 30, "left over", 7);

    EXPECT_EQ(PrepareLine(rig.app), PrepareOutcome::Done);
    EXPECT_EQ(rig.clock.ms, expected.endsAt);
    EXPECT_EQ(rig.received, expected.lines);
    EXPECT_EQ(rig.app.settings.initString, c.init);
    EXPECT_EQ(rig.app.settings.hangUpCommand, c.hangUp);

    EXPECT_EQ(rig.Row(25, 1, 35), " Preparing your modem...           ");
    EXPECT_EQ(rig.kit.picture().At(25, 2).attr, 31);
    EXPECT_EQ(rig.kit.picture().At(25, 30).attr, 31);
  }
}

// ESC in the wait of each command in turn: the initialization string's
// give the dial up, the others restart; nothing after it is sent.
TEST(PrepareModem, EscLeadsByTheWaitItEnds) {
  Settings settings;
  GiveDefaults(settings);
  settings.initString = "ATZ^MAT M1";
  const Timeline expected = Expected(settings);
  ASSERT_EQ(expected.parts.front(), PreparationPart::kHangUp);
  ASSERT_EQ(expected.parts.back(), PreparationPart::kInit);
  for (std::size_t i = 0; i < expected.lines.size(); ++i) {
    SCOPED_TRACE(expected.lines[i].second);
    Rig rig;
    rig.app.settings = settings;
    ASSERT_NO_FATAL_FAILURE(rig.OpenModem());
    rig.console.keys.push_back({expected.lines[i].first + 500, Plain(KeyCode::Esc)});
    EXPECT_EQ(PrepareLine(rig.app), expected.parts[i] == PreparationPart::kInit
                                        ? PrepareOutcome::AbandonDial
                                        : PrepareOutcome::Restart);
    const std::vector<std::pair<long, std::string>> sent(
        expected.lines.begin(), expected.lines.begin() + static_cast<long>(i) + 1);
    EXPECT_EQ(rig.received, sent);
    EXPECT_EQ(rig.app.settings.initString, settings.initString);
  }

  SCOPED_TRACE("ENTER only cuts a wait short");
  Rig rig;
  rig.app.settings = settings;
  ASSERT_NO_FATAL_FAILURE(rig.OpenModem());
  rig.console.keys.push_back({300, Plain(KeyCode::Enter)});
  EXPECT_EQ(PrepareLine(rig.app), PrepareOutcome::Done);
  EXPECT_EQ(rig.received.size(), expected.lines.size());
  EXPECT_EQ(rig.clock.ms, expected.endsAt - 700);
}

// A port with nothing on it takes every command and gives back nothing: it
// is told only once every command has had its wait.
TEST(PrepareModem, APortThatAnswersNothingIsSilent) {
  Rig rig;
  rig.answers = false;
  const Timeline expected = Expected(rig.app.settings);
  ASSERT_NO_FATAL_FAILURE(rig.OpenModem());
  EXPECT_EQ(PrepareLine(rig.app), PrepareOutcome::Silent);
  EXPECT_EQ(rig.received, expected.lines);
  EXPECT_EQ(rig.clock.ms, expected.endsAt);
}

TEST(ModemChannel, OpensThePortTheSettingsNameUnderTheModemTrap) {
  int master = -1, slave = -1;
  char name[256] = {};
  ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
  ::close(slave);
  Rig rig;
  rig.UseModem("/dev/no-such-modem", name);
  rig.app.settings.comPort = " 2";
  rig.app.trap = Step::Restart;
  OpenLine(rig.app);
  EXPECT_TRUE(rig.app.line->IsOpen());
  EXPECT_EQ(rig.app.trap, Step::ModemFailure);

  for (const char* port : {"1", "3", "0", ""}) {
    SCOPED_TRACE(port);
    rig.app.settings.comPort = port;
    rig.app.trap = Step::Restart;
    EXPECT_THROW(OpenLine(rig.app), Failure);
    EXPECT_EQ(rig.app.trap, Step::ModemFailure);
    EXPECT_FALSE(rig.app.line->IsOpen());  // the open port was closed first
  }
  ::close(master);
}

TEST(StatusRow, DateAndClockWriteOnlyTheirColumns) {
  struct Case {
    std::string date;
    long startOfDay;
    // The date ends in column 58 whatever its length: "│  July 4, 1993" takes 15 columns and so
    // starts at 44.
    int dateFrom;  // first column of "│  " + the long date
    std::string shown;
    std::string clock;
  };
  const std::vector<Case> cases = {
      {"07-04-1993", 17 * 3600 + 5 * 60 + 9, 44, "\xB3  July 4, 1993", " 5:O5:O9 pm"},
      {"09-30-2000", 0, 38, "\xB3  September 3O, 2OOO", "12:OO:OO am"},
      {"05-01-2024", 12 * 3600 + 10, 45, "\xB3  May 1, 2O24", "12:OO:1O pm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    Rig rig;
    rig.clock.date = c.date;
    rig.clock.startOfDay = c.startOfDay;
    // The filler marks each column, so any x that survives was not written to.
    rig.kit.PutRepeat(25, 1, 'x', 80, 7);
    rig.kit.PlaceCursor(25, 5);
    ShowStatusClock(rig.app);
    const std::string row = rig.Row(25);
    // String positions count from 0 and columns from 1, so column dateFrom is at dateFrom - 1.
    EXPECT_EQ(row.substr(0, c.dateFrom - 1), std::string(c.dateFrom - 1, 'x'));
    EXPECT_EQ(row.substr(c.dateFrom - 1, 58 - c.dateFrom + 1), c.shown);
    EXPECT_EQ(row.substr(58, 2), "xx");
    EXPECT_EQ(row.substr(60, 8), "\xB3 Time: ");
    EXPECT_EQ(row.substr(68, 11), c.clock);
    EXPECT_EQ(row.substr(79), "x");
    EXPECT_EQ(rig.kit.picture().At(25, 58).attr, 31);
    EXPECT_EQ(rig.kit.picture().At(25, 61).attr, 31);
    EXPECT_FALSE(rig.kit.cursor().visible);
  }
}

TEST(StatusRow, CallTimerShowsRealElapsedTimeEvenOverMidnight) {
  struct Case {
    long startOfDay;
    long elapsedMs;
    std::string shown;
  };
  // Parts of a second are dropped: 605999 ms is 605 whole seconds, shown as 10 minutes and 5
  // seconds. Hours do not wrap at 24.
  const std::vector<Case> cases = {
      {17L * 3600, 0, "OO:OO:OO"},
      {17L * 3600, 605999, "OO:1O:O5"},
      {86400 - 10, 20000, "OO:OO:2O"},               // 23:59:50 to 00:00:10
      {3600, (25 * 3600 + 61) * 1000L, "25:O1:O1"},  // more than a day
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    Rig rig;
    rig.clock.startOfDay = c.startOfDay;
    // The start is kept both as a clock value and as text. The text gives only a time of day,
    // which could not tell 25 hours from one.
    rig.app.call.started = rig.clock.Now();
    rig.app.call.startTime = rig.clock.TimeText();
    rig.kit.PutRepeat(25, 1, 'x', 80, 7);
    rig.clock.ms += c.elapsedMs;
    ShowCallTimer(rig.app);
    EXPECT_EQ(rig.app.call.lengthText, c.shown);
    // The timer fills columns 14 to 21; the x on either side must survive.
    EXPECT_EQ(rig.Row(25, 13, 22), "x" + c.shown + "x");
    EXPECT_EQ(rig.Row(25, 44, 58), "\xB3  July 4, 1993");
    EXPECT_EQ(rig.Row(25, 59, 80), std::string(22, 'x'));  // no clock here
  }
}

TEST(CallTimer, CountsWholeSecondsOfTheClockFromTheStart) {
  struct Case {
    long startMs;  // the call starts this far into the clock's 17:05:09
    long quitAt;   // "q" is typed then
    std::string length;
  };
  // What counts is how many whole seconds of the clock were passed, not the time elapsed: from 400
  // to 1100 is only 700 ms, yet it passes 1000 and counts as one. From 100 to 2050 passes 1000 and
  // 2000 and counts as two.
  const std::vector<Case> cases = {
      {0, 999, "OO:OO:OO"},
      {400, 1100, "OO:OO:O1"},  // 17:05:09.4 to 17:05:10.1
      {900, 1850, "OO:OO:O1"},
      {100, 2050, "OO:OO:O2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.startMs);
    Rig rig;
    rig.clock.ms = c.startMs;
    rig.console.keys.push_back({c.quitAt, Char('q')});
    EXPECT_EQ(RunCallTimer(rig.app), Step::FinishCall);
    EXPECT_EQ(rig.app.call.startTime, "17:05:09");
    EXPECT_EQ(rig.app.call.lengthText, c.length);
    EXPECT_EQ(rig.Row(25, 14, 21), c.length);
  }
}

}  // namespace
}  // namespace tavlik
