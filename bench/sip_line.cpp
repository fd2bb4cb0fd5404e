// The SIP line (--sip), against a far phone (a second baresip) in a network
// namespace of this benchmark alone:
//   - the resident memory of the dialer and of its baresip, idle on the
//     main list;
//   - CPU per wall second of both while idle on the main list;
//   - from ENTER on the entry to the far phone's CALL_INCOMING event
//     (taken the moment its control connection delivers it), median and
//     99th percentile, and from ENTER to " Ringing... " on row 25; each
//     dial is given up with ESC while it rings.
//
//   bench_sip_line [DIALS [IDLE_SECONDS]]   (default 200 dials, 20 s)
#include <dirent.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "bench_support.h"
#include "sip/baresip_child.h"
#include "sip/ctrl_messages.h"

using namespace tavlik::bench;

namespace {

constexpr std::string_view kRinging = " Ringing... ";

// The far phone's events, read on a thread of their own so that each is
// timed when it arrives, not when the harness next looks.
class FarEvents {
 public:
  explicit FarEvents(int fd) : fd_(fd), reader_([this] { Read(); }) {}
  ~FarEvents() {
    stop_ = true;
    reader_.join();
  }
  FarEvents(const FarEvents&) = delete;
  FarEvents& operator=(const FarEvents&) = delete;

  // The times of the events of a type so far.
  std::vector<Clock::time_point> Times(const std::string& type) {
    const std::lock_guard lock(mutex_);
    return times_[type];
  }
  std::size_t Count(const std::string& type) { return Times(type).size(); }

 private:
  void Read() {
    tavlik::sip::NetstringReader netstrings;
    while (!stop_) {
      pollfd watch{fd_, POLLIN, 0};
      if (poll(&watch, 1, 100) != 1) continue;
      char buffer[4096];
      const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
      const auto now = Clock::now();
      if (got <= 0) return;
      for (const std::string& payload :
           netstrings.Feed({buffer, static_cast<std::size_t>(got)})) {
        const auto message = tavlik::sip::ParseMessage(payload);
        if (!message || message->count("type") == 0) continue;
        const std::lock_guard lock(mutex_);
        times_[message->at("type")].push_back(now);
      }
    }
  }

  int fd_;
  std::atomic<bool> stop_ = false;
  std::mutex mutex_;
  std::map<std::string, std::vector<Clock::time_point>> times_;
  std::thread reader_;
};

bool OwnNetwork() {
  return unshare(CLONE_NEWNET) == 0 && std::system("ip link set lo up") == 0;
}

tavlik::sip::ChildSettings FarSettings() {
  tavlik::sip::ChildSettings settings;
  settings.guard = CTRL_GUARD_LIBRARY;
  settings.audioPlayer = "aubridge,nil";
  settings.audioAlert = "aubridge,nil";
  settings.audioSource = "ausine,440";
  settings.sipListen = "127.0.0.1:15062";
  settings.extraConfig = "net_interface 127.0.0.1\nausrc_srate 48000\nausrc_channels 2\n";
  return settings;
}

// The dialer's account and baresip lines, in XDG_CONFIG_HOME of its own.
void WriteConfig(const ScratchDir& config) {
  std::filesystem::create_directory(config.path() / "tavlik");
  config.Write("tavlik/sip-account",
               "address = sip:bench@127.0.0.1:15062\nregister = no\n");
  chmod((config.path() / "tavlik/sip-account").c_str(), 0600);
  config.Write("tavlik/baresip-config",
               "sip_listen 127.0.0.1:15060\nnet_interface 127.0.0.1\n"
               "audio_player aubridge,nil\naudio_alert aubridge,nil\n"
               "audio_source ausine,440\nausrc_srate 48000\nausrc_channels 2\n");
}

// The child of parent that runs the program named comm; -1 when none.
pid_t ChildNamed(pid_t parent, const std::string& comm) {
  DIR* proc = opendir("/proc");
  pid_t found = -1;
  while (dirent* entry = proc == nullptr ? nullptr : readdir(proc)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)),
                     std::istreambuf_iterator<char>());
    const std::size_t open = stat.find('(');
    const std::size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent && stat.substr(open + 1, close - open - 1) == comm) found = pid;
  }
  if (proc != nullptr) closedir(proc);
  return found;
}

void MeasureMemory(pid_t dialer, pid_t baresip) {
  const double own = static_cast<double>(StatusKb(dialer, "VmRSS")) / 1024.0;
  const double its = static_cast<double>(StatusKb(baresip, "VmRSS")) / 1024.0;
  Figure("sip_idle_rss_tavlik", own, "MiB");
  Figure("sip_idle_rss_baresip", its, "MiB");
  Figure("sip_idle_rss_both", own + its, "MiB");
}

