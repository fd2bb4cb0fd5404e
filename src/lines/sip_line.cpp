#include "lines/sip_line.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <utility>

#include "base/failure.h"
#include "base/sip_number.h"
#include "base/sip_uri.h"
#include "lines/line_kinds.h"
#include "sip/sip_address.h"
#include "sip/sip_outcome.h"
#include "sip/sip_trouble.h"

namespace tavlik {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Keypad tones go one at a time, this far apart, so that the far end hears
// each as its own key.
constexpr std::chrono::milliseconds kToneGap{300};

// A registration that failed is tried again this soon, whatever baresip's
// own wait has grown to (it doubles after each failure, up to half an hour).
constexpr std::chrono::seconds kRegisterAgain{50};

// Row 25's words for a number not called: why, then the number, in the
// room a result has.
std::string NotCalled(std::string_view why, std::string_view number) {
  std::string said = std::string(why) + std::string(number);
  said.resize(std::min(said.size(), sip::kResultRoom));
  return said;
}

// Calls are timed by this clock until the program gives its own; made at
// its first use, so that a start without --sip runs none of this file.
const Clock& SystemClock() {
  static const Clock clock;
  return clock;
}

std::string FieldOf(const sip::Fields& event, std::string_view name) {
  const auto found = event.find(name);
  return found == event.end() ? std::string() : found->second;
}

// A caller as the screens and the log take one.
callerid::Caller CallerOf(const sip::Caller& call) {
  callerid::Caller caller;
  caller.name = call.displayName;
  caller.number = call.number;
  caller.date = call.date;
  caller.time = call.time;
  return caller;
}

// The sound devices as a failure names them.
std::string DevicesOf(const sip::ChildSettings& settings) {
  if (settings.audioSource == settings.audioPlayer) return settings.audioSource;
  return settings.audioSource + " or " + settings.audioPlayer;
}

}  // namespace

SipLine::SipLine(sip::SipAccount account, sip::ChildSettings settings,
                 std::chrono::seconds ringTime)
    : account_(std::move(account)),
      settings_(std::move(settings)),
      ringTime_(ringTime),
      book_(SystemClock()) {
  book_.SetSilence(std::chrono::seconds(account_.silenceTimeout));
  book_.SetSoundDevices(DevicesOf(settings_));
}

SipLine::~SipLine() {
  Close();
  child_.Stop();
}

void SipLine::Open() {
  if (IsOpen()) return;
  reader_ = {};
  registration_ = Registration::Unknown;
  trouble_.clear();
  troubleBrief_.clear();
  accountRefused_ = false;
  dropAccount_ = false;
  registerAgainAt_.reset();
  child_.Start(account_, settings_, std::chrono::seconds(10), stopAsked_);
  // The account is made over the connection, so every event of its
  // registration comes on it; those that came while Start waited are here.
  if (!FollowBytes(child_.TakeEarly())) Lost();
  // An account that registers has the same said by its registration.
  if (account_.registers == "no" && sip::NoNetworkAddress(child_.Output())) {
    trouble_ = std::string(sip::kNoAddressTrouble);
    news_.push_back({LineNews::Kind::Trouble, {}, trouble_});
  }
}

PrepareOutcome SipLine::Prepare(LineHost& /*host*/) {
  found_.reset();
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
  usedSinceWatch_ = true;
  if (found_) return WaitEnd::Elapsed;
  if (registration_ == Registration::Failed) {
    Found(accountRefused_ ? sip::AccountRefused() : sip::RegistrationFailed());
    return WaitEnd::Elapsed;
  }
  const std::string domain = SipAddressDomain(account_.address);
  if (IsSipNumber(number)) {
    // A SIP address goes to baresip only as one the list can hold, so that
    // nothing in it can change the dial command; it carries no tones.
    const std::string address = SipNumberAddress(number, domain);
    if (address.empty()) {
      Found(DialOutcome::Failed, NotCalled("Not a SIP address: ", number));
      return WaitEnd::Elapsed;
    }
    book_.Dial(address, RingTime());
    Flush();
    return WaitEnd::Elapsed;
  }
  const sip::SipDial dial = sip::SipDialFor(number, domain);
  if (dial.uri.empty() || !sip::IsCallableNumber(number)) {
    // Nothing is sent: no provider was asked.
    Found(DialOutcome::Failed, NotCalled("Not a number to call: ", number));
    return WaitEnd::Elapsed;
  }
  tones_ = dial.tones;
  book_.Dial(dial.uri + sip::DialParameters(account_), RingTime());
  Flush();
  return WaitEnd::Elapsed;
}

