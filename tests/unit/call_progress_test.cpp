// The answer wait over any kind of line: each dial outcome leads its own way,
// whatever line reported it; the call timer's keypad tones. The line here is
// scripted; the Hayes modem's own words are in answer_watch_test and the
// end-to-end tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fake_clock.h"
#include "lines/line.h"
#include "scripted_console.h"
#include "shell/app.h"
#include "shell/steps.h"

namespace tavlik {
namespace {

using textwin::Key;
using textwin::KeyCode;

// A line that reports one result at the given fake time, or none.
class ScriptedLine final : public Line {
 public:
  ScriptedLine(const testing::FakeClock& clock, std::optional<DialResult> result, long at,
               bool hearsAnswer)
      : clock_(clock), result_(result), at_(at), hearsAnswer_(hearsAnswer) {}
  void Open() override { open_ = true; }
  bool IsOpen() const override { return open_; }
  PrepareOutcome Prepare(LineHost&) override { return PrepareOutcome::Done; }
  WaitEnd Dial(std::string_view, LineHost&) override { return WaitEnd::Elapsed; }
  bool HearsAnswer() const override { return hearsAnswer_; }
  int WatchFd() const override { return -1; }
  // A line that tells when its result is due, so that the wait wakes then.
  std::optional<std::chrono::milliseconds> AnswerWakeIn() const override {
    if (!tellsWake || !result_) return std::nullopt;
    return std::chrono::milliseconds(std::max(0L, at_ - clock_.ms));
  }
  std::optional<DialResult> TakeResult(bool) override {
    if (!result_ || clock_.ms < at_) return std::nullopt;
    takenAt = clock_.ms;
    const DialResult taken = *result_;
    result_ = std::exchange(next_, std::nullopt);
    at_ = nextAt_;
    return taken;
  }
  // A second result, reported from the fake time at on.
  void Then(long at, DialResult result) {
    nextAt_ = at;
    next_ = result;
  }
  WaitEnd HangUp(LineHost&) override {
    ++hangUps;
    return WaitEnd::Elapsed;
  }
  void GiveUp(LineHost&) override { ++givenUp; }
  void Close() override { open_ = false; }
  // A line that carries the call takes keypad tones in it.
  bool CarriesCall() const override { return carries; }
  bool SendTones(std::string_view keys) override {
    if (!carries) return false;
    tones += keys;
    return true;
  }
  void EndCall() override { ++callsEnded; }

  bool carries = false;
  std::string tones;  // the keypad tones sent, in order
  int callsEnded = 0;
  int hangUps = 0;
  int givenUp = 0;
  bool tellsWake = false;
  long takenAt = -1;  // when the last result was taken

 private:
  const testing::FakeClock& clock_;
  std::optional<DialResult> result_;
  long at_;
  std::optional<DialResult> next_;
  long nextAt_ = 0;
  bool hearsAnswer_;
  bool open_ = true;
};

struct Rig {
  testing::FakeClock clock;
  testing::ScriptedConsole console{clock};
  textwin::Kit kit{console};
  App app{kit, clock, Options{}};
  ScriptedLine* line = nullptr;

