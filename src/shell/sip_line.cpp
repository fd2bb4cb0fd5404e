#include "shell/sip_line.h"

#include <sys/socket.h>

#include <cerrno>
#include <utility>

#include "sip/sip_address.h"
#include "sip/sip_outcome.h"

namespace tavlik {

void SipLine::Open() {
  if (IsOpen()) return;
  reader_ = {};
  child_.Start(account_, settings_);
}

PrepareOutcome SipLine::Prepare(LineHost& /*host*/) {
  calling_ = false;
  ringingSince_.reset();
  pending_.reset();
  return PrepareOutcome::Done;
}

WaitEnd SipLine::Dial(std::string_view number, LineHost& /*host*/) {
  const sip::SipDial dial = sip::SipDialFor(number, sip::AddressDomain(account_.address));
  if (dial.uri.empty()) {
    pending_ = DialResult{DialOutcome::Failed, sip::kNumberNotFound};
    return WaitEnd::Elapsed;
  }
  calling_ = true;
  Send("dial", dial.uri);
  return WaitEnd::Elapsed;
}

void SipLine::Send(std::string_view command, std::string_view params) {
  if (!IsOpen()) return;
  const std::string bytes =
      sip::Netstring(sip::CommandJson(command, params, std::to_string(++token_)));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put =
        send(child_.control(), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // baresip is gone: the try ends as one without a dial tone.
      pending_ = sip::RegistrationFailed();
      calling_ = false;
      return;
    }
    done += static_cast<std::size_t>(put);
  }
}

std::optional<DialResult> SipLine::Follow(const sip::Fields& event) {
  const auto field = [&](std::string_view name) {
    const auto found = event.find(name);
    return found == event.end() ? std::string() : found->second;
  };
  const std::string type = field("type");
  if (type == "CALL_RINGING" || type == "CALL_PROGRESS") {
    if (!ringingSince_) ringingSince_ = std::chrono::steady_clock::now();
    return DialResult{DialOutcome::Ringing, kSipRinging};
  }
  if (type == "CALL_ESTABLISHED") return DialResult{DialOutcome::Connected, ""};
  if (type == "CALL_CLOSED") {
    calling_ = false;
    return sip::ClosedBeforeAnswer(field("param"));
  }
  if (type == "REGISTER_FAIL") {
    if (calling_) Send("hangup", "");
    calling_ = false;
    return sip::RegistrationFailed();
  }
  return std::nullopt;
}

std::optional<DialResult> SipLine::FollowPiece(std::string_view piece) {
  std::optional<DialResult> result;
  for (const std::string& payload : reader_.Feed(piece)) {
    const std::optional<sip::Fields> message = sip::ParseMessage(payload);
    if (!message || message->count("event") == 0) continue;
    std::optional<DialResult> next = Follow(*message);
    // An end outweighs a ring read in the same piece.
    if (next && (!result || result->outcome == DialOutcome::Ringing)) result = next;
  }
  return result;
}

std::optional<DialResult> SipLine::TakeResult(bool fdSignalled) {
  if (pending_) return std::exchange(pending_, std::nullopt);
  if (fdSignalled && IsOpen()) {
    char buffer[4096];
    const ssize_t got = recv(child_.control(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
      child_.Stop();
      calling_ = false;
      return sip::RegistrationFailed();
    }
    if (got > 0) {
      const std::optional<DialResult> result =
          FollowPiece({buffer, static_cast<std::size_t>(got)});
      if (reader_.broken()) {
        child_.Stop();
        calling_ = false;
        return sip::RegistrationFailed();
      }
      if (result) return result;
    }
  }
  if (calling_ && ringingSince_ &&
      std::chrono::steady_clock::now() - *ringingSince_ > ringTime_) {
    Send("hangup", "");
    calling_ = false;
    return sip::RingTimedOut();
  }
  return std::nullopt;
}

WaitEnd SipLine::HangUp(LineHost& /*host*/) {
  if (calling_) Send("hangup", "");
  calling_ = false;
  return WaitEnd::Elapsed;
}

void SipLine::GiveUp(LineHost& /*host*/) {
  if (calling_) Send("hangup", "");
  calling_ = false;
}

void SipLine::Close() {
  if (calling_) Send("hangup", "");
  calling_ = false;
  child_.Stop();
}

}  // namespace tavlik