bool SipLine::SendBytes(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put =
        send(child_.control(), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

void SipLine::Flush() {
  const std::vector<sip::Command> commands = book_.TakeOutbox();
  if (commands.empty() || !IsOpen()) return;
  std::string bytes;
  for (const sip::Command& command : commands)
    bytes +=
        sip::Netstring(sip::CommandJson(command.command, command.params, command.token));
  if (!SendBytes(bytes)) Lost();
}

// baresip is gone: a dial ends as one without a dial tone, a call as ended
// by the far end, a call that rang here as missed.
void SipLine::Lost() {
  child_.Stop();
  book_.Lost();
  news_.push_back({LineNews::Kind::Trouble, {}, std::string(sip::kLineStopped)});
}

void SipLine::Found(DialOutcome outcome, std::string message) {
  if (!found_) found_ = sip::DialReport{outcome, std::move(message)};
}

void SipLine::Found(DialResult result) {
  Found(result.outcome, std::string(result.message));
}

bool SipLine::ReadEvents() {
  while (IsOpen()) {
    char buffer[4096];
    const ssize_t got = recv(child_.control(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // What the book has to say to baresip after what came (a hang-up of
      // a dial just named) goes at once.
      Flush();
      return IsOpen();
    }
    if (got <= 0) break;
    if (!FollowBytes({buffer, static_cast<std::size_t>(got)})) break;
  }
  if (IsOpen()) Lost();
  return false;
}

bool SipLine::FollowBytes(std::string_view bytes) {
  for (const std::string& payload : reader_.Feed(bytes)) {
    if (const std::optional<sip::Fields> message = sip::ParseMessage(payload))
      Follow(*message);
  }
  return !reader_.broken();
}

void SipLine::Follow(const sip::Fields& message) {
  const std::string type = FieldOf(message, "type");
  if (message.count("event") != 0 && (type == "REGISTER_OK" || type == "REGISTER_FAIL")) {
    if (const std::string aor = FieldOf(message, "accountaor"); !aor.empty()) aor_ = aor;
    if (type == "REGISTER_OK") {
      Registered();
    } else {
      Refused(FieldOf(message, "param"));
    }
    return;
  }
  book_.Take(message);
  for (const sip::Caller& caller : book_.TakeNewCallers())
    news_.push_back({LineNews::Kind::NewCall, CallerOf(caller), ""});
}

void SipLine::Refused(std::string_view reason) {
  const sip::RegistrationTrouble trouble = sip::TroubleOfRegistration(reason);
  // Said once, not at each retry of baresip's; said again in other words.
  if (registration_ != Registration::Failed || trouble.words != trouble_)
    news_.push_back({LineNews::Kind::Trouble, {}, trouble.words});
  registration_ = Registration::Failed;
  trouble_ = trouble.words;
  troubleBrief_ = trouble.brief;
  accountRefused_ = trouble.account;
  // A refused account is tried again after the account's interval, its
  // user agent deleted meanwhile: baresip itself would send its burst of
  // REGISTERs again within a minute, and the password has not changed.
  // Any other failure (no network, a registrar down) is tried again soon.
  dropAccount_ = trouble.account;
  registerAgainAt_ = SteadyClock::now() +
                     (trouble.account ? std::chrono::seconds(account_.registerInterval)
                                      : std::chrono::seconds(kRegisterAgain));
  if (book_.Dialling()) {
    // The connection is being read right now: no read again from here.
    DropCall();
    Found(accountRefused_ ? sip::AccountRefused() : sip::RegistrationFailed());
  }
  KeepRegistered();
}

void SipLine::Registered() {
  if (registration_ == Registration::Failed)
    news_.push_back({LineNews::Kind::TroubleOver, {}, trouble_});
  registration_ = Registration::Ok;
  trouble_.clear();
  troubleBrief_.clear();
  accountRefused_ = false;
  dropAccount_ = false;
  registerAgainAt_.reset();
}

void SipLine::KeepRegistered() {
  if (!IsOpen() || registration_ != Registration::Failed || aor_.empty()) return;
  // Deleting or making the user agent anew would end a call of it.
  if (book_.Busy() || !book_.ringing().empty()) return;
  if (dropAccount_) {
    dropAccount_ = false;
    if (!child_.DropAccount(aor_)) return Lost();
  }
  if (!registerAgainAt_ || SteadyClock::now() < *registerAgainAt_) return;
  registerAgainAt_.reset();
  if (!child_.RenewAccount(aor_)) Lost();
}

std::optional<std::chrono::milliseconds> SipLine::IdleWakeIn() const {
  // News read while no one watched (as Open reads them) are told at once.
  if (!news_.empty()) return std::chrono::milliseconds(0);
  if (!registerAgainAt_) return std::nullopt;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      *registerAgainAt_ - SteadyClock::now());
  // Due but held back by a call: looked at again each second.
  return left > std::chrono::milliseconds(0) ? left : std::chrono::milliseconds(1000);
}

std::optional<DialResult> SipLine::TakeResult(bool fdSignalled) {
  if (fdSignalled) ReadEvents();
  book_.Tick();
  Flush();
  std::optional<sip::DialReport> report = std::exchange(found_, std::nullopt);
  if (!report) report = book_.TakeDialReport();
  if (!report) return std::nullopt;
  // A dial that went out: baresip has found a network address since.
  if (trouble_ == sip::kNoAddressTrouble && report->outcome != DialOutcome::LineRefused &&
      !report->message.starts_with("No dial tone.")) {
    news_.push_back({LineNews::Kind::TroubleOver, {}, trouble_});
    trouble_.clear();
  }
  if (report->outcome == DialOutcome::Ringing)
    return DialResult{DialOutcome::Ringing, kSipRinging};
  if (report->outcome == DialOutcome::Connected)
    nextTone_ = SteadyClock::now() + kToneGap;
  resultText_ = std::move(report->message);
  return DialResult{report->outcome, resultText_};
}

void SipLine::HangUpCall() {
  // What has come first: the dial may have been named since.
  if (IsOpen()) ReadEvents();
  DropCall();
}

void SipLine::DropCall() {
  book_.HangUp();
  Flush();
  tones_.clear();
}

WaitEnd SipLine::HangUp(LineHost& /*host*/) {
  HangUpCall();
  return WaitEnd::Elapsed;
}

void SipLine::GiveUp(LineHost& /*host*/) { HangUpCall(); }

void SipLine::Close() { HangUpCall(); }

std::optional<std::chrono::milliseconds> SipLine::CallWakeIn() const {
  if (!book_.Talking() || tones_.empty()) return std::nullopt;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      nextTone_ - SteadyClock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

void SipLine::SendDueTones() {
  const auto now = SteadyClock::now();
  if (tones_.empty() || now < nextTone_) return;
  const char tone = tones_.front();
  tones_.erase(0, 1);
  if (tone == '~') {
    const int pause = dialSettings_ == nullptr ? 1 : dialSettings_->PauseLength();
    nextTone_ = now + std::chrono::seconds(std::max(pause, 0));
    return;
  }
  book_.SendTone(tone);
  Flush();
  nextTone_ = now + kToneGap;
}

bool SipLine::KeepCall(bool fdSignalled) {
  if (fdSignalled) ReadEvents();
  if (book_.Talking()) SendDueTones();
  return book_.Talking();
}

void SipLine::EndCall() { HangUpCall(); }

bool SipLine::SendTones(std::string_view keys) {
  if (!book_.Talking()) return false;
  tones_ += keys;
  return true;
}

void SipLine::WatchForCalls() {
  if (std::exchange(usedSinceWatch_, false) && !trouble_.empty())
    news_.push_back({LineNews::Kind::TroubleStill, {}, trouble_});
}

std::vector<LineNews> SipLine::Idle(bool /*fdSignalled*/) {
  // What has come is read whether or not the wait saw it: a look from
  // another screen (a menu's) finds it too.
  if (IsOpen()) ReadEvents();
  KeepRegistered();
  return std::exchange(news_, {});
}

std::optional<RingingCall> SipLine::Ringing() const {
  const std::vector<sip::Caller>& calls = book_.ringing();
  if (calls.empty()) return std::nullopt;
  return RingingCall{calls.front().id, CallerOf(calls.front())};
}

bool SipLine::Answer(std::string_view id) {
  usedSinceWatch_ = true;
  if (!IsOpen()) return false;
  ReadEvents();
  if (!book_.Answer(id)) return false;
  tones_.clear();
  Flush();
  return true;
}

AnswerState SipLine::Answering(bool fdSignalled) {
  if (fdSignalled) ReadEvents();
  book_.Tick();
  Flush();
  switch (book_.answer()) {
    case sip::CallBook::Answering::Waiting:
      return AnswerState::Waiting;
    case sip::CallBook::Answering::Up:
      return AnswerState::Up;
    case sip::CallBook::Answering::None:
    case sip::CallBook::Answering::Failed:
      break;
  }
  return AnswerState::Failed;
}

bool SipLine::Decline(std::string_view id) {
  if (!IsOpen()) return false;
  ReadEvents();
  if (!book_.Decline(id)) return false;
  Flush();
  return true;
}

std::vector<callerid::Caller> SipLine::TakeMissed(bool ending) {
  if (IsOpen()) ReadEvents();
  std::vector<callerid::Caller> missed;
  for (const sip::Caller& call : book_.TakeMissed(ending))
    missed.push_back(CallerOf(call));
  return missed;
}

LineState SipLine::State() const {
  // Without baresip nothing is registered, whatever it said last.
  if (!IsOpen())
    return {Registration::Failed, account_.address, std::string(sip::kLineStopped),
            std::string(sip::kLineStoppedBrief)};
  if (account_.registers == "no")
    return {Registration::NoRegistrar, account_.address, "", ""};
  return {registration_, account_.address, trouble_, troubleBrief_};
}

std::unique_ptr<Line> MakeSipLine(const LineNeeds& needs) {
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
  // baresip ends a call without sound for so long (baresip-config may not
  // set it).
  settings.extraConfig +=
      "rtp_timeout " + std::to_string(account.account->silenceTimeout) + "\n";
  auto line = std::make_unique<SipLine>(std::move(*account.account), std::move(settings),
                                        sip::RingTimeOf(""));
  line->SetStopAsked(needs.stopAsked);
  line->Open();
  return line;
}

}  // namespace tavlik
