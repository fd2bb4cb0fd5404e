// The SIP line's registration through a day, against Kamailio as the
// provider's registrar and proxy (its own config file, pid file and run
// folder in the test's folder): a wrong password said once and not tried
// again at once, a registrar that lost its bindings given them back within
// the account's interval, one that was down registered with again within
// a minute (its message then gone), a proxy reached over TCP with the
// parameters a provider asks for; and the trouble of a start (no network,
// a name DNS does not know, a SIP port in use) said in words.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sip_helpers.h"

namespace tavlik::testing {
namespace {

constexpr int kRegistrarPort = 15070;
constexpr std::string_view kRightPassword = "Right99";

// Kamailio at 127.0.0.1:kRegistrarPort over one transport ("udp" or
// "tcp"): a registrar that asks for a digest (user any, the password
// given; none asked for when empty) and keeps its bindings in memory only,
// so that a restart loses them; a proxy that relays calls to the bound
// contacts. An INVITE that asks for ";user=phone" is answered 486, so that
// a test sees it arrived. Each REGISTER and INVITE is written to its log.
class Kamailio {
 public:
  Kamailio(const fs::path& folder, std::string transport, const std::string& password)
      : folder_(folder), transport_(std::move(transport)) {
    std::string registerRoute = "    save(\"location\");\n    exit;\n";
    if (!password.empty()) {
      registerRoute = "    if (!pv_www_authenticate(\"$td\", \"" + password +
                      "\", \"0\")) {\n      www_challenge(\"$td\", \"0\");\n      exit;\n"
                      "    }\n" +
                      registerRoute;
    }
    WriteFile(
        folder_ / "kamailio.cfg",
        "#!KAMAILIO\n"
        "debug=2\nlog_stderror=yes\nchildren=2\ntcp_children=2\nauto_aliases=no\n"
        "listen=" +
            transport_ + ":127.0.0.1:" + std::to_string(kRegistrarPort) +
            "\n"
            "mpath=\"/usr/lib/x86_64-linux-gnu/kamailio/modules/\"\n"
            "loadmodule \"tm.so\"\nloadmodule \"sl.so\"\nloadmodule \"pv.so\"\n"
            "loadmodule \"maxfwd.so\"\nloadmodule \"usrloc.so\"\n"
            "loadmodule \"registrar.so\"\nloadmodule \"textops.so\"\n"
            "loadmodule \"siputils.so\"\nloadmodule \"xlog.so\"\n"
            "loadmodule \"auth.so\"\n"
            "modparam(\"usrloc\", \"db_mode\", 0)\n"
            "modparam(\"registrar\", \"min_expires\", 10)\n"
            "request_route {\n"
            "  if (is_method(\"REGISTER\")) {\n"
            "    xlog(\"L_ERR\", \"REGISTER $ru over $pr\\n\");\n" +
            registerRoute +
            "  }\n"
            "  if (is_method(\"INVITE\")) xlog(\"L_ERR\", \"INVITE $ru over $pr\\n\");\n"
            "  if (has_totag()) { t_relay(); exit; }\n"
            "  if (is_method(\"CANCEL\")) { if (t_check_trans()) t_relay(); exit; }\n"
            "  if (is_method(\"INVITE\") && $ru =~ \"user=phone\") {\n"
            "    sl_send_reply(\"486\", \"Busy Here\");\n    exit;\n  }\n"
            "  if (!lookup(\"location\")) {\n"
            "    sl_send_reply(\"404\", \"Not Found\");\n    exit;\n  }\n"
            "  t_relay();\n"
            "}\n");
  }
  ~Kamailio() { Stop(); }
  Kamailio(const Kamailio&) = delete;
  Kamailio& operator=(const Kamailio&) = delete;

