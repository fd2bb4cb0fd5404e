// A far phone for the SIP line's demo: a baresip with one account per
// number, driven over its control port, that answers, rejects or lets ring
// each number as its rule says.
//
//   sip_far_phone --listen HOST:PORT --folder DIR [--ready FILE] [--log FILE]
//                 [--callback-to SIP-ADDRESS] --rule NUMBER=ACTION [NAME]...
//
// ACTION is one of
//   answer:RING[:HANGUP]  rings RING seconds, answers; hangs up after HANGUP
//                         seconds of the call when given
//   busy:RING             rings RING seconds, then rejects the call (486)
//   ring                  rings until the caller gives up
//   callback:RING:AFTER   answers after RING seconds, hangs up two seconds
//                         later and calls --callback-to AFTER seconds after
//                         that (ringing at most 40 seconds)
// A number without a rule is answered "404 Not Found" by baresip itself.
// NAME, when given, is the display name the number's calls carry.
//
// DIR receives baresip's config and accounts (and baresip's own output in
// DIR/output); FILE is made once the phone takes calls. The log gets one
// line per event and action: seconds since start, then what happened.
// SIGTERM, SIGINT, SIGHUP: baresip ended, exit 0; the parent's death (a
// script killed) is a SIGTERM too. baresip is in a process group of its
// own and dies with this program (PR_SET_PDEATHSIG).
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sip/ctrl_messages.h"

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr double kCallbackHangup = 2;  // seconds of a callback number's call
constexpr double kCallbackRing = 40;   // a callback not answered is given up

enum class Kind { Answer, Busy, Ring, Callback };

struct Rule {
  // The default matters: ParseAction returns an untouched Rule for the action "ring".
  Kind kind = Kind::Ring;
  double ring = 0;
  // Left empty, the number never hangs up by itself; for a callback rule ParseAction sets it to
  // kCallbackHangup.
  std::optional<double> hangup;  // seconds into the call
  double after = 0;              // a callback's wait after the hang-up
  std::string name;
};

// FarPhone keeps a reference to this and hands out pointers into rules, so main's copy stays
// unchanged and outlives the phone.
struct Options {
  std::string listen;
  std::string folder;
  std::string ready;
  std::string log;
  std::string callbackTo;
  std::map<std::string, Rule> rules;  // by number
};

// Exits with 2, while main returns 1 when baresip ended by itself. std::exit skips the destructors
// of locals and StopBaresip; a running baresip is then ended by its parent-death signal.
[[noreturn]] void Die(const std::string& why) {
  std::fprintf(stderr, "sip_far_phone: %s\n", why.c_str());
  std::exit(2);
}

// Keeps empty parts and returns at least one, so p[0] in ParseAction exists even for empty text.
// "answer:2:10" gives "answer", "2", "10"; "busy:" gives "busy" and "", which Number rejects.
std::vector<std::string> Split(std::string_view text, char by) {
  std::vector<std::string> parts;
  for (std::size_t at = 0;;) {
    const std::size_t end = text.find(by, at);
    // At the last part end is npos; the count is then huge and substr cuts it to what is left.
    parts.emplace_back(text.substr(at, end - at));
    if (end == std::string_view::npos) return parts;
    at = end + 1;
  }
}

double Number(const std::string& text, const std::string& rule) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // strtod turns empty text into 0 with end at the terminator, so emptiness needs its own test.
  // The check on *end refuses a rest such as the "s" in "5s".
  if (text.empty() || *end != '\0' || value < 0) Die("a bad time in rule " + rule);
  return value;
}

