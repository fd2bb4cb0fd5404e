#pragma once
// What the tests of the SIP line (--sip) share: the dialer started in a
// scratch directory with an account and baresip lines of the test's own,
// a far phone made of a second baresip, sipp as a far end, a caller or a
// registrar, and a network namespace of the test's own, everything on
// 127.0.0.1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "call_helpers.h"
#include "sip/baresip_child.h"
#include "sip/ctrl_messages.h"
#include "sip/sip_account.h"

namespace tavlik::testing {

namespace fs = std::filesystem;

inline constexpr int kDialerPort = 15060;
inline constexpr int kFarPort = 15062;
inline constexpr int kSippPort = 15070;
inline constexpr std::string_view kFarNumber = "5551234";
inline constexpr std::string_view kRinging = " Ringing... ";
inline constexpr std::string_view kNoNetwork =
    "no network namespace can be made here (needs root)";

inline bool OwnNetwork() {
  if (unshare(CLONE_NEWNET) != 0) return false;
  return std::system("ip link set lo up") == 0;
}

// 127.0.0.1 at the port.
inline sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

// True when something holds the UDP port of 127.0.0.1 (it cannot be bound).
inline bool PortTaken(int port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = Loopback(port);
  const bool taken =
      bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
      errno == EADDRINUSE;
  close(fd);
  return taken;
}

// The dialer's baresip-config: the test audio of a machine without a sound
// card, as the far phone has it too.
inline constexpr std::string_view kTestAudio =
    "net_interface 127.0.0.1\n"
    "audio_player aubridge,nil\n"
    "audio_alert aubridge,nil\n"
    "audio_source ausine,440\n"
    "ausrc_srate 48000\n"
    "ausrc_channels 2\n";

// The far phone: a baresip of the test's own at 127.0.0.1:kFarPort, user
// kFarNumber, answering only when told to. Its events are kept in order.
class FarPhone {
 public:
  FarPhone() {
    sip::SipAccount account;
    account.address =
        "sip:" + std::string(kFarNumber) + "@127.0.0.1:" + std::to_string(kFarPort);
    account.registers = "no";
    sip::ChildSettings settings;
    settings.guard = CTRL_GUARD_LIBRARY;
    settings.audioPlayer = "aubridge,nil";
    settings.audioAlert = "aubridge,nil";
    settings.audioSource = "ausine,440";
    settings.sipListen = "127.0.0.1:" + std::to_string(kFarPort);
    settings.extraConfig =
        "net_interface 127.0.0.1\nausrc_srate 48000\nausrc_channels 2\n";
    child_.Start(account, settings);
  }