  // Starts it; true once it listens.
  bool Start() {
    fs::remove(folder_ / "kamailio.pid");
    pid_ = fork();
    if (pid_ == 0) {
      const int log =
          open((folder_ / "log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      dup2(log, 1);
      dup2(log, 2);
      const std::string config = (folder_ / "kamailio.cfg").string();
      const std::string pid = (folder_ / "kamailio.pid").string();
      const std::string run = folder_.string();
      execlp("kamailio", "kamailio", "-f", config.c_str(), "-P", pid.c_str(), "-Y",
             run.c_str(), "-DD", "-E", static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (!Listens()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  // Ends it, bindings and all.
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  // How many lines of its log hold the text.
  int Count(std::string_view text) const {
    std::ifstream in(folder_ / "log");
    int count = 0;
    for (std::string line; std::getline(in, line);)
      count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
  }
  std::string Log() const { return FileText(folder_ / "log"); }

 private:
  bool Listens() const {
    if (transport_ == "udp") return PortTaken(kRegistrarPort);
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(kRegistrarPort));
    const bool ok =
        connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
  }

  fs::path folder_;
  std::string transport_;
  pid_t pid_ = -1;
};

// The account file: registering at the registrar, with these lines more.
std::function<void(const fs::path&)> Account(const std::string& lines) {
  return [lines](const fs::path& config) {
    std::ofstream(config / "sip-account", std::ios::trunc)
        << "address = sip:alice@127.0.0.1:" << kRegistrarPort << "\n"
        << lines;
  };
}

// The text inside the version box on a screen row (columns 50-76), its
// blanks trimmed.
std::string BoxRow(const TerminalSession& s, int row) {
  std::string text;
  for (int col = 50; col <= 76; ++col) text += static_cast<char>(s.Cell(row, col).glyph);
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The far phone calls the dialer's account through the registrar until
// the dialer shows the call (then the far phone hangs up), at most `wait`.
bool CallReaches(FarPhone& far, TerminalSession& s, const std::string& address,
                 std::chrono::seconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  int closed = far.Count("CALL_CLOSED");
  while (std::chrono::steady_clock::now() < deadline) {
    far.Send("dial", address);
    // The call rings at the dialer, or the registrar refuses it (404).
    const bool rang = s.WaitUntil([&] {
      far.Poll();
      return RowHas(s, 25, "Incoming call: Far Phone") ||
             far.Count("CALL_CLOSED") > closed;
    });
    if (rang && RowHas(s, 25, "Incoming call: Far Phone")) {
      far.Send("hangup");
      return s.WaitUntil([&] {
        far.Poll();
        return far.Count("CALL_CLOSED") > closed;
      });
    }
    closed = far.Count("CALL_CLOSED");
    std::this_thread::sleep_for(std::chrono::seconds(2));
  }
  return false;
}

// A wrong password: Kamailio asks again for each REGISTER, so baresip sends
// its burst (up to 16); the refusal is said once, and no REGISTER follows
// within the minute in which baresip would send its burst again. A tagged
// run ends at its first dial, no INVITE goes out, and the main list says
// the refusal again.
TEST(SipRegistration, AWrongPasswordIsSaidOnceAndItsBurstIsNotRepeated) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  ScratchDir folder;
  Kamailio registrar(folder.path(), "udp", std::string(kRightPassword));
  ASSERT_TRUE(registrar.Start()) << registrar.Log();
  SipDialer d(kRows, kRegistrarPort, SipSettingsBytes(), kDialerPort, {"--sip"},
              Account("password = Wrong11\n"));
  ASSERT_TRUE(d.started) << d.s->ScreenText();
  TerminalSession& s = *d.s;
  const std::string refused =
      "The SIP account was refused (401 Unauthorized): wrong user or password.";
  ASSERT_TRUE(s.WaitForRow(25, refused)) << s.RowText(25) << registrar.Log();
  const int burst = registrar.Count("REGISTER sip:");
  EXPECT_GE(burst, 2);
  // baresip's own next try would come 30 to 60 s after the failure.
  const auto window = std::chrono::steady_clock::now() + std::chrono::seconds(65);
  s.WaitUntil([&] { return std::chrono::steady_clock::now() > window; },
              std::chrono::seconds(70));
  EXPECT_EQ(registrar.Count("REGISTER sip:"), burst) << registrar.Log();
  DialTwoTagged(s);
  EXPECT_TRUE(s.WaitForRow(25, "SIP account refused: check password.")) << s.RowText(25);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  // Back on the main list the refusal stands on row 25 again.
  EXPECT_TRUE(s.WaitForRow(25, refused)) << s.RowText(25);
  s.Settle();
  EXPECT_EQ(s.Output().find("Try #2"), std::string::npos);
  EXPECT_EQ(registrar.Count("INVITE"), 0);
  EXPECT_EQ(s.Output().find("Wrong11"), std::string::npos);
  s.Type(keys::kEsc);
  EXPECT_EQ(s.WaitExit(), 0);
}

// Kamailio restarted loses its bindings: calls to the account find no one
// until the dialer registers again, within the account's interval (30 s
// here; baresip's own default is an hour).
TEST(SipRegistration, ARegistrarThatLostItsBindingsHasThemBackWithinTheInterval) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  ScratchDir folder;
  Kamailio registrar(folder.path(), "udp", "");
  ASSERT_TRUE(registrar.Start()) << registrar.Log();
  FarPhone far;
  SipDialer d(kRows, kRegistrarPort, SipSettingsBytes(), kDialerPort, {"--sip"},
              Account("register_interval = 30\n"));
  ASSERT_TRUE(d.started) << d.s->ScreenText();
  TerminalSession& s = *d.s;
  const std::string alice = "sip:alice@127.0.0.1:" + std::to_string(kRegistrarPort);
  ASSERT_TRUE(CallReaches(far, s, alice, std::chrono::seconds(10))) << registrar.Log();
  registrar.Stop();
  const int before = registrar.Count("REGISTER sip:");
  ASSERT_TRUE(registrar.Start()) << registrar.Log();
  // Within the interval, and a margin for a busy machine.
  EXPECT_TRUE(CallReaches(far, s, alice, std::chrono::seconds(50))) << registrar.Log();
  EXPECT_GT(registrar.Count("REGISTER sip:"), before);
  EXPECT_EQ(s.Output().find("could not register"), std::string::npos);
  s.Type(keys::kEsc);
  EXPECT_EQ(s.WaitExit(), 0);
}

// The registrar is down when the dialer starts (over TCP the REGISTER is
// refused at once): said in words. Once it is up, the dialer registers
// again within a minute, the message goes, and calls reach it.
TEST(SipRegistration, ARegistrarBackAfterAFailureIsRegisteredWithAgainAndTheMessageGoes) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  ScratchDir folder;
  Kamailio registrar(folder.path(), "tcp", "");
  FarPhone far;
  SipDialer d(kRows, kRegistrarPort, SipSettingsBytes(), kDialerPort, {"--sip"},
              Account("transport = tcp\n"));
  ASSERT_TRUE(d.started) << d.s->ScreenText();
  TerminalSession& s = *d.s;
  const std::string down = "The SIP registrar refused the connection: is it running?";
  ASSERT_TRUE(s.WaitForRow(25, down)) << s.RowText(25);
  ASSERT_TRUE(registrar.Start()) << registrar.Log();
  // Within a minute of the failure, with a margin for a busy machine.
  EXPECT_TRUE(s.WaitUntil([&] { return !RowHas(s, 25, down); }, std::chrono::seconds(75)))
      << s.RowText(25);
  EXPECT_GE(registrar.Count("REGISTER sip:"), 1) << registrar.Log();
  EXPECT_TRUE(CallReaches(
      far, s, "sip:alice@127.0.0.1:" + std::to_string(kRegistrarPort) + ";transport=tcp",
      std::chrono::seconds(10)))
      << registrar.Log();
  s.Type(keys::kEsc);
  EXPECT_EQ(s.WaitExit(), 0);
}

// The account's address and its state stand in the version box's lines
// under the version, and at the top of the configure screen, with the
// trouble in full there; each follows the registration as it changes
// while the screen waits: registered, lost when the refresh after the
// registrar stopped is refused, and registered again once it is back.
TEST(SipRegistration, TheAccountsStateIsInViewAndFollowsItsChanges) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  ScratchDir folder;
  Kamailio registrar(folder.path(), "tcp", "");
  ASSERT_TRUE(registrar.Start()) << registrar.Log();
  SipDialer d(kRows, kRegistrarPort, SipSettingsBytes(), kDialerPort, {"--sip"},
              Account("transport = tcp\nregister_interval = 30\n"));
  ASSERT_TRUE(d.started) << d.s->ScreenText();
  TerminalSession& s = *d.s;
  const std::string address = "sip:alice@127.0.0.1:" + std::to_string(kRegistrarPort);
  const auto boxSays = [&](std::string_view state) {
    return s.WaitUntil([&] { return BoxRow(s, 20) == state; }, std::chrono::seconds(80));
  };
  EXPECT_EQ(BoxRow(s, 18), "Version 2.30");
  EXPECT_EQ(BoxRow(s, 19), address);
  ASSERT_TRUE(boxSays("Registered")) << s.ScreenText() << registrar.Log();
  EXPECT_EQ(BoxRow(s, 21), "F2=recent calls");  // the box's last line is the calls'

  s.Type(keys::kF1);
  ASSERT_TRUE(s.WaitForText(kMenuTitle)) << s.ScreenText();
  s.Type("C");
  s.Type(keys::kEnter);
  ASSERT_TRUE(s.WaitForRow(1, "SIP account " + address + ": Registered"))
      << s.ScreenText();
  EXPECT_TRUE(StartsAt(s, 3, 30, " Configure The Tavlik "));
  registrar.Stop();
  // The refresh goes out within the interval and finds no registrar.
  const std::string down = "The SIP registrar refused the connection: is it running?";
  EXPECT_TRUE(s.WaitForRow(1, "SIP account " + address + ": Not registered",
                           std::chrono::seconds(45)))
      << s.ScreenText();
  EXPECT_TRUE(s.WaitForRow(2, down)) << s.ScreenText();
  s.Type(keys::kEsc);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  EXPECT_TRUE(boxSays("Not registered: server down")) << s.ScreenText();
  EXPECT_EQ(BoxRow(s, 19), address);

  ASSERT_TRUE(registrar.Start()) << registrar.Log();
  EXPECT_TRUE(boxSays("Registered")) << s.ScreenText() << registrar.Log();
  s.Type(keys::kEsc);
  EXPECT_EQ(s.WaitExit(), 0);
}

// A provider's settings: the account's domain is not the proxy's, the
// proxy takes TCP only and numbers are to carry ";user=phone". The
// REGISTER (with its digest) and the INVITE both go to the proxy over TCP;
// the proxy answers the INVITE that asks for user=phone with 486.
TEST(SipRegistration, AProxyOverTcpAndUserPhoneReachKamailioAsTheAccountSaysThem) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  ScratchDir folder;
  Kamailio proxy(folder.path(), "tcp", std::string(kRightPassword));
  ASSERT_TRUE(proxy.Start()) << proxy.Log();
  const auto account = [](const fs::path& config) {
    std::ofstream(config / "sip-account", std::ios::trunc)
        << "address = sip:alice@sip.example.net\npassword = " << kRightPassword
        << "\nproxy = sip:127.0.0.1:" << kRegistrarPort
        << ";transport=tcp\nuser_phone = yes\n";
  };
  SipDialer d(kRows, kRegistrarPort, SipSettingsBytes(), kDialerPort, {"--sip"}, account);
  ASSERT_TRUE(d.started) << d.s->ScreenText();
  TerminalSession& s = *d.s;
  ASSERT_TRUE(s.WaitUntil([&] {
    return proxy.Count("REGISTER sip:sip.example.net over tcp") >= 2;
  })) << proxy.Log();
  s.Type(keys::kEnter);
  EXPECT_TRUE(s.WaitForRow(25, "Busy!")) << s.RowText(25) << proxy.Log();
  s.Type(keys::kEsc);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  EXPECT_GE(proxy.Count("INVITE sip:5551234@sip.example.net;user=phone over tcp"), 1)
      << proxy.Log();
  EXPECT_EQ(s.Output().find("could not register"), std::string::npos);
  EXPECT_EQ(s.Output().find("refused"), std::string::npos);
  s.Type(keys::kEsc);
  EXPECT_EQ(s.WaitExit(), 0);
}

// A DNS server that knows no name (every answer NXDOMAIN), on 127.0.0.1:53.
class NoNameServer {
 public:
  NoNameServer() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(53);
    bound_ = bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    timeval tick{0, 100000};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
    thread_ = std::thread([this] {
      while (!done_) {
        char query[512];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t got = recvfrom(fd_, query, sizeof query, 0,
                                     reinterpret_cast<sockaddr*>(&from), &length);
        if (got < 12) continue;
        // The query back as its answer: a response, no such name, no records.
        query[2] = static_cast<char>(0x81);
        query[3] = static_cast<char>(0x83);
        for (int i = 6; i < 12; ++i) query[i] = 0;
        sendto(fd_, query, static_cast<std::size_t>(got), 0,
               reinterpret_cast<sockaddr*>(&from), length);
      }
    });
  }
  ~NoNameServer() {
    done_ = true;
    thread_.join();
    close(fd_);
  }
  NoNameServer(const NoNameServer&) = delete;
  NoNameServer& operator=(const NoNameServer&) = delete;

