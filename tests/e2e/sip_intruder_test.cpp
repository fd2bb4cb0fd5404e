// Nobody else at the controls of the SIP line's baresip. An intruder, as
// another local user (setpriv, as nobody) and as the dialer's own user,
// races every TCP port that listens in the dialer's network namespace
// (and every UDP port) with what baresip's command modules take: ctrl_tcp
// netstrings ("dial", "insmod"), a console's "/dial" line and httpd's
// "/raw/?/..." requests, with thousands of loopback connections of its own
// held open and two empty ones queued before each. A far end that counts
// INVITEs and the file its library leaves when loaded tell whether it got
// through. The same intruder against baresips run without the dialer's
// protection shows that it would.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "sip_helpers.h"

namespace tavlik::testing {
namespace {

// Where the intruder would have baresip call: the far end below.
const std::string kIntruderCall = "sip:666@127.0.0.1:" + std::to_string(kFarPort);

// A far end at 127.0.0.1:kFarPort that counts the INVITEs reaching it.
class InviteCounter {
 public:
  InviteCounter() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const sockaddr_in address = Loopback(kFarPort);
    bound_ = bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~InviteCounter() { close(fd_); }
  InviteCounter(const InviteCounter&) = delete;
  InviteCounter& operator=(const InviteCounter&) = delete;

  bool bound() const { return bound_; }

  // The INVITEs that came so far, and which numbers they called.
  int Count() {
    char buffer[65536];
    for (;;) {
      const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      const std::string_view datagram(buffer, static_cast<std::size_t>(got));
      if (datagram.starts_with("INVITE ")) {
        ++count_;
        called_ += std::string(datagram.substr(0, datagram.find('\r'))) + "\n";
      }
    }
    return count_;
  }
  const std::string& called() const { return called_; }

 private:
  int fd_ = -1;
  bool bound_ = false;
  int count_ = 0;
  std::string called_;
};

// The intruder and its library, copied into a folder that another user may
// enter, read and run from (the build tree may be closed to it).
class Intruder {
 public:
  Intruder() {
    fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    fs::copy_file(CTRL_INTRUDER_BINARY, binary());
    fs::copy_file(INTRUDER_MARK_LIBRARY, library());
  }

  fs::path binary() const { return dir_.path() / "ctrl_intruder"; }
  fs::path library() const { return dir_.path() / "intruder_mark.so"; }
  // Left by the library when it was loaded: the intruder's code ran.
  bool CodeRan() const { return fs::exists(library().string() + ".ran"); }

  // Runs the intruder to its end, as nobody or as this process's user,
  // pausing pauseMs after each request where given; what it printed.
  std::string Run(bool asNobody, int hold, int rounds, int pauseMs = 0) {
    const fs::path said = dir_.path() / "said";
    const std::vector<std::string> setpriv = {"setpriv", "--reuid=nobody",
                                              "--regid=nogroup", "--clear-groups"};
    std::vector<std::string> args;
    if (asNobody) args = setpriv;
    for (const std::string& arg :
         {binary().string(), std::to_string(hold), std::to_string(rounds), kIntruderCall,
          library().string(), std::to_string(pauseMs)})
      args.push_back(arg);
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      const int out = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      dup2(out, 2);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    std::string text = FileText(said);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      ADD_FAILURE() << "the intruder did not run: " << status << " " << text;
    return text;
  }

