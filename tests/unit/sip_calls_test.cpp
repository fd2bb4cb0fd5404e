// The call book fed with baresip 1.0.0's events and replies as they came
// from it (its ctrl_tcp module, measured against sipp and a second
// baresip), and the commands it gives: every command about a call goes
// behind a callfind of that call.
#include "sip/sip_calls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "fake_clock.h"

namespace tavlik::sip {
namespace {

using testing::FakeClock;

Fields Event(const std::string& type, const std::string& direction, const std::string& id,
             const std::string& param = "", const std::string& peer = "") {
  Fields event{{"event", "true"}, {"type", type}, {"direction", direction}};
  if (!id.empty()) event["id"] = id;
  if (!param.empty()) event["param"] = param;
  if (!peer.empty()) event["peeruri"] = peer;
  return event;
}

Fields Reply(const Command& command, bool ok, const std::string& data = "") {
  return {{"response", "true"},
          {"ok", ok ? "true" : "false"},
          {"data", data},
          {"token", command.token}};
}

// The commands as "name params" each.
std::vector<std::string> Texts(const std::vector<Command>& commands) {
  std::vector<std::string> texts;
  texts.reserve(commands.size());
  for (const Command& c : commands)
    texts.push_back(c.params.empty() ? c.command : c.command + " " + c.params);
  return texts;
}

// callstat's text for a call (as baresip prints its call_debug).
std::string CallStat(const std::string& id, const std::string& direction) {
  return "\n===== Call debug (OUTGOING) =====\n local_uri:  <sip:alice@127.0.0.1>\n"
         " peer_uri:   <sip:555@127.0.0.1>\n af=AF_INET id=" +
         id + "\n direction: " + direction + "\nSDP session\n";
}

struct Book {
  FakeClock clock;
  CallBook book{clock};