  bool bound() const { return bound_; }

 private:
  int fd_ = -1;
  bool bound_ = false;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// A case of trouble at the start.
struct Trouble {
  std::string what;
  bool loopbackUp;
  std::string registrar;  // the account's domain
  std::string config;     // the whole baresip-config
  std::string said;       // on row 25, or on stderr when the program ends
  bool ends;
};

// In a network of the case's own (its loopback up or not, a DNS server
// that knows no name when it is up), the dialer says the trouble, and no
// escape code of baresip's reaches the terminal. Run in a child process:
// 0 when it held, 1 when not, 77 when no network can be made.
int SaysTrouble(const Trouble& c) {
  if (unshare(CLONE_NEWNET) != 0) return 77;
  if (c.loopbackUp && std::system("ip link set lo up") != 0) return 77;
  std::optional<NoNameServer> dns;
  if (c.loopbackUp && !dns.emplace().bound()) return 1;
  const auto files = [&](const fs::path& config) {
    std::ofstream(config / "sip-account", std::ios::trunc)
        << "address = sip:alice@" << c.registrar << "\n";
    std::ofstream(config / "baresip-config", std::ios::trunc) << c.config;
  };
  SipDialer d(kRows, kRegistrarPort, SipSettingsBytes(), kDialerPort, {"--sip"}, files);
  TerminalSession& s = *d.s;
  const bool said = c.ends ? !d.started && s.WaitExit() != -1 &&
                                 s.Output().find(c.said) != std::string::npos
                           : d.started && s.WaitForRow(25, c.said);
  const bool plain = s.Output().find("\x1b[31m") == std::string::npos &&
                     s.Output().find("^[[") == std::string::npos;
  if (!said || !plain)
    std::fprintf(stderr, "%s\n%s\n", s.ScreenText().c_str(), s.Output().c_str());
  return said && plain ? 0 : 1;
}

TEST(SipRegistration, TroubleAtTheStartIsSaidInWords) {
  const std::string audio =
      "audio_player aubridge,nil\naudio_alert aubridge,nil\n"
      "audio_source ausine,440\nausrc_srate 48000\nausrc_channels 2\n";
  const std::vector<Trouble> cases = {
      {"no network at all", false, "127.0.0.1:15070", audio,
       "No network: the SIP account cannot register (Protocol not supported).", false},
      {"the loopback down", false, "127.0.0.1:15070", "net_interface 127.0.0.1\n" + audio,
       "No network: the SIP account cannot register (Network is unreachable).", false},
      {"no such address for net_interface", true, "127.0.0.1:15070",
       "net_interface 192.0.2.1\n" + audio,
       "baresip found no network address to use (see net_interface in baresip-config)",
       true},
      {"a registrar DNS does not know", true, "sip.test",
       "net_interface 127.0.0.1\ndns_server 127.0.0.1:53\n" + audio,
       "The SIP registrar's name was not found (no DNS answer).", false},
  };
  for (const Trouble& c : cases) {
    SCOPED_TRACE(c.what);
    const pid_t child = fork();
    if (child == 0) _exit(SaysTrouble(c));
    int status = -1;
    waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << kNoNetwork;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.said;
  }
}

// Only the loopback and no net_interface: baresip runs with no network
// address. An account that does not register says so at its start; a dial
// says it once and ends a run of tagged entries instead of redialling, and
// the main list says the trouble again.
TEST(SipRegistration, NoNetworkAddressIsSaidAtTheStartAndADialIsNotRepeated) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  const auto noAddress = [](const fs::path& config) {
    std::string audio(kTestAudio);
    audio.erase(0, audio.find('\n') + 1);  // the net_interface line
    WriteBaresipConfig(config, kDialerPort, audio);
  };
  SipDialer d(kRows, kFarPort, SipSettingsBytes(), kDialerPort, {"--sip"}, noAddress);
  ASSERT_TRUE(d.started) << d.s->ScreenText();
  TerminalSession& s = *d.s;
  const std::string said = "No network: baresip found no network address to use.";
  ASSERT_TRUE(s.WaitForRow(25, said)) << s.RowText(25);
  DialTwoTagged(s);
  ASSERT_TRUE(s.WaitForRow(25, "No dial tone. (no network address)")) << s.RowText(25);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  ASSERT_TRUE(s.WaitForRow(25, said)) << s.RowText(25);
  s.Settle(std::chrono::seconds(3));
  EXPECT_EQ(s.Output().find("Try #2"), std::string::npos) << "dialled again";
  EXPECT_EQ(Occurrences(s.ScreenText(), "\u25BA"), 2) << "the tags went";
  s.Type(keys::kEsc);
  EXPECT_EQ(s.WaitExit(), 0);
}

// A second dialer whose baresip-config names the SIP address the first
// one's baresip holds: it ends at once, saying which address, in words.
TEST(SipRegistration, ASipAddressInUseIsSaidInWords) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  SipDialer first(kRows, kFarPort);
  ASSERT_TRUE(first.started) << first.s->ScreenText();
  ASSERT_TRUE(first.Listening());
  SipDialer second(kRows, kFarPort);
  EXPECT_FALSE(second.started);
  const int status = second.s->WaitExit();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_NE(second.s->Output().find("tavlik: baresip cannot listen for SIP on "
                                    "127.0.0.1:15060: another program uses it (see "
                                    "sip_listen in baresip-config)"),
            std::string::npos)
      << second.s->Output();
  EXPECT_EQ(second.s->Output().find('\x1b'), std::string::npos) << second.s->Output();
}

}  // namespace
}  // namespace tavlik::testing
