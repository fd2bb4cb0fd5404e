// The answer wait over any kind of line: each dial outcome leads its own way,
// whatever line reported it. The line here is scripted; the Hayes modem's
// own words are in answer_watch_test and the end-to-end tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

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

}  // namespace
}  // namespace tavlik
