#include "shell/call_history.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "base/failure.h"
#include "base/file_ops.h"
#include "base/line_reader.h"
#include "shell/call_log_file.h"
#include "shell/incoming_calls.h"
#include "shell/screen_parts.h"
#include "shell/trap.h"

namespace tavlik::history {
namespace {

constexpr std::string_view kNotRecordedText =
    "A call could not be written to the calls record.";

// The version box's last inner line.
constexpr int kMissedRow = 21;
constexpr int kBoxInnerLeft = 50;
constexpr int kBoxInnerWidth = 27;

// Each call of the record in order, with where its line began; what the
// record is as it was opened (none: there is none). Damaged lines and
// lines longer than a call's are passed over.
std::optional<FileIdentity> EachCall(
    const std::string& file, const std::function<void(const Call&, std::size_t)>& take) {
  std::optional<FileReader> record = FileReader::Open(file);
  if (!record) return std::nullopt;
  const FileIdentity identity = record->Identity();
  const ByteSource source = [&record](char* buffer, std::size_t size) {
    return record->Read(buffer, size);
  };
  LineReader lines(source, LineEnds::CrLfOrLf);
  CallReader reader;
  for (;;) {
    const std::size_t at = lines.Position();
    const std::optional<std::string> line = lines.Next(CallReader::kMostLineBytes + 1);
    if (!line) break;
    if (line->size() > CallReader::kMostLineBytes) continue;
    if (const std::optional<Call> call = reader.Take(*line)) take(*call, at);
  }
  return identity;
}

bool IsMissed(const Call& call) {
  return call.direction == Direction::In && call.outcome == Outcome::Missed;
}

}  // namespace

std::string RecordName(const PhoneList& list) { return list.listName + ".calls"; }

bool RecordCallNow(App& app, const Call& call) {
  // The list's own recovery stays in force: a call not recorded is said,
  // and nothing else is held up for it.
  const TrapScope kept(app);
  const std::optional<Recoverable> failed = Attempt([&] {
    AppendStartingWith(app, RecordName(app.list), HeaderLine(), CallLine(call));
  });
  if (!failed) return true;
  // A link not to be followed is said as such.
  app.callNotice = failed->kind == FailureKind::LinkRefused
                       ? failed->what
                       : std::string(kNotRecordedText);
  return false;
}

bool RecordNotTalkedNow(App& app, const callerid::Caller& caller, Outcome outcome,
                        std::string_view dateText, std::string_view timeText) {
  Call call;
  call.direction = Direction::In;
  call.outcome = outcome;
  CallPeer peer = CallPeerOf(app, caller);
  call.number = std::move(peer.number);
  call.name = std::move(peer.name);
  call.start = IsoStart(dateText, timeText);
  return RecordCallNow(app, call);
}

void RecordTryNow(App& app, Outcome outcome) {
  const CallPeer& peer = app.dial.peer;
  Call call;
  call.direction = Direction::Out;
  call.outcome = outcome;
  call.number = peer.number;
  call.name = peer.name;
  call.start = IsoStart(app.dial.triedDate, app.dial.triedTime);
  // A try whose start is not known yet is dated now: a record line always
  // holds one.
  if (call.start.empty())
    call.start = IsoStart(app.clock.DateText(), app.clock.TimeText());
  RecordCallNow(app, call);
}

void RecordTalkedNow(App& app) {
  const CallPeer& peer = app.dial.peer;
  Call call;
  call.direction = peer.incoming ? Direction::In : Direction::Out;
  call.outcome = Outcome::Talked;
  call.number = peer.number;
  call.name = peer.name;
  call.start = IsoStart(app.call.startDate, app.call.startTime);
  call.seconds = app.call.lengthSeconds;
  RecordCallNow(app, call);
}

std::vector<Call> RecentCalls(App& app, std::size_t most) {
  std::deque<Call> last;
  const TrapScope kept(app);
  // A record that cannot be read shows what was read of it.
  (void)Attempt([&] {
    EachCall(DiskName(RecordName(app.list)), [&](const Call& call, std::size_t) {
      last.push_front(call);
      if (last.size() > most) last.pop_back();
    });
  });
  return {last.begin(), last.end()};
}

int MissedCount(App& app) {
  MissedCalls& missed = app.missed;
  const std::string file = DiskName(RecordName(app.list));
  if (missed.record != file) {
    missed = MissedCalls{};
    missed.record = file;
  }
  std::optional<FileIdentity> now;
  const TrapScope kept(app);
  (void)Attempt([&] {
    std::optional<FileReader> record = FileReader::Open(file);
    if (record) now = record->Identity();
  });
  // The first look in a run: what the record held at the start was seen.
  if (!missed.seen) missed.seen = now.value_or(FileIdentity{});
  if (now == missed.counted) return missed.count;
  const FileIdentity seen = *missed.seen;
  const FileIdentity read = now.value_or(FileIdentity{});
  // A record replaced since it was seen is all new.
  const bool sameFile = read.device == seen.device && read.inode == seen.inode;
  int count = 0;
  (void)Attempt([&] {
    missed.counted = EachCall(file, [&](const Call& call, std::size_t at) {
      const bool after = !sameFile || at >= seen.size;
      if (after && IsMissed(call)) ++count;
    });
  });
  missed.count = count;
  return count;
}

void SeenNow(App& app) {
  MissedCount(app);
  app.missed.seen = app.missed.counted.value_or(FileIdentity{});
  app.missed.count = 0;
}

void ShowMissedLineNow(App& app) {
  const int count = std::min(MissedCount(app), 999);
  std::string text = "F2=recent calls";
  if (count > 0) text += ", " + std::to_string(count) + " missed";
  const int column = kBoxInnerLeft + (kBoxInnerWidth - static_cast<int>(text.size())) / 2;
  app.kit.PutRepeat(kMissedRow, kBoxInnerLeft, ' ', kBoxInnerWidth, kVersionBoxAttr);
  app.kit.PutText(kMissedRow, column, text, count > 0 ? kProblemAttr : kVersionBoxAttr);
}

}  // namespace tavlik::history