// The count of parts is checked along with the word, so p[1] exists wherever it is read below.
// "callback:1:5" gives ring 1, hangup 2 and after 5: answered at 1 s, ended 2 s into the call,
// dialled back 5 s after the close.
Rule ParseAction(const std::string& action) {
  const std::vector<std::string> p = Split(action, ':');
  Rule rule;
  // Returns before the shared line at the end, since "ring" has no time to parse.
  if (p[0] == "ring" && p.size() == 1) return rule;
  if (p[0] == "answer" && (p.size() == 2 || p.size() == 3)) {
    rule.kind = Kind::Answer;
    if (p.size() == 3) rule.hangup = Number(p[2], action);
  } else if (p[0] == "busy" && p.size() == 2) {
    rule.kind = Kind::Busy;
  } else if (p[0] == "callback" && p.size() == 3) {
    rule.kind = Kind::Callback;
    rule.hangup = kCallbackHangup;
    rule.after = Number(p[2], action);
  } else {
    Die("a rule's action is none of answer, busy, ring, callback: " + action);
  }
  rule.ring = Number(p[1], action);
  return rule;
}

void AddRule(Options& options, const std::string& text, const std::string& name) {
  const std::size_t equals = text.find('=');
  // Without a "=" this takes the whole text, as equals is npos; the test that follows refuses it
  // before equals + 1 is used.
  const std::string number = text.substr(0, equals);
  if (equals == std::string::npos || number.empty() ||
      number.find_first_not_of("0123456789") != std::string::npos)
    Die("a rule is NUMBER=ACTION with a number of digits: " + text);
  Rule rule = ParseAction(text.substr(equals + 1));
  rule.name = name;
  // A number given twice keeps its last rule, name included.
  options.rules[number] = rule;
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  // Maps each plain flag to the member it fills; --rule is handled apart because it may take two
  // arguments and may be repeated.
  const std::map<std::string, std::string*> values = {
      {"--listen", &options.listen},
      {"--folder", &options.folder},
      {"--ready", &options.ready},
      {"--log", &options.log},
      {"--callback-to", &options.callbackTo}};
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (i + 1 >= argc) Die(flag + " needs a value");
    const std::string value = argv[++i];
    if (flag == "--rule") {
      // The argument after the action is the name unless it starts with "--". In "--rule 100=ring
      // Anna --log f" the name is Anna; in "--rule 100=ring --log f" it is empty.
      const bool named = i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0;
      AddRule(options, value, named ? argv[++i] : "");
    } else if (const auto it = values.find(flag); it != values.end()) {
      *it->second = value;
    } else {
      Die("unknown option " + flag);
    }
  }
  if (options.listen.empty() || options.folder.empty())
    Die("--listen and --folder needed");
  // Checked only after the loop, because --callback-to may come after the rule that needs it.
  for (const auto& [number, rule] : options.rules) {
    if (rule.kind == Kind::Callback && options.callbackTo.empty())
      Die("a callback rule needs --callback-to");
  }
  return options;
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::trunc);
  out << text;
  // A failed open or write leaves the stream in a failed state, so this one test after the flush
  // covers both.
  if (!out.flush()) Die("cannot write " + path);
}

// Used both to write the accounts and to match events in RuleOf; the two must build the same
// string or no event finds its rule.
std::string Address(const std::string& number, const Options& options) {
  return "sip:" + number + "@" + options.listen;
}

std::string AccountsText(const Options& options) {
  std::string text;
  for (const auto& [number, rule] : options.rules) {
    if (!rule.name.empty()) text += "\"" + rule.name + "\" ";
    // regint=0 turns registration off, and answermode=manual leaves answering to the steps of
    // FarPhone. Number 100 named Anna gives "Anna" <sip:100@HOST:PORT> followed by these
    // parameters.
    text += "<" + Address(number, options) + ">;regint=0;answermode=manual\n";
  }
  return text;
}

