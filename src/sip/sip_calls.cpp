#include "sip/sip_calls.h"

#include <algorithm>
#include <utility>

#include "base/list_text.h"
#include "sip/sip_address.h"
#include "sip/sip_outcome.h"

namespace tavlik::sip {
namespace {

// An answer not taken up by the caller (its ACK) within this long has
// failed.
constexpr std::chrono::seconds kAnswerLimit{10};

// baresip's reason when a call's sound stopped for its rtp_timeout.
constexpr std::string_view kSilenceReason = "rtp stream error";

std::string FieldOf(const Fields& message, std::string_view name) {
  const auto found = message.find(name);
  return found == message.end() ? std::string() : found->second;
}

// The value callstat's text gives after "key" up to the line's end.
std::string CallStatValue(std::string_view text, std::string_view key) {
  const std::size_t at = text.find(key);
  if (at == std::string_view::npos) return "";
  const std::string_view rest = text.substr(at + key.size());
  return std::string(rest.substr(0, std::min(rest.find_first_of(" \n"), rest.size())));
}

// No dial tone, and why in a few words, as room allows.
std::string NoDialTone(std::string_view reason) {
  constexpr std::string_view kSaid = "No dial tone. (";
  std::string words = ReasonInWords(reason);
  words.resize(std::min(words.size(), kResultRoom - kSaid.size() - 1));
  return std::string(kSaid) + words + ")";
}

bool IsStatusCode(std::string_view reason) {
  return reason.size() >= 3 && reason[0] >= '1' && reason[0] <= '6' &&
         std::all_of(reason.begin(), reason.begin() + 3,
                     [](char c) { return c >= '0' && c <= '9'; }) &&
         (reason.size() == 3 || reason[3] == ' ');
}

}  // namespace

void CallBook::Queue(std::string command, std::string params, Expect expect) {
  std::string token = "c" + std::to_string(++tokens_);
  if (expect.kind != Expect::Kind::Other) expected_[token] = std::move(expect);
  outbox_.push_back({std::move(command), std::move(params), std::move(token)});
}

void CallBook::OnCall(const std::string& id, std::string command, std::string params,
                      Expect expect) {
  Queue("callfind", id, {Expect::Kind::Find, id, 0});
  Queue(std::move(command), std::move(params), std::move(expect));
}

std::string CallBook::SoundFailed() const { return "Sound device failed: " + devices_; }

void CallBook::Report(DialOutcome outcome, std::string message) {
  // An end outweighs a ring found before it.
  if (report_ && report_->outcome != DialOutcome::Ringing) return;
  if (message.size() > kResultRoom) message.resize(kResultRoom);
  report_ = DialReport{outcome, std::move(message)};
}

bool CallBook::Dialling() const {
  return ours_ && ours_->outgoing &&
         (ours_->phase == Ours::Phase::Dialling || ours_->phase == Ours::Phase::Ringing);
}

bool CallBook::Talking() const { return ours_ && ours_->phase == Ours::Phase::Up; }

void CallBook::Dial(const std::string& uri, std::chrono::seconds ringTime) {
  if (ours_) HangUp();
  report_.reset();
  talkEnded_.reset();
  ours_ = Ours{};
  ours_->since = clock_->Now();
  ours_->ringTime = ringTime;
  ours_->dial = ++dials_;
  Queue("dial", uri, {Expect::Kind::Dial, "", ours_->dial});
  // The new call is baresip's current one while it runs this: its id.
  Queue("callstat", "", {Expect::Kind::CallStat, "", ours_->dial});
}

void CallBook::EndOurs(bool hangUp) {
  if (!ours_) return;
  if (!ours_->id.empty()) {
    gone_.insert(ours_->id);
    if (hangUp) OnCall(ours_->id, "hangup", "", Expect{});
  } else if (hangUp && ours_->outgoing) {
    unnamedDial_ = ours_->dial;
  }
  ours_.reset();
}

void CallBook::HangUp() {
  if (ours_ && !ours_->outgoing && ours_->phase == Ours::Phase::Answering) {
    AnswerFailed("", true);
    return;
  }
  EndOurs(true);
}

// baresip names a dial's call: ours, or one given up before it was named.
void CallBook::Named(const std::string& id, int dial) {
  if (id.empty() || gone_.count(id) != 0) return;
  if (ours_ && ours_->outgoing && ours_->id.empty() && ours_->dial == dial) {
    ours_->id = id;
  } else if (unnamedDial_ && *unnamedDial_ == dial) {
    unnamedDial_.reset();
    gone_.insert(id);
    OnCall(id, "hangup", "", Expect{});
  }
}

std::optional<Caller> CallBook::TakeRinging(std::string_view id) {
  const auto rings = std::find_if(ringing_.begin(), ringing_.end(),
                                  [&](const Caller& c) { return c.id == id; });
  if (rings == ringing_.end()) return std::nullopt;
  Caller caller = std::move(*rings);
  ringing_.erase(rings);
  return caller;
}

bool CallBook::Answer(std::string_view id) {
  if (ours_) return false;
  const std::optional<Caller> rang = TakeRinging(id);
  if (!rang) return false;
  const Caller& caller = *rang;
  // baresip's accept puts the call before the answered one on hold first,
  // and a call that still rings cannot be held: the accept would fail.
  // Each other ringing call is marked held (the hold itself fails, but the
  // mark stays), so that accept finds it held already.
  for (const Caller& other : ringing_) {
    if (held_.insert(other.id).second) OnCall(other.id, "hold", "", Expect{});
  }
  held_.erase(caller.id);
  // One marked held when another was answered is taken off hold first, or
  // its answer would offer no sound back.
  OnCall(caller.id, "resume", "", Expect{});
  Queue("accept", "", {Expect::Kind::Accept, caller.id, 0});
  ours_ = Ours{};
  ours_->outgoing = false;
  ours_->phase = Ours::Phase::Answering;
  ours_->since = clock_->Now();
  ours_->id = caller.id;
  ours_->caller = caller;
  answering_ = Answering::Waiting;
  answerProblem_.clear();
  talkEnded_.reset();
  return true;
}

bool CallBook::Decline(std::string_view id) {
  const std::optional<Caller> caller = TakeRinging(id);
  if (!caller) return false;
  held_.erase(caller->id);
  // Its close comes later: it is no news then.
  gone_.insert(caller->id);
  // A call that still rings is refused by baresip's hangup with 486.
  OnCall(caller->id, "hangup", "", Expect{});
  return true;
}

void CallBook::SendTone(char key) {
  if (Talking()) OnCall(ours_->id, "sndcode", std::string(1, key), Expect{});
}

void CallBook::Take(const Fields& message) {
  if (message.count("event") != 0) {
    TakeEvent(message);
  } else if (message.count("response") != 0) {
    TakeReply(message);
  }
}

void CallBook::TakeEvent(const Fields& event) {
  const std::string type = FieldOf(event, "type");
  const std::string id = FieldOf(event, "id");
  if (FieldOf(event, "direction") == "incoming") {
    TakeIncoming(type, id, event);
  } else if (!type.starts_with("REGISTER")) {
    TakeOutgoing(type, id, event);
  }
}

void CallBook::TakeOutgoing(const std::string& type, const std::string& id,
                            const Fields& event) {
  if (id.empty() || gone_.count(id) != 0) return;
  // A dial that callstat could not name is named by its first event.
  if (ours_ && ours_->outgoing && ours_->id.empty()) Named(id, ours_->dial);
  if (!ours_ || !ours_->outgoing || ours_->id != id) return;
  const auto now = clock_->Now();
  if (type == "CALL_RINGING" || type == "CALL_PROGRESS") {
    if (ours_->phase == Ours::Phase::Dialling) {
      ours_->phase = Ours::Phase::Ringing;
      ours_->since = now;
      Report(DialOutcome::Ringing, "");
    }
  } else if (type == "CALL_REMOTE_SDP" && FieldOf(event, "param") == "answer") {
    ours_->farAnswered = true;
  } else if (type == "CALL_ESTABLISHED" && ours_->phase != Ours::Phase::Up) {
    ours_->phase = Ours::Phase::Up;
    ours_->since = now;
    Report(DialOutcome::Connected, "");
  } else if (type == "CALL_CLOSED") {
    if (ours_->phase == Ours::Phase::Up) {
      TalkEnded(FieldOf(event, "param"));
    } else {
      ClosedBeforeAnswer(FieldOf(event, "param"));
    }
  }
}

void CallBook::ClosedBeforeAnswer(const std::string& reason) {
  const bool rang = ours_->phase == Ours::Phase::Ringing;
  const auto rangFor =
      std::chrono::floor<std::chrono::seconds>(clock_->Now() - ours_->since);
  const bool farAnswered = ours_->farAnswered;
  EndOurs(false);
  if (IsStatusCode(reason)) {
    const DialResult result =
        sip::ClosedBeforeAnswer(reason, rang ? rangFor : std::chrono::seconds(0));
    Report(result.outcome, std::string(result.message));
  } else if (farAnswered) {
    // The far end answered and baresip ended the call at once, no status
    // code given: the sound could not start. Every call would end so.
    Report(DialOutcome::LineRefused, SoundFailed());
  } else {
    Report(DialOutcome::Redial, NoDialTone(reason));
  }
}

void CallBook::TalkEnded(const std::string& reason) {
  auto ended = clock_->Now();
  // baresip ends a call that has had no sound for the silence time: the
  // talk ended when the sound did.
  if (reason == kSilenceReason && silence_.count() > 0) ended -= silence_;
  talkEnded_ = std::max(ended, ours_->since);
  EndOurs(false);
}

void CallBook::TakeIncoming(const std::string& type, const std::string& id,
                            const Fields& event) {
  if (id.empty() || gone_.count(id) != 0) return;
  const bool ourCall = ours_ && !ours_->outgoing && ours_->id == id;
  const auto rings = std::find_if(ringing_.begin(), ringing_.end(),
                                  [&](const Caller& c) { return c.id == id; });
  if (type == "CALL_INCOMING" && !ourCall && rings == ringing_.end()) {
    // SIP speaks UTF-8; the screen and the log hold the list's code page.
    Caller caller{id, ToListText(CallerNumber(FieldOf(event, "peeruri"))),
                  ToListText(FieldOf(event, "peerdisplayname")), clock_->DateText(),
                  clock_->TimeText()};
    ringing_.push_back(caller);
    newCallers_.push_back(std::move(caller));
  } else if (type == "CALL_CLOSED" && rings != ringing_.end()) {
    missed_.push_back(*rings);
    held_.erase(id);
    ringing_.erase(rings);
  } else if (!ourCall) {
    return;
  } else if (type == "CALL_REMOTE_SDP" && FieldOf(event, "param") == "offer") {
    ours_->offerTaken = true;
  } else if (type == "CALL_LOCAL_SDP" && FieldOf(event, "param") == "answer") {
    ours_->answerMade = true;
  } else if (type == "CALL_ESTABLISHED" && ours_->phase == Ours::Phase::Answering) {
    ours_->phase = Ours::Phase::Up;
    ours_->since = clock_->Now();
    answering_ = Answering::Up;
  } else if (type == "CALL_CLOSED" && ours_->phase == Ours::Phase::Up) {
    TalkEnded(FieldOf(event, "param"));
  } else if (type == "CALL_CLOSED") {
    AnswerFailed("The caller hung up before the answer.", false);
  }
}

void CallBook::AnswerFailed(std::string problem, bool hangUp) {
  missed_.push_back(ours_->caller);
  answering_ = Answering::Failed;
  answerProblem_ = std::move(problem);
  EndOurs(hangUp);
}

void CallBook::TakeReply(const Fields& reply) {
  const auto found = expected_.find(FieldOf(reply, "token"));
  if (found == expected_.end()) return;
  const Expect expect = found->second;
  expected_.erase(found);
  const bool ok = FieldOf(reply, "ok") == "true";
  const std::string data = FieldOf(reply, "data");
  switch (expect.kind) {
    case Expect::Kind::Dial:
      if (!ok && ours_ && ours_->outgoing && ours_->dial == expect.dial) {
        // baresip refused the dial at once: no call was made. Without a
        // network address no redial can go out either: the line's trouble.
        ours_.reset();
        Report(data == "Cannot assign requested address" ? DialOutcome::LineRefused
                                                         : DialOutcome::Redial,
               NoDialTone(data));
      }
      break;
    case Expect::Kind::CallStat:
      if (data.find("direction: Outgoing") != std::string::npos)
        Named(CallStatValue(data, " id="), expect.dial);
      break;
    case Expect::Kind::Find:
      // The call is gone: an answer to it has failed.
      if (data.rfind("setting current call: " + expect.id, 0) != 0 && ours_ &&
          ours_->id == expect.id && ours_->phase == Ours::Phase::Answering)
        AnswerFailed("The caller hung up before the answer.", false);
      break;
    case Expect::Kind::Accept:
      if (ours_ && ours_->id == expect.id && ours_->phase == Ours::Phase::Answering)
        AcceptReplied(reply);
      break;
    case Expect::Kind::Other:
      break;
  }
}

// baresip makes the answer while it runs accept: the caller's offer taken
// but no answer made means the sound could not start.
void CallBook::AcceptReplied(const Fields& reply) {
  if (ours_->offerTaken && !ours_->answerMade) {
    AnswerFailed(SoundFailed(), true);
  } else if (FieldOf(reply, "ok") != "true") {
    AnswerFailed("The call could not be answered: " + FieldOf(reply, "data"), true);
  }
}

void CallBook::Tick() {
  if (!ours_) return;
  const auto waited = clock_->Now() - ours_->since;
  if (Dialling() && waited > ours_->ringTime) {
    // Not rung within the ring time, or rung on past it: nobody answers.
    EndOurs(true);
    const DialResult result = RingTimedOut();
    Report(result.outcome, std::string(result.message));
  } else if (ours_->phase == Ours::Phase::Answering && waited > kAnswerLimit) {
    AnswerFailed("The call could not be answered: the caller did not take it.", true);
  }
}

void CallBook::Lost() {
  if (Dialling()) {
    const DialResult result = RegistrationFailed();
    Report(result.outcome, std::string(result.message));
  } else if (Talking()) {
    talkEnded_ = clock_->Now();
  } else if (ours_ && ours_->phase == Ours::Phase::Answering) {
    missed_.push_back(ours_->caller);
    answering_ = Answering::Failed;
    answerProblem_ = "The SIP line has stopped.";
  }
  ours_.reset();
  unnamedDial_.reset();
  missed_.insert(missed_.end(), ringing_.begin(), ringing_.end());
  ringing_.clear();
  held_.clear();
  expected_.clear();
  outbox_.clear();
}

std::vector<Caller> CallBook::TakeMissed(bool ending) {
  if (ending) {
    missed_.insert(missed_.end(), ringing_.begin(), ringing_.end());
    ringing_.clear();
    held_.clear();
  }
  return std::exchange(missed_, {});
}

}  // namespace tavlik::sip
