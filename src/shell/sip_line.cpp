#include "shell/sip_line.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <utility>

#include "base/failure.h"
#include "base/list_text.h"
#include "sip/sip_address.h"
#include "sip/sip_outcome.h"
#include "sip/sip_trouble.h"

namespace tavlik {
namespace {

using Clock = std::chrono::steady_clock;

// Keypad tones go one at a time, this far apart, so that the far end hears
// each as its own key.
constexpr std::chrono::milliseconds kToneGap{300};

// A registration that failed is tried again this soon, whatever baresip's
// own wait has grown to (it doubles after each failure, up to half an hour).
constexpr std::chrono::seconds kRegisterAgain{50};

std::string FieldOf(const sip::Fields& event, std::string_view name) {
  const auto found = event.find(name);
  return found == event.end() ? std::string() : found->second;
}

}  // namespace

SipLine::~SipLine() {
  Close();
  child_.Stop();
}

void SipLine::Open() {
  if (IsOpen()) return;
  reader_ = {};
  registration_ = Registration::Unknown;
  trouble_.clear();
  accountRefused_ = false;
  dropAccount_ = false;
  registerAgainAt_.reset();
  ringing_.reset();
  child_.Start(account_, settings_, std::chrono::seconds(10), stopAsked_);
  // The account is made over the connection, so every event of its
  // registration comes on it; those that came while Start waited are here.
  if (!FollowBytes(child_.TakeEarly())) Lost();
}

PrepareOutcome SipLine::Prepare(LineHost& /*host*/) {
  calling_ = false;
  talking_ = false;
  callId_.clear();
  ringingSince_.reset();
  result_.reset();
  tones_.clear();
  // baresip gone since (a redial does not open the line again) is started
  // anew; one that cannot be is a try without a dial tone.
  if (!IsOpen()) {
    try {
      Open();
    } catch (const Failure&) {
      Found(sip::RegistrationFailed());
      return PrepareOutcome::Done;
    }
  }
  // Events that came while the line was not watched: a registration that
  // failed since is known before the dial.
  if (!ReadEvents()) Found(sip::RegistrationFailed());
  KeepRegistered();
  return PrepareOutcome::Done;
}

std::chrono::seconds SipLine::RingTime() const {
  if (dialSettings_ == nullptr) return ringTime_;
  return sip::RingTimeOf(dialSettings_->initString);
}

WaitEnd SipLine::Dial(std::string_view number, LineHost& /*host*/) {
  if (result_) return WaitEnd::Elapsed;
  if (registration_ == Registration::Failed) {
    Found(accountRefused_ ? sip::AccountRefused() : sip::RegistrationFailed());
    return WaitEnd::Elapsed;
  }
  const sip::SipDial dial = sip::SipDialFor(number, sip::AddressDomain(account_.address));
  if (dial.uri.empty()) {
    Found(DialResult{DialOutcome::Failed, sip::kNumberNotFound});
    return WaitEnd::Elapsed;
  }
  tones_ = dial.tones;
  calling_ = true;
  Send("dial", dial.uri + sip::DialParameters(account_));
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
      Lost();
      return;
    }
    done += static_cast<std::size_t>(put);
  }
}

// baresip is gone: a dial ends as one without a dial tone, a call as ended.
void SipLine::Lost() {
  child_.Stop();
  if (calling_) Found(sip::RegistrationFailed());
  calling_ = false;
  talking_ = false;
  if (ringing_)
    news_.push_back({News::Kind::CallerGone, *std::exchange(ringing_, {}), ""});
  news_.push_back({News::Kind::LineGone, {}, ""});
}

void SipLine::Found(DialResult result) {
  // An end outweighs a ring found before it.
  if (!result_ || result_->outcome == DialOutcome::Ringing) result_ = result;
}

