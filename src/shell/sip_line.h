#pragma once
// A SIP account as a Line, through baresip run as a child and driven over
// its control connection. baresip tells when the far phone rings, answers
// or ends the call, so the line hears the answer itself; a ring longer
// than the ring time is no answer. The answered call stays in baresip
// through the call timer, and the line ends it. baresip keeps running from
// the first Open to the end, so that the account stays registered and
// calls can come in while the main list is shown.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dialing/settings.h"
#include "shell/line.h"
#include "sip/baresip_child.h"
#include "sip/ctrl_messages.h"
#include "sip/sip_account.h"

namespace tavlik {

inline constexpr std::string_view kSipRinging = " Ringing... ";

// A call that rings here: who calls, as baresip told it.
struct SipCaller {
  std::string id;           // baresip's call id
  std::string number;       // the user part of the caller's address
  std::string displayName;  // empty when the caller sent none
  // (both in the list's code page, as caller ID from a modem is)
};

class SipLine final : public Line {
 public:
  SipLine(sip::SipAccount account, sip::ChildSettings settings,
          std::chrono::seconds ringTime)
      : account_(std::move(account)),
        settings_(std::move(settings)),
        ringTime_(ringTime) {}
  ~SipLine() override;
  SipLine(const SipLine&) = delete;
  SipLine& operator=(const SipLine&) = delete;

  // The ring time (S7 of the init string) and the pause of a "~" among
  // keypad tones are then read from these settings at each dial.
  void FollowSettings(const Settings& settings) { dialSettings_ = &settings; }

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

  bool CarriesCall() const override { return talking_; }
  std::optional<std::chrono::milliseconds> CallWakeIn() const override;
  bool KeepCall(bool fdSignalled) override;
  void EndCall() override;

  // What reading the connection brought, in the order it came: a call
  // that began to ring here, one whose caller gave up before it was
  // answered, a registration refused (or its trouble said anew in other
  // words), a registration that succeeded after one failed, baresip gone.
  struct News {
    enum class Kind { NewCall, CallerGone, NotRegistered, Registered, LineGone };
    Kind kind;
    SipCaller caller;  // NewCall, CallerGone
    // NotRegistered: the trouble in words (sip::TroubleOfRegistration);
    // Registered: the words of the trouble that is over.
    std::string reason;
  };
  // Reads and follows baresip's events (the registration, calls that come
  // in and go), registers again when that is due, and gives the news since
  // the last call, read here or while a dial or a call was followed.
  std::vector<News> Idle(bool fdSignalled);
  // How soon Idle has something to do without an event (news to give, a
  // registration to try again); none: only when WatchFd is ready.
  std::optional<std::chrono::milliseconds> IdleWakeIn() const;
  // The call that rings here, if any.
  const std::optional<SipCaller>& ringing() const { return ringing_; }
  // Answers the ringing call: it is then the call the line carries. False
  // when none rings (or baresip is gone).
  bool Answer();

  enum class Registration { Unknown, Ok, Failed };
  Registration registration() const { return registration_; }

  // Asked while baresip starts (in Open): true cuts the start short, so
  // that a signal to end the program does not wait for it.
  void SetStopAsked(sip::BaresipChild::StopAsked stopAsked) {
    stopAsked_ = std::move(stopAsked);
  }

 private:
  void Send(std::string_view command, std::string_view params);
  // Hangs up a dial or a call of ours, if any.
  void HangUpCall();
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
  void Follow(const sip::Fields& event);
  void FollowOutgoing(const std::string& type, const sip::Fields& event);
  void FollowIncoming(const std::string& type, const sip::Fields& event);
  void Found(DialResult result);
  void Lost();
  void SendDueTones();
  std::chrono::seconds RingTime() const;

  sip::SipAccount account_;
  sip::ChildSettings settings_;
  std::chrono::seconds ringTime_;
  const Settings* dialSettings_ = nullptr;
  sip::BaresipChild child_;
  sip::NetstringReader reader_;
  int token_ = 0;
  Registration registration_ = Registration::Unknown;
  sip::BaresipChild::StopAsked stopAsked_;
  std::string aor_;              // the account's address, as baresip's events name it
  std::string trouble_;          // the registration's trouble in words, while it lasts
  bool accountRefused_ = false;  // the registrar refused the account itself
  bool dropAccount_ = false;     // its user agent is to be deleted in baresip
  std::optional<std::chrono::steady_clock::time_point> registerAgainAt_;

  bool calling_ = false;  // a dial went out and its call has not closed
  bool talking_ = false;  // a call is up: answered by the far end or here
  std::string callId_;    // the call of ours, once an event named it
  std::optional<std::chrono::steady_clock::time_point> ringingSince_;
  std::optional<DialResult> result_;  // the dial's result, not yet taken
  std::string tones_;                 // keypad tones still to send
  std::chrono::steady_clock::time_point nextTone_{};

  std::optional<SipCaller> ringing_;
  std::vector<News> news_;
};

// The SIP line of the user's account file, with the user's baresip-config
// file applied when there is one, its baresip started; throws Failure
// saying what is wrong (never the password). stopAsked: as SetStopAsked.
std::unique_ptr<SipLine> StartSipLine(sip::BaresipChild::StopAsked stopAsked = {});

}  // namespace tavlik