  explicit Rig(std::optional<DialResult> result, bool hearsAnswer = false,
               long at = 1500) {
    auto scripted = std::make_unique<ScriptedLine>(clock, result, at, hearsAnswer);
    line = scripted.get();
    app.line = std::move(scripted);
  }
  std::string Row25() const { return kit.picture().RowText(25, 1, 30); }
};

// A line that says the far phone rings: the wait shows it and goes on until
// the answer.
TEST(CallProgress, RingingIsShownAndTheWaitGoesOn) {
  Rig rig(DialResult{DialOutcome::Ringing, "Ringing..."}, true, 500);
  rig.line->Then(3500, DialResult{DialOutcome::Connected, ""});
  long ringingFrom = -1;
  rig.console.onWait = [&](int) {
    if (ringingFrom < 0 && rig.Row25().starts_with(" Ringing... ")) {
      ringingFrom = rig.clock.ms;
    }
  };
  EXPECT_EQ(AwaitAnswer(rig.app), Step::RunCallTimer);
  EXPECT_EQ(ringingFrom, 1000);  // the first wait after the line said so
  EXPECT_EQ(rig.clock.ms, 4000);
}

// A line whose result comes at a time of its own, with no descriptor to
// wake the wait, is told at that time, not at the clock's next second.
TEST(CallProgress, AResultDueBetweenTwoSecondsIsTakenWhenDue) {
  for (const bool tellsWake : {true, false}) {
    SCOPED_TRACE(tellsWake);
    Rig rig(DialResult{DialOutcome::Redial, "Busy!"}, true, 1300);
    rig.line->tellsWake = tellsWake;
    rig.clock.ms = 300;  // the dial went out then: busy a second later
    EXPECT_EQ(AwaitAnswer(rig.app), Step::Redial);
    EXPECT_EQ(rig.line->takenAt, tellsWake ? 1300 : 2000);
  }
}

TEST(CallProgress, EachOutcomeLeadsItsWay) {
  using enum DialOutcome;
  struct Case {
    const char* name;
    DialResult result;
    int taggedDialPos;
    Step next;
    int tryCount;
    const char* shown;  // row 25 from column 1, "" when nothing is said
    // The run's tags before and after ("+" a tag), one entry each.
    std::string tags = "";
    std::string tagsAfter = "";
  };
  const Case cases[] = {
      {"a failed try is dialled again", {Redial, "Busy!"}, 0, Step::Redial, 2, " Busy!"},
      {"or the next tagged entry",
       {Redial, "No answer."},
       3,
       Step::DialFromList,
       2,
       " No answer."},
      {"a number not found is not dialled again",
       {Failed, "Number not found."},
       0,
       Step::ShowMainList,
       1,
       " Number not found."},
      {"but the next tagged entry is, the one not found untagged",
       {Failed, "Number not found."},
       3,
       Step::DialFromList,
       2,
       " Number not found.",
       "  ++",
       "   +"},
      {"and when it was the last tag the run ends",
       {Failed, "Number not found."},
       3,
       Step::ShowMainList,
       1,
       " Number not found.",
       "  +",
       "   "},
      {"a modem or fax that answers gives the dial up",
       {Abandon, ""},
       0,
       Step::AbandonDial,
       1,
       ""},
      {"an answer the line hears starts the timer",
       {Connected, ""},
       0,
       Step::RunCallTimer,
       1,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.result);
    rig.app.dial.taggedDialPos = c.taggedDialPos;
    const auto marks = [](std::string text) {
      std::replace(text.begin(), text.end(), '+', static_cast<char>(textwin::kTagMark));
      return text;
    };
    rig.app.list.entries.resize(c.tags.size());
    rig.app.list.tags = marks(c.tags);
    EXPECT_EQ(AwaitAnswer(rig.app), c.next);
    EXPECT_EQ(rig.app.list.tags, marks(c.tagsAfter));
    EXPECT_EQ(rig.app.dial.tryCount, c.tryCount);
    EXPECT_EQ(rig.line->hangUps, 0);
    EXPECT_EQ(rig.line->givenUp, 0);
    if (*c.shown != '\0') {
      EXPECT_TRUE(rig.Row25().starts_with(c.shown)) << rig.Row25();
    }
  }
}

TEST(CallProgress, EnterAndEscAtTheAnswerWait) {
  // The user lifts the handset: the line lets go and the timer runs.
  {
    Rig rig(std::nullopt);
    rig.console.keys.push_back({700, Key{KeyCode::Enter}});
    EXPECT_EQ(AwaitAnswer(rig.app), Step::RunCallTimer);
    EXPECT_EQ(rig.line->hangUps, 1);
    EXPECT_FALSE(rig.line->IsOpen());
  }
  // A line that hears the answer itself takes no ENTER for it; ESC gives
  // the dial up, so that nothing rings on.
  {
    Rig rig(std::nullopt, true);
    rig.console.keys.push_back({700, Key{KeyCode::Enter}});
    rig.console.keys.push_back({1200, Key{KeyCode::Esc}});
    EXPECT_EQ(AwaitAnswer(rig.app), Step::Restart);
    EXPECT_EQ(rig.line->hangUps, 0);
    EXPECT_EQ(rig.line->givenUp, 1);
    EXPECT_EQ(rig.clock.ms, 1200);
  }
}

// Digits, "*" and "#" typed in the timer of a call the line carries go to
// it as keypad tones, and row 25 shows the last of them beside the timer
// until ten seconds after the last one; other keys send nothing. A line
// that carries no call (a modem's user has the handset) is sent nothing
// and row 25 keeps its date.
TEST(CallProgress, DigitsInTheTimerGoAsKeypadTonesAndStandOnRow25ForAWhile) {
  for (const bool carries : {true, false}) {
    SCOPED_TRACE(carries ? "a call the line carries" : "the handset's call");
    Rig rig(std::nullopt);
    rig.line->carries = carries;
    const std::string tones = "0123456789*#0123456789*#0123456789*#";
    const auto type = [&](long at, std::string_view keys) {
      for (const char key : keys)
        rig.console.keys.push_back(
            {at, Key{KeyCode::Char, static_cast<std::uint8_t>(key)}});
    };
    type(1200, "1a#");
    type(2500, tones);
    rig.console.keys.push_back({20000, Key{KeyCode::Esc}});
    std::string first;  // beside the timer before any key: the date
    std::string shownAt3s;
    std::string shownAt14s;
    rig.console.onWait = [&](int) {
      const std::string beside = rig.kit.picture().RowText(25, 23, 60);
      if (first.empty()) first = beside;
      if (rig.clock.ms >= 3000 && shownAt3s.empty()) shownAt3s = beside;
      if (rig.clock.ms >= 14000 && shownAt14s.empty()) shownAt14s = beside;
    };
    EXPECT_EQ(RunCallTimer(rig.app), Step::FinishCall);
    if (!carries) {
      EXPECT_EQ(rig.line->tones, "");
      EXPECT_EQ(shownAt3s, first);
      continue;
    }
    EXPECT_EQ(rig.line->tones, "1#" + tones);
    EXPECT_EQ(rig.line->callsEnded, 1);
    // The last of them, as many as the room beside the timer holds.
    EXPECT_EQ(shownAt3s, " Tones: " + ("1#" + tones).substr(38 - 29) + " ") << shownAt3s;
    EXPECT_EQ(shownAt14s, first);
  }
}

}  // namespace
}  // namespace tavlik