// The control port listens on loopback, where Connect looks for it. The long call_local_timeout
// keeps baresip from ending an unanswered call before a "ring" number's caller gives up.
std::string ConfigText(const Options& options, int controlPort) {
  return "poll_method epoll\n"
         "sip_listen " +
         options.listen +
         "\n"
         "net_interface 127.0.0.1\n"
         "audio_player aubridge,nil\n"
         "audio_alert aubridge,nil\n"
         "audio_source ausine,440\n"
         "ausrc_srate 48000\n"
         "ausrc_channels 2\n"
         "call_local_timeout 3600\n"
         "module_path /usr/lib/baresip/modules\n"
         "module g711.so\n"
         "module aubridge.so\n"
         "module ausine.so\n"
         "module_tmp account.so\n"
         "module_app menu.so\n"
         "module_app ctrl_tcp.so\n"
         "ctrl_tcp_listen 127.0.0.1:" +
         std::to_string(controlPort) + "\n";
}

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 lets the kernel choose; getsockname then writes the chosen port back into address
  // through raw.
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  const bool ok =
      fd >= 0 && bind(fd, raw, sizeof address) == 0 && getsockname(fd, raw, &length) == 0;
  if (fd >= 0) close(fd);
  if (!ok) Die(std::string("no free port: ") + std::strerror(errno));
  return ntohs(address.sin_port);
}

pid_t StartBaresip(const std::string& folder) {
  const std::string output = folder + "/output";
  const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (out < 0 || in < 0) Die("cannot open " + output);
  // Taken before the fork, so that the child can compare it with its own getppid().
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // The parent makes the same call after the fork: whichever runs first, the group exists before
    // StopBaresip signals it by -pid.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that died before the prctl call sends no signal any more; a changed parent id shows
    // that case.
    if (getppid() != parent) _exit(127);
    // dup2 clears close-on-exec on the copies, so baresip keeps 0, 1 and 2 while the original
    // descriptors close at exec.
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    execlp("baresip", "baresip", "-f", folder.c_str(), static_cast<char*>(nullptr));
    // Reached only when exec fails. _exit keeps the child from running the parent's exit handlers
    // or flushing its copied stdio buffers; Connect then sees the child end.
    _exit(127);
  }
  if (pid < 0) Die(std::string("cannot start baresip: ") + std::strerror(errno));
  setpgid(pid, pid);
  close(out);
  close(in);
  return pid;
}