  // A dial whose replies have come: the dial's, and callstat's naming it.
  void Dialled(const std::string& id,
               std::chrono::seconds ringTime = std::chrono::seconds(45)) {
    book.Dial("sip:555@127.0.0.1", ringTime);
    const std::vector<Command> sent = book.TakeOutbox();
    ASSERT_EQ(Texts(sent),
              (std::vector<std::string>{"dial sip:555@127.0.0.1", "callstat"}));
    book.Take(Event("CALL_LOCAL_SDP", "outgoing", "", "offer"));
    book.Take(Reply(sent[0], true));
    book.Take(Reply(sent[1], true, CallStat(id, "Outgoing")));
  }
  void Incoming(const std::string& id, const std::string& number) {
    Fields event =
        Event("CALL_INCOMING", "incoming", id, "", "sip:" + number + "@127.0.0.1");
    book.Take(event);
  }
  void Wait(std::chrono::milliseconds length) { clock.ms += length.count(); }
};

TEST(SipCalls, AHangUpNamesTheCallDialledWhateverCameInSince) {
  Book b;
  b.Dialled("out1");
  b.book.Take(Event("CALL_RINGING", "outgoing", "out1"));
  ASSERT_EQ(b.book.TakeDialReport()->outcome, DialOutcome::Ringing);
  // A call comes in while ours rings: baresip's current call is now that one.
  b.Incoming("in1", "5557777");
  ASSERT_EQ(b.book.ringing().size(), 1u);
  b.book.HangUp();
  EXPECT_EQ(Texts(b.book.TakeOutbox()),
            (std::vector<std::string>{"callfind out1", "hangup"}));
  // Our call's late events are no other's; the caller rings on.
  b.book.Take(Event("CALL_CLOSED", "outgoing", "out1", "Connection reset by user"));
  EXPECT_FALSE(b.book.TakeDialReport());
  EXPECT_EQ(b.book.ringing().size(), 1u);
  EXPECT_TRUE(b.book.TakeOutbox().empty());
}

TEST(SipCalls, ADialGivenUpBeforeBaresipNamedItIsHungUpOnceNamed) {
  Book b;
  b.book.Dial("sip:555@127.0.0.1", std::chrono::seconds(45));
  const std::vector<Command> sent = b.book.TakeOutbox();
  b.book.HangUp();  // no id yet: nothing can name it
  EXPECT_TRUE(b.book.TakeOutbox().empty());
  EXPECT_FALSE(b.book.Busy());
  b.book.Take(Reply(sent[0], true));
  b.book.Take(Reply(sent[1], true, CallStat("out2", "Outgoing")));
  EXPECT_EQ(Texts(b.book.TakeOutbox()),
            (std::vector<std::string>{"callfind out2", "hangup"}));
}

TEST(SipCalls, EachWayADialEndsIsItsResult) {
  using std::chrono::seconds;
  struct Case {
    const char* what;
    std::vector<Fields> events;  // after the dial, named out1
    seconds waited;              // then this long, and the clock ticks
    DialOutcome outcome;
    std::string message;
    bool hungUp;  // the book hung the call up itself
  };
  const auto ringing = Event("CALL_RINGING", "outgoing", "out1");
  const auto closed = [](const std::string& reason) {
    return Event("CALL_CLOSED", "outgoing", "out1", reason);
  };
  const std::vector<Case> cases = {
      {"100 Trying only: no ring within the ring time",
       {},
       seconds(31),
       DialOutcome::Redial,
       "No answer.",
       true},
      {"a ring past the ring time",
       {ringing},
       seconds(31),
       DialOutcome::Redial,
       "No answer.",
       true},
      {"busy at once",
       {ringing, closed("486 Busy Here")},
       seconds(0),
       DialOutcome::Redial,
       "Busy!",
       false},
      {"a redirect is not followed",
       {closed("302 Moved Temporarily")},
       seconds(0),
       DialOutcome::Failed,
       " Number not found. ",
       false},
      {"a host not found",
       {closed("Destination address required")},
       seconds(0),
       DialOutcome::Redial,
       "No dial tone. (host not found)",
       false},
      {"answered, then the sound could not start",
       {ringing, Event("CALL_REMOTE_SDP", "outgoing", "out1", "answer"),
        closed("Unknown error -2")},
       seconds(0),
       DialOutcome::LineRefused,
       "Sound device failed: alsa,nosuchdev",
       false},
      {"answered",
       {ringing, Event("CALL_ESTABLISHED", "outgoing", "out1")},
       seconds(0),
       DialOutcome::Connected,
       "",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Book b;
    b.book.SetSoundDevices("alsa,nosuchdev");
    b.Dialled("out1", seconds(30));
    for (const Fields& event : c.events) b.book.Take(event);
    b.Wait(c.waited);
    b.book.Tick();
    // An end outweighs the ring told before it.
    const std::optional<DialReport> report = b.book.TakeDialReport();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->outcome, c.outcome);
    EXPECT_EQ(report->message, c.message);
    const std::vector<std::string> hangUp = {"callfind out1", "hangup"};
    EXPECT_EQ(Texts(b.book.TakeOutbox()), c.hungUp ? hangUp : std::vector<std::string>());
  }
}

TEST(SipCalls, ARefusalAfterALongRingIsNoAnswer) {
  for (const auto& [rang, message] :
       std::vector<std::pair<int, std::string>>{{9, "Busy!"}, {11, "No answer."}}) {
    Book b;
    b.Dialled("out1");
    b.book.Take(Event("CALL_RINGING", "outgoing", "out1"));
    b.Wait(std::chrono::seconds(rang));
    b.book.Take(Event("CALL_CLOSED", "outgoing", "out1", "486 Busy Here"));
    const auto report = b.book.TakeDialReport();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->message, message) << rang;
  }
}

TEST(SipCalls, ADialBaresipRefusesEndsAtOnceInWords) {
  Book b;
  b.book.Dial("sip:555@sip.test", std::chrono::seconds(45));
  const std::vector<Command> sent = b.book.TakeOutbox();
  b.book.Take(Reply(sent[0], false, "Network is unreachable"));
  b.book.Take(Reply(sent[1], true, "\n(no active calls)\n"));
  const auto report = b.book.TakeDialReport();
  ASSERT_TRUE(report);
  EXPECT_EQ(report->outcome, DialOutcome::Redial);
  EXPECT_EQ(report->message, "No dial tone. (no network)");
  EXPECT_FALSE(b.book.Busy());
  EXPECT_TRUE(b.book.TakeOutbox().empty());
}

TEST(SipCalls, TwoCallersAreTwoCallsTheFirstAnsweredTheOtherMissedWhenItGoes) {
  Book b;
  b.Incoming("A", "5550001");
  b.Wait(std::chrono::milliseconds(1500));
  b.Incoming("B", "5550002");
  EXPECT_EQ(b.book.TakeNewCallers().size(), 2u);
  ASSERT_TRUE(b.book.Answer("A"));
  // baresip's accept holds the call before the answered one, and a
  // ringing call cannot be held: B is marked held first.
  EXPECT_EQ(
      Texts(b.book.TakeOutbox()),
      (std::vector<std::string>{"callfind B", "hold", "callfind A", "resume", "accept"}));
  EXPECT_EQ(b.book.answer(), CallBook::Answering::Waiting);
  EXPECT_FALSE(b.book.Talking());  // not talked until the caller has it
  b.book.Take(Event("CALL_REMOTE_SDP", "incoming", "A", "offer"));
  b.book.Take(Event("CALL_LOCAL_SDP", "incoming", "A", "answer"));
  b.book.Take(Event("CALL_ESTABLISHED", "incoming", "A"));
  EXPECT_EQ(b.book.answer(), CallBook::Answering::Up);
  EXPECT_TRUE(b.book.Talking());
  ASSERT_EQ(b.book.ringing().size(), 1u);
  EXPECT_EQ(b.book.ringing()[0].number, "5550002");

  // B gives up: missed at once, A goes on.
  b.book.Take(Event("CALL_CLOSED", "incoming", "B", "Connection reset by peer"));
  const std::vector<Caller> missed = b.book.TakeMissed(false);
  ASSERT_EQ(missed.size(), 1u);
  EXPECT_EQ(missed[0].id, "B");
  EXPECT_TRUE(b.book.Talking());
  b.book.HangUp();
  EXPECT_EQ(Texts(b.book.TakeOutbox()),
            (std::vector<std::string>{"callfind A", "hangup"}));
}

// A declined caller is hung up by its own id, whatever baresip's current
// call is or which of the calls rang first, and is no missed call: the
// screen that declined it tells of it, and its close, when it comes, is no
// news. A call is answered or declined only while it rings.
TEST(SipCalls, ADeclinedCallerIsHungUpByItsIdAndIsNoMissedCall) {
  Book b;
  EXPECT_FALSE(b.book.Decline("A"));
  b.Incoming("A", "5550001");
  b.Incoming("B", "5550002");
  ASSERT_TRUE(b.book.Decline("B"));
  EXPECT_EQ(Texts(b.book.TakeOutbox()),
            (std::vector<std::string>{"callfind B", "hangup"}));
  ASSERT_EQ(b.book.ringing().size(), 1u);
  EXPECT_EQ(b.book.ringing()[0].id, "A");
  EXPECT_FALSE(b.book.Decline("B"));
  EXPECT_FALSE(b.book.Answer("B"));
  b.book.Take(Event("CALL_CLOSED", "incoming", "B", "Connection reset by user"));
  EXPECT_TRUE(b.book.TakeMissed(false).empty());
  EXPECT_EQ(b.book.ringing().size(), 1u);  // A rings on

  // A gives up: it is missed, and can no longer be answered.
  b.book.Take(Event("CALL_CLOSED", "incoming", "A", "Connection reset by peer"));
  EXPECT_FALSE(b.book.Answer("A"));
  EXPECT_TRUE(b.book.TakeOutbox().empty());
  const std::vector<Caller> missed = b.book.TakeMissed(false);
  ASSERT_EQ(missed.size(), 1u);
  EXPECT_EQ(missed[0].number, "5550001");
}

TEST(SipCalls, AnAnswerThatFailsIsNoTalkAndTheCallerIsMissed) {
  struct Case {
    const char* what;
    std::vector<Fields> events;  // while the accept runs
    bool acceptOk;
    std::string problem;
    bool hungUp;
  };
  const std::vector<Case> cases = {
      {"the sound could not start: the offer taken, no answer made",
       {Event("CALL_REMOTE_SDP", "incoming", "A", "offer")},
       true,
       "Sound device failed: alsa,nosuchdev",
       true},
      {"the caller gave up as it was answered",
       {Event("CALL_CLOSED", "incoming", "A", "Connection reset by peer")},
       true,
       "The caller hung up before the answer.",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Book b;
    b.book.SetSoundDevices("alsa,nosuchdev");
    b.Incoming("A", "5550001");
    ASSERT_TRUE(b.book.Answer("A"));
    const std::vector<Command> sent = b.book.TakeOutbox();
    for (const Fields& event : c.events) b.book.Take(event);
    b.book.Take(Reply(sent.back(), c.acceptOk));
    EXPECT_EQ(b.book.answer(), CallBook::Answering::Failed);
    EXPECT_EQ(b.book.answerProblem(), c.problem);
    const std::vector<std::string> hangUp = {"callfind A", "hangup"};
    EXPECT_EQ(Texts(b.book.TakeOutbox()), c.hungUp ? hangUp : std::vector<std::string>());
    ASSERT_EQ(b.book.TakeMissed(false).size(), 1u);
    EXPECT_FALSE(b.book.Busy());
  }
}

TEST(SipCalls, TheTalkEndsAtTheHangUpOrWhenTheSoundStopped) {
  for (const auto& [reason, back] : std::vector<std::pair<std::string, int>>{
           {"Connection reset by peer", 0}, {"rtp stream error", 30}}) {
    SCOPED_TRACE(reason);
    Book b;
    b.book.SetSilence(std::chrono::seconds(30));
    b.Dialled("out1");
    b.book.Take(Event("CALL_ESTABLISHED", "outgoing", "out1"));
    const auto answered = b.clock.Now();
    b.Wait(std::chrono::seconds(75));
    b.book.SendTone('5');
    EXPECT_EQ(Texts(b.book.TakeOutbox()),
              (std::vector<std::string>{"callfind out1", "sndcode 5"}));
    b.book.Take(Event("CALL_CLOSED", "outgoing", "out1", reason));
    EXPECT_FALSE(b.book.Talking());
    ASSERT_TRUE(b.book.talkEnded());
    EXPECT_EQ(*b.book.talkEnded() - answered, std::chrono::seconds(75 - back));
  }
}

TEST(SipCalls, CallsThatStillRingAreMissedWhenTheProgramEndsOrBaresipGoes) {
  Book b;
  b.Incoming("A", "5550001");
  b.Incoming("B", "5550002");
  EXPECT_TRUE(b.book.TakeMissed(false).empty());
  EXPECT_EQ(b.book.TakeMissed(true).size(), 2u);
  EXPECT_TRUE(b.book.ringing().empty());

  b.Incoming("C", "5550003");
  b.Dialled("out1");
  b.book.Lost();
  EXPECT_EQ(b.book.TakeMissed(false).size(), 1u);
  const auto report = b.book.TakeDialReport();
  ASSERT_TRUE(report);
  EXPECT_EQ(report->message, "No dial tone.");
}

}  // namespace
}  // namespace tavlik::sip