bool SipLine::ReadEvents() {
  while (IsOpen()) {
    char buffer[4096];
    const ssize_t got = recv(child_.control(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (got <= 0) break;
    if (!FollowBytes({buffer, static_cast<std::size_t>(got)})) break;
  }
  if (IsOpen()) Lost();
  return false;
}

bool SipLine::FollowBytes(std::string_view bytes) {
  for (const std::string& payload : reader_.Feed(bytes)) {
    const std::optional<sip::Fields> message = sip::ParseMessage(payload);
    if (message && message->count("event") != 0) Follow(*message);
  }
  return !reader_.broken();
}

void SipLine::Follow(const sip::Fields& event) {
  const std::string type = FieldOf(event, "type");
  if (type == "REGISTER_OK" || type == "REGISTER_FAIL") {
    if (const std::string aor = FieldOf(event, "accountaor"); !aor.empty()) aor_ = aor;
    if (type == "REGISTER_OK") {
      Registered();
    } else {
      Refused(FieldOf(event, "param"));
    }
  } else if (FieldOf(event, "direction") == "incoming") {
    FollowIncoming(type, event);
  } else {
    FollowOutgoing(type, event);
  }
}

void SipLine::Refused(std::string_view reason) {
  const sip::RegistrationTrouble trouble = sip::TroubleOfRegistration(reason);
  // Said once, not at each retry of baresip's; said again in other words.
  if (registration_ != Registration::Failed || trouble.words != trouble_)
    news_.push_back({News::Kind::NotRegistered, {}, trouble.words});
  registration_ = Registration::Failed;
  trouble_ = trouble.words;
  accountRefused_ = trouble.account;
  // A refused account is tried again after the account's interval, its
  // user agent deleted meanwhile: baresip itself would send its burst of
  // REGISTERs again within a minute, and the password has not changed.
  // Any other failure (no network, a registrar down) is tried again soon.
  dropAccount_ = trouble.account;
  registerAgainAt_ =
      Clock::now() + (trouble.account ? std::chrono::seconds(account_.registerInterval)
                                      : std::chrono::seconds(kRegisterAgain));
  if (calling_) {
    HangUpCall();
    Found(accountRefused_ ? sip::AccountRefused() : sip::RegistrationFailed());
  }
  KeepRegistered();
}

void SipLine::Registered() {
  if (registration_ == Registration::Failed)
    news_.push_back({News::Kind::Registered, {}, trouble_});
  registration_ = Registration::Ok;
  trouble_.clear();
  accountRefused_ = false;
  dropAccount_ = false;
  registerAgainAt_.reset();
}

void SipLine::KeepRegistered() {
  if (!IsOpen() || registration_ != Registration::Failed || aor_.empty()) return;
  // Deleting or making the user agent anew would end a call of it.
  if (calling_ || talking_ || ringing_) return;
  if (dropAccount_) {
    dropAccount_ = false;
    if (!child_.DropAccount(aor_)) return Lost();
  }
  if (!registerAgainAt_ || Clock::now() < *registerAgainAt_) return;
  registerAgainAt_.reset();
  if (!child_.RenewAccount(aor_)) Lost();
}

std::optional<std::chrono::milliseconds> SipLine::IdleWakeIn() const {
  // News read while no one watched (as Open reads them) are told at once.
  if (!news_.empty()) return std::chrono::milliseconds(0);
  if (!registerAgainAt_) return std::nullopt;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      *registerAgainAt_ - Clock::now());
  // Due but held back by a call: looked at again each second.
  return left > std::chrono::milliseconds(0) ? left : std::chrono::milliseconds(1000);
}

void SipLine::FollowOutgoing(const std::string& type, const sip::Fields& event) {
  const std::string id = FieldOf(event, "id");
  // Only the call of ours: an earlier one's late events are not its.
  if (!callId_.empty() && !id.empty() && id != callId_) return;
  if (!calling_ && !talking_) return;
  if (callId_.empty()) callId_ = id;
  if (type == "CALL_RINGING" || type == "CALL_PROGRESS") {
    if (!ringingSince_) ringingSince_ = Clock::now();
    if (calling_) Found(DialResult{DialOutcome::Ringing, kSipRinging});
  } else if (type == "CALL_ESTABLISHED" && calling_) {
    calling_ = false;
    talking_ = true;
    nextTone_ = Clock::now() + kToneGap;
    Found(DialResult{DialOutcome::Connected, ""});
  } else if (type == "CALL_CLOSED") {
    if (calling_) Found(sip::ClosedBeforeAnswer(FieldOf(event, "param")));
    calling_ = false;
    talking_ = false;
  }
}

void SipLine::FollowIncoming(const std::string& type, const sip::Fields& event) {
  const std::string id = FieldOf(event, "id");
  if (type == "CALL_INCOMING") {
    // One call that rings is followed (a second one rings on in baresip
    // unseen); one that comes during a call of ours waits for its end.
    if (ringing_) return;
    // SIP speaks UTF-8; the screen and the log hold the list's code page.
    ringing_ = SipCaller{id, ToListText(sip::CallerNumber(FieldOf(event, "peeruri"))),
                         ToListText(FieldOf(event, "peerdisplayname"))};
    news_.push_back({News::Kind::NewCall, *ringing_, ""});
    return;
  }
  if (type != "CALL_CLOSED") return;
  if (ringing_ && (id.empty() || id == ringing_->id)) {
    news_.push_back({News::Kind::CallerGone, *std::exchange(ringing_, {}), ""});
  } else if (talking_ && (id.empty() || id == callId_)) {
    talking_ = false;
  }
}

std::optional<DialResult> SipLine::TakeResult(bool fdSignalled) {
  if (fdSignalled) ReadEvents();
  if (result_) return std::exchange(result_, std::nullopt);
  if (calling_ && ringingSince_ && Clock::now() - *ringingSince_ > RingTime()) {
    HangUpCall();
    return sip::RingTimedOut();
  }
  return std::nullopt;
}

void SipLine::HangUpCall() {
  if (calling_ || talking_) Send("hangup", "");
  calling_ = false;
  talking_ = false;
  tones_.clear();
}

WaitEnd SipLine::HangUp(LineHost& /*host*/) {
  HangUpCall();
  return WaitEnd::Elapsed;
}

void SipLine::GiveUp(LineHost& /*host*/) { HangUpCall(); }

void SipLine::Close() { HangUpCall(); }

std::optional<std::chrono::milliseconds> SipLine::CallWakeIn() const {
  if (!talking_ || tones_.empty()) return std::nullopt;
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(nextTone_ - Clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

void SipLine::SendDueTones() {
  const auto now = Clock::now();
  if (tones_.empty() || now < nextTone_) return;
  const char tone = tones_.front();
  tones_.erase(0, 1);
  if (tone == '~') {
    const int pause = dialSettings_ == nullptr ? 1 : dialSettings_->PauseLength();
    nextTone_ = now + std::chrono::seconds(std::max(pause, 0));
    return;
  }
  Send("sndcode", std::string(1, tone));
  nextTone_ = now + kToneGap;
}

bool SipLine::KeepCall(bool fdSignalled) {
  if (fdSignalled) ReadEvents();
  if (talking_) SendDueTones();
  return talking_;
}

void SipLine::EndCall() { HangUpCall(); }

std::vector<SipLine::News> SipLine::Idle(bool fdSignalled) {
  if (fdSignalled) ReadEvents();
  KeepRegistered();
  return std::exchange(news_, {});
}

bool SipLine::Answer() {
  if (!ringing_ || !IsOpen()) return false;
  Send("accept", "");
  if (!IsOpen()) return false;
  callId_ = ringing_->id;
  ringing_.reset();
  talking_ = true;
  tones_.clear();
  return true;
}

std::unique_ptr<SipLine> StartSipLine(sip::BaresipChild::StopAsked stopAsked) {
  const std::string path = sip::SipAccountPath();
  if (path.empty())
    throw Failure("--sip needs HOME or XDG_CONFIG_HOME to find the account");
  sip::AccountRead account = sip::ReadSipAccount(path);
  if (!account.account) throw Failure("the SIP account: " + account.problem);
  sip::ChildSettings settings;
  settings.guard = sip::InstalledGuardPath();
  const std::string own = sip::SipConfigPath("baresip-config");
  if (access(own.c_str(), F_OK) == 0) {
    std::string problem;
    // Its lines may load modules into baresip: only its owner may change it.
    const std::optional<std::string> text =
        sip::ReadOwnFile(own, 044, std::size_t{64} * 1024, problem);
    if (!text) throw Failure(problem);
    if (problem = sip::ApplyUserConfig(*text, settings); !problem.empty())
      throw Failure(own + ": " + problem);
  }
  auto line = std::make_unique<SipLine>(std::move(*account.account), std::move(settings),
                                        sip::RingTimeOf(""));
  line->SetStopAsked(std::move(stopAsked));
  line->Open();
  return line;
}

}  // namespace tavlik