// Tries every 20 ms for up to 30 seconds, since baresip needs time to open the port. The caller
// owns the returned descriptor.
int Connect(pid_t baresip, int port) {
  const auto until = Clock::now() + std::chrono::seconds(30);
  const sockaddr_in address = Loopback(port);
  while (Clock::now() < until) {
    // Notices a baresip that ended, or could not be executed, at once instead of after the full 30
    // seconds.
    if (waitpid(baresip, nullptr, WNOHANG) == baresip) Die("baresip stopped at start");
    // A new socket for each try, as the state of a socket after a failed connect is unspecified.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 &&
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
      return fd;
    if (fd >= 0) close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Die("baresip did not open its control port");
}

// Signals the whole group, then polls 200 times 10 ms apart, about two seconds, before SIGKILL. It
// also works when baresip has ended already: nothing has reaped it, so its pid is still its own
// and the first waitpid collects it.
void StopBaresip(pid_t pid) {
  kill(-pid, SIGTERM);
  for (int tries = 0; tries < 200; ++tries) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// What is to be done later to the call of one account.
struct Step {
  Clock::time_point at;
  std::string aor;
  std::string command;  // accept, hangup, dial
  std::string params;
};

// Turns baresip's events into timed steps and the steps into commands, all in one thread: Read
// passes events to OnEvent, whose handlers queue steps with Later, and RunDue sends those whose
// time has come. It owns the log file, hence no copies, but not the control socket, which main
// closes.
class FarPhone {
 public:
  FarPhone(const Options& options, int control) : options_(options), control_(control) {
    if (!options.log.empty()) {
      log_ = std::fopen(options.log.c_str(), "w");
      if (log_ == nullptr) Die("cannot write " + options.log);
    }
  }
  ~FarPhone() {
    if (log_ != nullptr) std::fclose(log_);
  }
  FarPhone(const FarPhone&) = delete;
  FarPhone& operator=(const FarPhone&) = delete;

  // Runs until a signal on signals (true) or baresip's end (false).
  bool Run(int signals) {
    for (;;) {
      // Rebuilt on each pass, so revents are 0 when poll is interrupted and leaves them unset.
      std::array<pollfd, 2> watch{{{control_, POLLIN, 0}, {signals, POLLIN, 0}}};
      const int ready = poll(watch.data(), watch.size(), Timeout());
      if (ready < 0 && errno != EINTR) Die("poll failed");
      if ((watch[1].revents & POLLIN) != 0) return true;
      // Hang-up and error go to Read too, where recv reports the end of the connection.
      if ((watch[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !Read()) return false;
      RunDue();
    }
  }

 private:
  int Timeout() const {
    // With nothing queued, poll waits without limit for an event or a signal.
    if (steps_.empty()) return -1;
    const auto first =
        std::min_element(steps_.begin(), steps_.end(),
                         [](const Step& a, const Step& b) { return a.at < b.at; });
    // Rounded up: 0.4 ms left becomes 1, where rounding down would give 0 and make the loop spin
    // until the step is due.
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(first->at - Clock::now()).count();
    // An overdue step gives 0, not a negative value that poll would take as endless. A wait over
    // 60 seconds is cut; the loop then wakes, finds nothing due and computes it again.
    return static_cast<int>(std::clamp<long long>(wait, 0, 60000));
  }

  bool Read() {
    char buffer[4096];
    const ssize_t got = recv(control_, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    for (const std::string& payload :
         reader_.Feed({buffer, static_cast<std::size_t>(got)})) {
      const auto message = tavlik::sip::ParseMessage(payload);
      // Messages without an "event" key, such as replies to the commands sent, are passed over.
      if (message && message->count("event") != 0) OnEvent(*message);
    }
    return !reader_.broken();
  }

  static std::string Field(const tavlik::sip::Fields& message, const char* key) {
    const auto it = message.find(key);
    return it == message.end() ? "" : it->second;
  }

  const Rule* RuleOf(const std::string& aor) const {
    for (const auto& [number, rule] : options_.rules) {
      if (Address(number, options_) == aor) return &rule;
    }
    return nullptr;
  }

  void OnEvent(const tavlik::sip::Fields& message) {
    const std::string type = Field(message, "type");
    const std::string aor = Field(message, "accountaor");
    // Logged before the rule is looked up, so events of accounts without a rule appear in the log
    // as well.
    Note(type + " " + aor + " " + Field(message, "peeruri") + " " +
         Field(message, "param"));
    const Rule* rule = RuleOf(aor);
    if (rule == nullptr) return;
    if (type == "CALL_INCOMING") OnIncoming(aor, *rule);
    if (type == "CALL_ESTABLISHED") OnEstablished(aor, *rule);
    if (type == "CALL_CLOSED") OnClosed(aor, *rule);
  }

  void OnIncoming(const std::string& aor, const Rule& rule) {
    // Steps left from an earlier call of this account must not act on the new one.
    Cancel(aor);
    if (rule.kind == Kind::Ring) return;
    // The same "hangup" command rejects a call that still rings and ends one that was answered.
    Later(rule.ring, aor, rule.kind == Kind::Busy ? "hangup" : "accept");
  }

  void OnEstablished(const std::string& aor, const Rule& rule) {
    // When a callback is answered, this drops the hangup that was to give it up after
    // kCallbackRing seconds.
    Cancel(aor);
    if (calledBack_.count(aor) != 0) return;  // a callback answered: the caller ends it
    if (rule.hangup) Later(*rule.hangup, aor, "hangup");
  }

  void OnClosed(const std::string& aor, const Rule& rule) {
    Cancel(aor);
    // An account in calledBack_ has just ended its callback: it is taken out and nothing more is
    // queued. Without this, each callback's end would start another one.
    if (calledBack_.erase(aor) != 0 || rule.kind != Kind::Callback) return;
    calledBack_.insert(aor);
    Later(rule.after, aor, "dial", options_.callbackTo);
    // Counted from now, like the dial: with after 5 it comes at 45 s, 40 s after dialling.
    // OnEstablished cancels it if the callback is answered.
    Later(rule.after + kCallbackRing, aor, "hangup");
  }

  void Later(double seconds, const std::string& aor, const std::string& command,
             const std::string& params = "") {
    steps_.push_back(
        {Clock::now() + std::chrono::duration_cast<Clock::duration>(Seconds(seconds)),
         aor, command, params});
  }

  // Spares a queued "dial", so an event on the account in the meantime does not lose the callback
  // it owes.
  void Cancel(const std::string& aor) {
    std::erase_if(steps_, [&](const Step& step) {
      return step.aor == aor && step.command != "dial";
    });
  }

  void RunDue() {
    const auto now = Clock::now();
    std::vector<Step> due;
    // The predicate collects and removes in one go, which works because it is applied exactly once
    // to each step.
    std::erase_if(steps_, [&](const Step& step) {
      if (step.at > now) return false;
      due.push_back(step);
      return true;
    });
    for (const Step& step : due) {
      // The commands act on baresip's current account: this one's first.
      Send("uafind", step.aor);
      Send(step.command, step.params);
      Note(step.command + " " + step.aor + " " + step.params);
    }
  }

  void Send(const std::string& command, const std::string& params) {
    const std::string bytes =
        tavlik::sip::Netstring(tavlik::sip::CommandJson(command, params, "far"));
    // MSG_NOSIGNAL makes a closed connection an error return rather than a SIGPIPE that would end
    // the program without a message. A partly sent command counts as failure too, since the rest
    // is not sent later.
    if (send(control_, bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(bytes.size()))
      Die("the control connection failed");
  }

  void Note(const std::string& what) {
    if (log_ == nullptr) return;
    std::fprintf(log_, "%.3f\t%s\n", Seconds(Clock::now() - start_).count(),
                 what.c_str());
    // Flushed per line, so a script can follow the log while the phone runs.
    std::fflush(log_);
  }

  const Options& options_;
  int control_;
  FILE* log_ = nullptr;
  // Set when the phone is built, after Connect, so the log's times leave out baresip's start.
  Clock::time_point start_ = Clock::now();
  tavlik::sip::NetstringReader reader_;
  std::vector<Step> steps_;
  std::set<std::string> calledBack_;  // accounts calling back now
};

int SignalFd() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, signal);
  // Blocking comes first: an unblocked signal would take its default action and end the program
  // instead of becoming readable on the descriptor.
  sigprocmask(SIG_BLOCK, &set, nullptr);
  return signalfd(-1, &set, SFD_CLOEXEC);
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  // Read before prctl, so the comparison below shows a parent that died in between, for which no
  // signal would come.
  const pid_t parent = getppid();
  // Comes before the parent-death signal is requested, so that SIGTERM finds itself blocked. A
  // signal arriving during the start stays pending until Run polls for it.
  const int signals = SignalFd();
  if (signals < 0) Die("no signalfd");
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) return 0;  // the parent is gone already
  const int port = FreePort();
  WriteFile(options.folder + "/config", ConfigText(options, port));
  WriteFile(options.folder + "/accounts", AccountsText(options));
  WriteFile(options.folder + "/contacts", "");
  const pid_t baresip = StartBaresip(options.folder);
  const int control = Connect(baresip, port);
  // Written only once the control port has accepted the connection; it holds this program's pid,
  // which a script can signal.
  if (!options.ready.empty()) WriteFile(options.ready, std::to_string(getpid()) + "\n");
  FarPhone phone(options, control);
  const bool asked = phone.Run(signals);
  close(control);
  StopBaresip(baresip);
  if (!asked) std::fprintf(stderr, "sip_far_phone: baresip ended\n");
  return asked ? 0 : 1;
}