void MeasureIdleCpu(TerminalSession& s, pid_t baresip, Clock::duration length) {
  s.Settle(300ms);
  const pid_t dialer = s.pid();
  const double own0 = CpuSeconds(dialer);
  const double its0 = CpuSeconds(baresip);
  const double ownSched0 = SchedSeconds(dialer);
  const double itsSched0 = SchedSeconds(baresip);
  if (ownSched0 < 0 || itsSched0 < 0) Fail("no /proc/PID/schedstat to read", &s);
  const auto t0 = Clock::now();
  Pass(s, length);
  const double wall = Seconds(Clock::now() - t0);
  const double own = (CpuSeconds(dialer) - own0) / wall;
  const double its = (CpuSeconds(baresip) - its0) / wall;
  Figure("sip_idle_cpu_both", own + its, "s/s", "<= 0.002");
  Figure("sip_idle_cpu_tavlik", own, "s/s");
  Figure("sip_idle_cpu_baresip", its, "s/s");
  Figure("sip_idle_sched_tavlik", (SchedSeconds(dialer) - ownSched0) / wall, "s/s");
  Figure("sip_idle_sched_baresip", (SchedSeconds(baresip) - itsSched0) / wall, "s/s");
}

struct DialTimes {
  double ring = 0;   // ENTER to the far phone's CALL_INCOMING, ms
  double shown = 0;  // ENTER to " Ringing... " on row 25, ms
};

// One dial, timed; then given up with ESC once the dialer shows the ring,
// back to the main list.
DialTimes OneDial(TerminalSession& s, FarEvents& far) {
  // The harness holds a key typed less than 100 ms after a lone ESC (so
  // that the two are not read as one sequence): that wait is over first.
  Pass(s, 150ms);
  const std::size_t incoming = far.Count("CALL_INCOMING");
  const std::size_t closed = far.Count("CALL_CLOSED");
  const auto t0 = Clock::now();
  s.Type(keys::kEnter);
  if (!s.WaitForRow(25, kRinging, 30s)) Fail("no ringing on row 25", &s);
  DialTimes times;
  times.shown = Millis(Clock::now() - t0);
  if (!s.WaitUntil([&] { return far.Count("CALL_INCOMING") > incoming; }, 30s))
    Fail("the far phone never rang", &s);
  times.ring = Millis(far.Times("CALL_INCOMING")[incoming] - t0);
  s.Type(keys::kEsc);
  if (!s.WaitUntil([&] { return far.Count("CALL_CLOSED") > closed; }, 30s))
    Fail("the far phone's call was never closed", &s);
  if (!s.WaitForRow(10, kMainTitle, 30s)) Fail("the main list after ESC", &s);
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  const int dials = argc > 1 ? std::atoi(argv[1]) : 200;
  const auto idle = std::chrono::seconds(argc > 2 ? std::atoi(argv[2]) : 20);
  if (!OwnNetwork()) {
    std::printf(
        "# sip_line skipped: no network namespace can be made here (needs root)\n");
    return 0;
  }
  ScratchDir config;
  ScratchDir runtime;
  chmod(runtime.path().c_str(), 0700);
  WriteConfig(config);
  setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
  setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);

  tavlik::sip::SipAccount farAccount;
  farAccount.address = "sip:200@127.0.0.1:15062";
  farAccount.registers = "no";
  tavlik::sip::BaresipChild farPhone;
  farPhone.Start(farAccount, FarSettings());
  FarEvents far(farPhone.control());

  Dialer d(ListFileBytes({{"Far Phone", "a second baresip", "200", 0}}),
           DefaultSettingsBytes(), {"--sip"});
  TerminalSession& s = *d.s;
  if (!s.WaitForRow(10, kMainTitle, 30s)) Fail("main list", &s);
  pid_t baresip = -1;
  if (!s.WaitUntil([&] { return (baresip = ChildNamed(s.pid(), "baresip")) > 0; }, 30s))
    Fail("the dialer's baresip was not found", &s);

  MeasureIdleCpu(s, baresip, idle);
  MeasureMemory(s.pid(), baresip);

  std::vector<double> ring;
  std::vector<double> shown;
  for (int i = 0; i < dials; ++i) {
    const DialTimes times = OneDial(s, far);
    ring.push_back(times.ring);
    shown.push_back(times.shown);
  }
  Figure("sip_enter_to_ring_median", Median(ring), "ms");
  Figure("sip_enter_to_ring_p99", Quantile(ring, 0.99), "ms");
  Figure("sip_enter_to_shown_median", Median(shown), "ms");
  Figure("sip_enter_to_shown_p99", Quantile(shown, 0.99), "ms");
  Figure("sip_dials", static_cast<double>(ring.size()), "dials");

  s.Type(keys::kEsc);
  if (s.WaitExit() != 0) Fail("the dialer did not end cleanly", &s);
  return 0;
}
