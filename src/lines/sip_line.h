#pragma once
// A SIP account as a Line, through baresip run as a child and driven over
// its control connection. baresip tells when the far phone rings, answers
// or ends the call, so the line hears the answer itself; a dial that has
// not rung, or rung on, for the ring time is no answer. The answered call
// stays in baresip through the call timer, and the line ends it. Every
// command about a call names it (sip::CallBook). baresip keeps running
// from the first Open to the end, so that the account stays registered and
// calls can come in while the main list is shown.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "dialing/settings.h"
#include "lines/line.h"
#include "sip/baresip_child.h"
#include "sip/ctrl_messages.h"
#include "sip/sip_account.h"
#include "sip/sip_calls.h"

namespace tavlik {

inline constexpr std::string_view kSipRinging = " Ringing... ";

class SipLine final : public Line {
 public:
  SipLine(sip::SipAccount account, sip::ChildSettings settings,
          std::chrono::seconds ringTime);
  ~SipLine() override;
  SipLine(const SipLine&) = delete;
  SipLine& operator=(const SipLine&) = delete;

  // The ring time (S7 of the init string) and the pause of a "~" among
  // keypad tones are then read from these settings at each dial; calls are
  // timed and dated by the clock.
  void Follow(const Settings& settings, const Clock& clock) override {
    dialSettings_ = &settings;
    book_.UseClock(clock);
  }

  // Starts baresip when it is not running; throws Failure when it cannot.
  void Open() override;
  bool IsOpen() const override { return child_.control() >= 0; }
  PrepareOutcome Prepare(LineHost& host) override;
  WaitEnd Dial(std::string_view number, LineHost& host) override;
  bool HearsAnswer() const override { return true; }
  int WatchFd() const override { return child_.control(); }
  std::optional<DialResult> TakeResult(bool fdSignalled) override;
  WaitEnd HangUp(LineHost& host) override;
  void GiveUp(LineHost& host) override;
  // Hangs up a call of ours; baresip goes on running (see ~SipLine).
  void Close() override;
  // A dial goes out at once: ESC in the result wait is the user's only
  // moment to stop a run of tagged entries.
  bool EscEndsTaggedRun() const override { return true; }

  bool CarriesCall() const override { return book_.Talking(); }
  std::optional<std::chrono::milliseconds> CallWakeIn() const override;
  bool KeepCall(bool fdSignalled) override;
  bool SendTones(std::string_view keys) override;
  void EndCall() override;
  std::optional<std::chrono::steady_clock::time_point> CallEnded() const override {
    return book_.talkEnded();
  }

  // Calls come in whenever baresip runs. The news: a call that began to
  // ring here, a registration refused (or its trouble said anew in other
  // words), a registration that succeeded after one failed (its trouble
  // over), baresip gone; read here or while a dial or a call was followed.
  // Idle also registers again when that is due.
  bool HearsCalls() const override { return true; }
  bool HearsCallsWhileBusy() const override { return true; }
  // The main list is back after a dial or a call: a trouble that still
  // stands is said again, as at the start.
  void WatchForCalls() override;
  std::vector<LineNews> Idle(bool fdSignalled) override;
  // News read while no one watched, or a registration to try again.
  std::optional<std::chrono::milliseconds> IdleWakeIn() const override;
  std::optional<RingingCall> Ringing() const override;
  bool AnswersCalls() const override { return true; }
  // The answered call is then the one the line carries, once Answering
  // says so.
  bool Answer(std::string_view id) override;
  AnswerState Answering(bool fdSignalled) override;
  std::string AnswerProblem() const override { return book_.answerProblem(); }
  bool Decline(std::string_view id) override;
  std::vector<callerid::Caller> TakeMissed(bool ending) override;
  LineState State() const override;

  // Asked while baresip starts (in Open): true cuts the start short, so
  // that a signal to end the program does not wait for it.
  void SetStopAsked(sip::BaresipChild::StopAsked stopAsked) {
    stopAsked_ = std::move(stopAsked);
  }

 private:
  // Sends the commands the call book has for baresip, in one write.
  void Flush();
  bool SendBytes(const std::string& bytes);
  // Hangs up a dial or a call of ours, if any, once what has come is read.
  void HangUpCall();
  // The same without reading first (while a read is followed).
  void DropCall();
  // The registration failed (reason: REGISTER_FAIL's, the registrar's
  // answer or the error) or succeeded.
  void Refused(std::string_view reason);
  void Registered();
  // Tries the registration again when that is due and no call would end
  // with it; deletes the account's user agent in baresip first after the
  // registrar refused the account, so that baresip stops trying itself.
  void KeepRegistered();
  // Reads what the connection holds; false when baresip has gone (the
  // connection is then closed).
  bool ReadEvents();
  // Follows the messages in bytes read from the connection; false when
  // they break its form.
  bool FollowBytes(std::string_view bytes);
  void Follow(const sip::Fields& message);
  void Found(DialResult result);
  void Found(DialOutcome outcome, std::string message);
  void Lost();
  void SendDueTones();
  std::chrono::seconds RingTime() const;

  sip::SipAccount account_;
  sip::ChildSettings settings_;
  std::chrono::seconds ringTime_;
  const Settings* dialSettings_ = nullptr;
  sip::BaresipChild child_;
  sip::NetstringReader reader_;
  sip::CallBook book_;
  Registration registration_ = Registration::Unknown;
  sip::BaresipChild::StopAsked stopAsked_;
  std::string aor_;              // the account's address, as baresip's events name it
  std::string trouble_;          // why the line cannot call, in words, while it lasts
  std::string troubleBrief_;     // the same in a few words
  bool accountRefused_ = false;  // the registrar refused the account itself
  bool dropAccount_ = false;     // its user agent is to be deleted in baresip
  std::optional<std::chrono::steady_clock::time_point> registerAgainAt_;
  bool usedSinceWatch_ = false;  // a dial or an answer since the main list's last wait

  // A result the line found itself (before baresip could tell one).
  std::optional<sip::DialReport> found_;
  std::string resultText_;  // the text the last result given views
  std::string tones_;       // keypad tones still to send
  std::chrono::steady_clock::time_point nextTone_{};

  std::vector<LineNews> news_;
};

}  // namespace tavlik