  void Send(std::string_view command, std::string_view params = "") {
    const std::string bytes =
        sip::Netstring(sip::CommandJson(command, params, std::to_string(++token_)));
    ASSERT_EQ(send(child_.control(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }

  // Takes in what the control connection holds, without waiting.
  void Poll() {
    char buffer[4096];
    for (;;) {
      const ssize_t got = recv(child_.control(), buffer, sizeof buffer, MSG_DONTWAIT);
      if (got <= 0) return;
      for (const std::string& payload :
           reader_.Feed({buffer, static_cast<std::size_t>(got)})) {
        const auto message = sip::ParseMessage(payload);
        if (message && message->count("type") != 0) events_.push_back(*message);
      }
    }
  }

  int Count(std::string_view type) const {
    int count = 0;
    for (const sip::Fields& event : events_) count += event.at("type") == type ? 1 : 0;
    return count;
  }

  // Where the first event of the type stands among all; -1 when none came.
  int First(std::string_view type) const {
    for (std::size_t i = 0; i < events_.size(); ++i) {
      if (events_[i].at("type") == type) return static_cast<int>(i);
    }
    return -1;
  }

  // The param of each event of the type, in order.
  std::vector<std::string> Params(std::string_view type) const {
    std::vector<std::string> params;
    for (const sip::Fields& event : events_) {
      if (event.at("type") == type)
        params.push_back(event.count("param") != 0 ? event.at("param") : "");
    }
    return params;
  }

  // Waits, keeping the dialer's screen read, until the far phone has had
  // `times` events of the type in all.
  bool Saw(TerminalSession& s, std::string_view type, int times = 1) {
    return s.WaitUntil([&] {
      Poll();
      return Count(type) >= times;
    });
  }

  // The far phone's baresip, as a network that dies would leave it: no
  // sound, no BYE (SIGSTOP), and again (SIGCONT).
  void Freeze(bool frozen) { kill(child_.pid(), frozen ? SIGSTOP : SIGCONT); }

 private:
  sip::BaresipChild child_;
  sip::NetstringReader reader_;
  std::vector<sip::Fields> events_;
  int token_ = 0;
};

// The default settings with the ring time (S7) and the "~" pause given.
inline std::string SipSettingsBytes(int ringSeconds = 45, int pauseSeconds = 2) {
  Settings settings = DefaultSettings();
  settings.pauseSeconds = std::to_string(pauseSeconds);
  settings.initString = "AT S7=" + std::to_string(ringSeconds) + " M1 X4 V1 Q0 L3";
  return SettingsFileBytes(settings);
}

inline void WriteFile(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The baresip processes whose parent is the given process.
inline std::vector<pid_t> BaresipChildren(pid_t parent) {
  std::vector<pid_t> found;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    if (!std::getline(stat, text)) continue;
    const auto open = text.find('(');
    const auto close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string comm = text.substr(open + 1, close - open - 1);
    // After ") ": the state, then the parent's pid.
    const std::string rest = text.substr(close + 2);
    const pid_t ppid = std::atoi(rest.substr(rest.find(' ') + 1).c_str());
    if (comm == "baresip" && ppid == parent) found.push_back(std::atoi(text.c_str()));
  }
  return found;
}

// A descriptor that becomes readable when the process has ended.
inline int WatchProcess(pid_t pid) {
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

inline bool Ended(int pidfd) {
  pollfd watch{pidfd, POLLIN, 0};
  return poll(&watch, 1, 0) == 1;
}

// The dialer's baresip-config in its config folder: its SIP port and the
// audio lines given (by default the test audio).
inline void WriteBaresipConfig(const fs::path& config, int listenPort = kDialerPort,
                               std::string_view audio = kTestAudio) {
  WriteFile(
      config / "baresip-config",
      "sip_listen 127.0.0.1:" + std::to_string(listenPort) + "\n" + std::string(audio));
}

// Tags the bar's entry and the next with "+" and dials the run with ENTER.
inline void DialTwoTagged(TerminalSession& s) {
  s.Type("+");
  s.Type("+");
  s.Settle();
  s.Type(keys::kEnter);
}

// The files of a dialer started with --sip in a scratch directory: its
// settings and list, a temporary HOME whose tavlik/sip-account (mode 600)
// names the account and whose tavlik/baresip-config gives the test audio
// and the SIP port, and its own XDG_RUNTIME_DIR (dir/run) for baresip's
// folder. adjust changes the config folder's files last. The session's
// options, to start it with.
inline SessionOptions SipDialerFiles(const ScratchDir& dir,
                                     const std::vector<ListRow>& rows, int farPort,
                                     const std::string& settings, int listenPort,
                                     std::vector<std::string> args,
                                     const std::function<void(const fs::path&)>& adjust) {
  dir.Write("tavlik.cnf", settings);
  dir.Write("tavlik.lst", ListFileBytes(rows));
  const fs::path home = dir.path() / "home";
  const fs::path config = home / ".config" / "tavlik";
  WriteFile(config / "sip-account",
            "# calls go straight to the far end's host\n"
            "address = sip:alice@127.0.0.1:" +
                std::to_string(farPort) +
                "\n"
                "register = no\n");
  fs::permissions(config / "sip-account", fs::perms::owner_read | fs::perms::owner_write);
  WriteBaresipConfig(config, listenPort);
  if (adjust) adjust(config);
  const fs::path run = dir.path() / "run";
  fs::create_directories(run);
  fs::permissions(run, fs::perms::owner_all);
  SessionOptions options;
  options.dir = dir.path();
  options.args = std::move(args);
  options.env = {{"HOME", home.string()},
                 {"XDG_CONFIG_HOME", (home / ".config").string()},
                 {"XDG_RUNTIME_DIR", run.string()}};
  return options;
}

// The dialer started with --sip on the files of SipDialerFiles, until its
// main list shows (or it ended).
struct SipDialer {
  SipDialer(const std::vector<ListRow>& rows, int farPort,
            const std::string& settings = SipSettingsBytes(),
            int listenPort = kDialerPort, std::vector<std::string> args = {"--sip"},
            const std::function<void(const fs::path& config)>& adjust = {}) {
    s = std::make_unique<TerminalSession>(SipDialerFiles(
        dir, rows, farPort, settings, listenPort, std::move(args), adjust));
    s->WaitUntil([&] { return RowHas(*s, 10, kMainTitle) || !s->Running(); });
    started = s->Running() && MainListShows(*s);
  }

  fs::path run() const { return dir.path() / "run"; }

  // Waits until the dialer's baresip listens on its SIP port.
  bool Listening(int port = kDialerPort) {
    return s->WaitUntil([&] { return PortTaken(port); });
  }

  // Waits for the call timer that a far end's answer starts by itself.
  bool TimerRuns() {
    return ShowsRow(*s, 19, kTimerHelp) && StartsAt(*s, 25, 1, " Call timer: OO:OO:O");
  }

  // ENTER on the bar's entry: the far phone rings (its `times`th call), and
  // row 25 says so.
  bool DialRings(FarPhone& far, int times = 1) {
    s->Type(keys::kEnter);
    return far.Saw(*s, "CALL_INCOMING", times) && s->WaitForRow(25, kRinging);
  }

  // The same, and the far phone answers: the call timer runs.
  bool DialAnswered(FarPhone& far) {
    if (!DialRings(far)) return false;
    far.Send("accept");
    return TimerRuns();
  }

  // From the final notes form: F1 saves; the list's log then holds it. The
  // call's length as the form showed it.
  std::string SaveFinalNotes(std::string_view note) {
    if (!ShowsRow(*s, 2, kFinalNotes)) return "(no final notes form)";
    const std::string length = FinalLength(*s);
    s->TypeText(note);
    s->Type(keys::kF1);
    return MainListShows(*s) ? length : "(no main list after F1)";
  }

  std::vector<std::string> Log() const { return CrlfLines(dir.Read("tavlik.log")); }

  ScratchDir dir;
  std::unique_ptr<TerminalSession> s;
  bool started = false;  // the main list came up (else the program ended)
};

inline const std::vector<ListRow> kRows = {
    {"Far Phone", "the test's baresip", "5551234", 4}, {"Nobody", "", "5559999", 0}};

inline void ExpectLogged(const SipDialer& d, std::string_view name,
                         const std::string& length, std::string_view note) {
  const std::vector<std::string> log = d.Log();
  ASSERT_EQ(log.size(), 4u) << d.dir.Read("tavlik.log");
  EXPECT_EQ(log[0], LogHeading()[0]);
  EXPECT_EQ(log[1], LogHeading()[1]);
  ExpectRecord(log[2], name, false, length);
  EXPECT_EQ(log[3], "   " + std::string(note));
}

// sipp's trace of the messages it sent and received, as far as written.
inline std::string Trace(const fs::path& file) { return FileText(file); }

// A caller that gives up after ringing so long: CANCEL, and the 487.
inline std::string GivesUpAfter(std::chrono::milliseconds ring) {
  return "  <pause milliseconds=\"" + std::to_string(ring.count()) +
         "\"/>\n"
         "  <send><![CDATA[\n"
         "CANCEL sip:alice@[remote_ip]:[remote_port] SIP/2.0\n"
         "[last_Via:]\n[last_From:]\n"
         "To: <sip:alice@[remote_ip]:[remote_port]>\n"
         "[last_Call-ID:]\nCSeq: 1 CANCEL\nMax-Forwards: 70\nContent-Length: 0\n\n"
         "]]></send>\n"
         "  <recv response=\"200\"/>\n"
         "  <recv response=\"487\"/>\n"
         "  <send><![CDATA[\n"
         "ACK sip:alice@[remote_ip]:[remote_port] SIP/2.0\n"
         "[last_Via:]\n[last_From:]\n[last_To:]\n[last_Call-ID:]\n"
         "CSeq: 1 ACK\nMax-Forwards: 70\nContent-Length: 0\n\n"
         "]]></send>\n";
}

// A caller that sends a name, and how row 25 tells it.
inline constexpr std::string_view kJane = "\"Jane Roe\" <sip:5557777@127.0.0.1>";
inline constexpr std::string_view kJaneShown = "Incoming call: Jane Roe  5557777";

// The record lines of the log (its heading and notes left out).
inline std::vector<std::string> Records(const SipDialer& d) {
  std::vector<std::string> records;
  const std::vector<std::string> log = d.Log();
  for (std::size_t i = 2; i < log.size(); ++i)
    if (!log[i].starts_with("   ")) records.push_back(log[i]);
  return records;
}

// The headers of sipp's answer to the request it received.
inline constexpr std::string_view kAnswerHeaders =
    "[last_Via:]\n[last_From:]\n[last_To:];tag=[pid]SIPpTag01[call_number]\n"
    "[last_Call-ID:]\n[last_CSeq:]\n";

inline std::string Answer(std::string_view status, std::string_view more = "",
                          std::string_view attributes = "") {
  return "  <send" + std::string(attributes) + "><![CDATA[\nSIP/2.0 " +
         std::string(status) + "\n" + std::string(kAnswerHeaders) + std::string(more) +
         "Content-Length: 0\n\n]]></send>\n";
}

// A far end that rings and then refuses the call with a status code.
inline std::string RefusingScenario(const std::string& status) {
  return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\n"
         "<scenario name=\"refuse\">\n"
         "  <recv request=\"INVITE\"/>\n" +
         Answer("180 Ringing",
                "Contact: <sip:[local_ip]:[local_port];transport=[transport]>\n") +
         Answer(status) +
         "  <recv request=\"ACK\"/>\n"
         "</scenario>\n";
}

// What a caller does once the dialer's account rings: lets it ring, until
// it is refused.
inline constexpr std::string_view kRingsOn =
    "  <recv response=\"486\" timeout=\"60000\"/>\n";

// A caller (sipp as a user agent client) that rings the dialer's account
// from the given From header; once it rings, `then`.
inline std::string CallingScenario(const std::string& from,
                                   std::string_view then = kRingsOn) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
         "<scenario name=\"caller\">\n"
         "  <send><![CDATA[\n"
         "INVITE sip:alice@[remote_ip]:[remote_port] SIP/2.0\n"
         "Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]\n"
         "From: " +
         from +
         ";tag=[pid]SIPpTag00[call_number]\n"
         "To: <sip:alice@[remote_ip]:[remote_port]>\n"
         "Call-ID: [call_id]\n"
         "CSeq: 1 INVITE\n"
         "Contact: <sip:caller@[local_ip]:[local_port]>\n"
         "Max-Forwards: 70\n"
         "Content-Type: application/sdp\n"
         "Content-Length: [len]\n\n"
         "v=0\no=- 1 1 IN IP[local_ip_type] [local_ip]\ns=-\n"
         "c=IN IP[media_ip_type] [media_ip]\nt=0 0\n"
         "m=audio [media_port] RTP/AVP 0\na=rtpmap:0 PCMU/8000\n"
         "]]></send>\n"
         "  <recv response=\"100\" optional=\"true\"/>\n"
         "  <recv response=\"180\"/>\n" +
         std::string(then) + "</scenario>\n";
}

// sipp as a user agent server at kSippPort running a scenario, for `calls`
// calls and then it ends (0: until the test ends).
class Sipp {
 public:
  Sipp(const fs::path& folder, const std::string& scenarioText, int calls,
       const std::vector<std::string>& more = {}) {
    const fs::path scenario = folder / "scenario.xml";
    WriteFile(scenario, scenarioText);
    std::vector<std::string> args = {
        "sipp",      "-sf", scenario.string(),         "-i",
        "127.0.0.1", "-p",  std::to_string(kSippPort), "-nostdin",
        "-timeout",  "60"};
    if (calls > 0) args.insert(args.end(), {"-m", std::to_string(calls)});
    args.insert(args.end(), more.begin(), more.end());
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      const int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, 1);
      dup2(quiet, 2);
      execvp("sipp", argv.data());
      _exit(127);
    }
  }
  ~Sipp() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Sipp(const Sipp&) = delete;
  Sipp& operator=(const Sipp&) = delete;

  // Waits until sipp listens.
  static bool Listens() {
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (!PortTaken(kSippPort)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  // Waits, keeping the screen read, until sipp has ended; true when it
  // ended by itself with success (all its calls done).
  bool EndsWell(TerminalSession& s) {
    int status = -1;
    ended_ = s.WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
    return ended_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
};

}  // namespace tavlik::testing