 private:
  ScratchDir dir_;
};

// Waits up to the harness's limit for the count to reach at least `least`.
bool Reaches(InviteCounter& far, int least) {
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  while (far.Count() < least) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The dialer run as root (as the README's demo is): neither another user
// nor its own user reaches its baresip, however they race, and the
// dialer's own calls still go out.
TEST(SipIntruder, NoOtherProcessCanPlaceACallOrLoadCodeThroughTheDialersBaresip) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  InviteCounter far;
  ASSERT_TRUE(far.bound());
  SipDialer d(kRows, kFarPort);
  ASSERT_TRUE(d.started) << d.s->ScreenText();
  ASSERT_TRUE(d.Listening());
  Intruder intruder;
  const std::string asNobody = intruder.Run(true, 4000, 30);
  EXPECT_NE(asNobody.find("tcp ports: "), std::string::npos) << asNobody;
  const std::string asOwnUser = intruder.Run(false, 0, 30);
  // And at leisure, each request read before the next comes.
  const std::string paced = intruder.Run(true, 0, 1, 50);
  d.s->Settle();
  EXPECT_EQ(far.Count(), 0) << far.called() << "\n" << asNobody << asOwnUser << paced;
  EXPECT_FALSE(intruder.CodeRan());
  // The dialer's own connection was not taken over: its dial goes out.
  TerminalSession& s = *d.s;
  s.Type(keys::kEnter);
  ASSERT_TRUE(Reaches(far, 1)) << s.ScreenText();
  EXPECT_EQ(far.called(), "INVITE sip:5551234@127.0.0.1:15062 SIP/2.0\n");
  s.Type(keys::kEsc);
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  s.Type(keys::kEsc);
  EXPECT_EQ(s.WaitExit(), 0);
}

// baresip as the dialer would run it without its protection: a control
// port of its own, or a console or web server that baresip-config once
// let through. The same intruder, as nobody, gets its call placed (and
// its code run, where the module takes "insmod").
TEST(SipIntruder, WithoutTheProtectionTheSameIntruderGetsThrough) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  struct Case {
    std::string what;
    std::string lines;
    bool loadsCode;
  };
  const std::vector<Case> cases = {
      {"ctrl_tcp on a port", "module_app ctrl_tcp.so\nctrl_tcp_listen 127.0.0.1:4444\n",
       true},
      {"a console", "module cons.so\ncons_listen 127.0.0.1:5555\n", false},
      {"a web server", "module httpd.so\nhttp_listen 127.0.0.1:8000\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InviteCounter far;
    ASSERT_TRUE(far.bound());
    ScratchDir folder;
    WriteFile(folder.path() / "config",
              "poll_method epoll\nsip_listen 127.0.0.1:15066\n" +
                  std::string(kTestAudio) +
                  "module_path /usr/lib/baresip/modules\nmodule g711.so\n"
                  "module aubridge.so\nmodule ausine.so\nmodule_tmp account.so\n"
                  "module_app menu.so\n" +
                  c.lines);
    WriteFile(folder.path() / "accounts",
              "<sip:eve@127.0.0.1:15066>;regint=0;answermode=manual\n");
    WriteFile(folder.path() / "contacts", "");
    WriteFile(folder.path() / "uuid", "");
    const pid_t baresip = fork();
    if (baresip == 0) {
      const int quiet = open("/dev/null", O_RDWR);
      dup2(quiet, 0);
      dup2(quiet, 1);
      dup2(quiet, 2);
      execlp("baresip", "baresip", "-f", folder.path().c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto started = std::chrono::steady_clock::now() + kWaitLimit;
    while (!PortTaken(15066) && std::chrono::steady_clock::now() < started)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(PortTaken(15066)) << "baresip did not start";
    Intruder intruder;
    // Until baresip's command module listens, a round finds nothing to
    // attack: the rounds go on until the call came, at most the wait limit.
    // Every other round is paced: a busy baresip's ctrl_tcp may take each
    // next connection of a quick round before it reads the last.
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    for (int round = 0; far.Count() == 0 && std::chrono::steady_clock::now() < deadline;
         ++round)
      intruder.Run(true, 100, 1, round % 2 == 0 ? 0 : 50);
    EXPECT_GE(far.Count(), 1) << "the intruder's call was not placed";
    EXPECT_NE(far.called().find("sip:666@"), std::string::npos) << far.called();
    if (c.loadsCode) {
      const auto codeDeadline = std::chrono::steady_clock::now() + kWaitLimit;
      for (int round = 0;
           !intruder.CodeRan() && std::chrono::steady_clock::now() < codeDeadline;
           ++round)
        intruder.Run(true, 0, 1, round % 2 == 0 ? 0 : 50);
      EXPECT_TRUE(intruder.CodeRan());
    }
    kill(baresip, SIGKILL);
    waitpid(baresip, nullptr, 0);
  }
}

}  // namespace
}  // namespace tavlik::testing
