#pragma once
// A SIP account as a Line, through baresip run as a child and driven over
// its control connection. baresip tells when the far phone rings, answers
// or ends the call, so the line hears the answer itself; a ring longer
// than the ring time is no answer.
#include <chrono>
#include <optional>
#include <string_view>

#include "shell/line.h"
#include "sip/baresip_child.h"
#include "sip/ctrl_messages.h"
#include "sip/sip_account.h"

namespace tavlik {

inline constexpr std::string_view kSipRinging = " Ringing... ";

class SipLine final : public Line {
 public:
  SipLine(sip::SipAccount account, sip::ChildSettings settings,
          std::chrono::seconds ringTime)
      : account_(std::move(account)),
        settings_(std::move(settings)),
        ringTime_(ringTime) {}
  ~SipLine() override { Close(); }
  SipLine(const SipLine&) = delete;
  SipLine& operator=(const SipLine&) = delete;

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
  void Close() override;

 private:
  void Send(std::string_view command, std::string_view params);
  std::optional<DialResult> Follow(const sip::Fields& event);
  // The result the events of one piece read from the control port give.
  std::optional<DialResult> FollowPiece(std::string_view piece);

  sip::SipAccount account_;
  sip::ChildSettings settings_;
  std::chrono::seconds ringTime_;
  sip::BaresipChild child_;
  sip::NetstringReader reader_;
  int token_ = 0;
  bool calling_ = false;  // a dial went out and its call has not closed
  std::optional<std::chrono::steady_clock::time_point> ringingSince_;
  std::optional<DialResult> pending_;  // a result found while sending
};

}  // namespace tavlik
