#pragma once
// The calls baresip holds for the SIP line, as its events and the replies
// to our commands tell them, and the commands that act on one of them.
//
// baresip 1.0.0's hangup, accept and sndcode act on its "current" call,
// which a call that comes in takes over; only callfind names a call (by its
// id). So every command about a call goes out behind a callfind of that
// call, in one write: baresip runs the commands of one read one after the
// other, and no call can come in between. A dial is followed by callstat,
// whose reply names the new call's id before any event does (a far end
// that only sends 100 Trying sends none). Fed messages and a clock, and
// giving the commands to send, the book is tested without baresip.
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "calls/dial_result.h"
#include "sip/ctrl_messages.h"

namespace tavlik::sip {

using TimePoint = std::chrono::steady_clock::time_point;

// A call that rings here: who calls, as baresip told it.
struct Caller {
  std::string id;           // baresip's call id
  std::string number;       // the user part of the caller's address
  std::string displayName;  // empty when the caller sent none
  // (both in the list's code page, as caller ID from a modem is)
  std::string date, time;  // when it began to ring: "mm-dd-yyyy", "hh:mm:ss"
};

// One command for the control connection; its reply carries the token.
struct Command {
  std::string command;
  std::string params;
  std::string token;
};

// What our dial came to, with its message in words.
struct DialReport {
  DialOutcome outcome = DialOutcome::Redial;
  std::string message;
};

class CallBook {
 public:
  explicit CallBook(const Clock& clock) : clock_(&clock) {}
  // The clock the book's times are read from from now on.
  void UseClock(const Clock& clock) { clock_ = &clock; }

  // How long a call may be without sound before it is taken as ended
  // (baresip's rtp_timeout, which ends it); 0: never.
  void SetSilence(std::chrono::seconds silence) { silence_ = silence; }
  // The sound devices a call uses, as said when they fail.
  void SetSoundDevices(std::string devices) { devices_ = std::move(devices); }

  // --- what the line does --------------------------------------------------
  // Dials uri. Its end comes from TakeDialReport: a ring, the answer, a
  // refusal, or no answer when it has not rung, or rung on, for ringTime.
  void Dial(const std::string& uri, std::chrono::seconds ringTime);
  // Hangs up our call: the dial or the call that is up. A dial whose id is
  // not known yet is hung up as soon as baresip names it.
  void HangUp();
  // Answers the caller whose call has this id; false when it rings no
  // more. Whether it was answered: answer().
  bool Answer(std::string_view id);
  // Refuses the caller whose call has this id: the call is hung up
  // unanswered (baresip's 486), and is not among the missed ones. False
  // when it rings no more.
  bool Decline(std::string_view id);
  // Sends one keypad tone in the call that is up.
  void SendTone(char key);

  // --- what baresip tells --------------------------------------------------
  // One message read: an event, or the reply to a command.
  void Take(const Fields& message);
  // Time has passed: a dial or an answer that has waited too long ends.
  void Tick();
  // baresip has gone: its calls with it.
  void Lost();

  // --- what the line asks --------------------------------------------------
  // The commands to send, in order, in one write.
  std::vector<Command> TakeOutbox() { return std::exchange(outbox_, {}); }
  // The dial's result since the last look: a ring, or its end.
  std::optional<DialReport> TakeDialReport() { return std::exchange(report_, {}); }
  // Our dial is out, neither answered nor ended.
  bool Dialling() const;
  // A call of ours is up: answered by the far end, or here.
  bool Talking() const;
  // Any call of ours, dialled, being answered or up.
  bool Busy() const { return ours_.has_value(); }
  // The answer of a call that rings here.
  enum class Answering { None, Waiting, Up, Failed };
  Answering answer() const { return answering_; }
  // Why the answer failed, in words.
  const std::string& answerProblem() const { return answerProblem_; }
  // When the far end ended the call that was up (for a call gone silent,
  // when its sound stopped); none while it is up or after our hang-up.
  std::optional<TimePoint> talkEnded() const { return talkEnded_; }
  // The calls that ring here, the first to ring first.
  const std::vector<Caller>& ringing() const { return ringing_; }
  // Calls that began to ring since the last look.
  std::vector<Caller> TakeNewCallers() { return std::exchange(newCallers_, {}); }
  // The calls that rang here and were not talked: given up by their
  // callers, or failed in the answer; ending: all that still ring too.
  std::vector<Caller> TakeMissed(bool ending);

 private:
  struct Ours {
    std::string id;  // empty until baresip names it
    bool outgoing = true;
    enum class Phase { Dialling, Ringing, Answering, Up } phase = Phase::Dialling;
    TimePoint since{};  // the dial, the first ring, the answer or the talk
    std::chrono::seconds ringTime{45};
    bool farAnswered = false;  // outgoing: the far end's answer reached us
    bool offerTaken = false;   // incoming: the caller's offer was taken
    bool answerMade = false;   // incoming: our answer to it was made
    int dial = 0;              // outgoing: which dial made it
    Caller caller;             // incoming: who
  };
  // What a reply tells, by its command's token.
  struct Expect {
    enum class Kind { Dial, CallStat, Find, Accept, Other } kind = Kind::Other;
    std::string id;  // Find, Accept: the call named
    int dial = 0;    // Dial, CallStat: which dial
  };

  void Queue(std::string command, std::string params, Expect expect);
  // The command on the call id: callfind id, then it.
  void OnCall(const std::string& id, std::string command, std::string params,
              Expect expect);
  // A dial's end, its message cut to the room row 25 has for it.
  void Report(DialOutcome outcome, std::string message);
  std::string SoundFailed() const;
  void Named(const std::string& id, int dial);
  void EndOurs(bool hangUp);
  void TakeEvent(const Fields& event);
  void TakeReply(const Fields& reply);
  void TakeOutgoing(const std::string& type, const std::string& id, const Fields& event);
  void TakeIncoming(const std::string& type, const std::string& id, const Fields& event);
  void ClosedBeforeAnswer(const std::string& reason);
  void TalkEnded(const std::string& reason);
  void AnswerFailed(std::string problem, bool hangUp);
  void AcceptReplied(const Fields& reply);
  // The ringing call of this id, taken out of those that ring; none when
  // it rings no more.
  std::optional<Caller> TakeRinging(std::string_view id);

  const Clock* clock_;
  std::chrono::seconds silence_{0};
  std::string devices_;
  std::optional<Ours> ours_;
  // A dial given up before baresip named it: hung up once it does.
  std::optional<int> unnamedDial_;
  int dials_ = 0;
  std::optional<DialReport> report_;
  Answering answering_ = Answering::None;
  std::string answerProblem_;
  std::optional<TimePoint> talkEnded_;
  std::vector<Caller> ringing_, newCallers_, missed_;
  std::set<std::string> held_;  // ringing calls marked held (see Answer)
  std::set<std::string> gone_;  // calls of ours that ended: late events are theirs
  std::map<std::string, Expect, std::less<>> expected_;
  std::vector<Command> outbox_;
  int tokens_ = 0;
};

}  // namespace tavlik::sip
