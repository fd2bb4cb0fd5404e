// A Hayes modem on a pseudo-terminal, for the dialer's tests and demo.
//
//   modem_sim --link PATH --transcript FILE
//             [--rule NUMBER=RESULT[:DELAY[:OPTION]...]]... [--script FILE]
//             [--refuse PREFIX]... [--silent PREFIX]... [--inject FILE]
//             [--relay DEVICE]
//
// PATH becomes a symbolic link to the slave side; the dialer opens it as its
// serial port. Everything received is echoed. A CR-terminated line that
// begins with "AT" is answered "OK", except a dial ("ATD", an optional T or
// P, the number), which is answered by the rule for the number as received
// (or the rule "default") with "\r\nRESULT\r\n" after DELAY seconds; an empty
// RESULT never answers. With ":split" the answer comes in two writes; with
// ":first=N" only the first N dials of the number are answered. A
// command line that begins with a --refuse PREFIX is answered "ERROR", one
// that begins with a --silent PREFIX not at all (a modem slow to answer it).
//
// --inject FILE: on SIGUSR2 the bytes of FILE are sent to the dialer as they
// are (caller-ID lines, RING, garbage, a flood), then "#injected" is noted.
// --relay DEVICE: no modem of its own; a transparent relay between the
// dialer and DEVICE (a real or software modem), so that the transcript
// shows what the dialer sent and, as "#sent", what the modem answered.
//
// The transcript gets one line per read: seconds since start, a tab and the
// bytes escaped; "#open" and "#close" lines (with the time) when the dialer
// opens and closes its side, "#sent" lines for what the modem wrote.
//
// SIGUSR1: the modem disappears (master closed, link removed, exit 0).
// SIGTERM, SIGINT, SIGHUP: link removed, exit 0.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Rule {
  std::string result;
  double delay = 0.5;
  bool split = false;
  int first = 0;  // answers only the first dials (0: every dial)
  int answered = 0;
};

struct Pending {
  Clock::time_point due;
  std::string bytes;
};

[[noreturn]] void Die(const std::string& message) {
  std::fprintf(stderr, "modem_sim: %s\n", message.c_str());
  std::exit(2);
}

// One OPTION of a rule: split, or first=N (N from 1).
void ParseRuleOption(const std::string& option, Rule& rule, const std::string& text) {
  if (option == "split") {
    rule.split = true;
    return;
  }
  char* end = nullptr;
  if (option.rfind("first=", 0) == 0) {
    const long first = std::strtol(option.c_str() + 6, &end, 10);
    if (end != option.c_str() + 6 && *end == '\0' && first > 0 && first < 1000000) {
      rule.first = static_cast<int>(first);
      return;
    }
  }
  Die("bad rule option: " + text);
}

// NUMBER=RESULT[:DELAY[:OPTION]...], OPTION split or first=N; "default"
// names the default rule.
std::pair<std::string, Rule> ParseRule(const std::string& text) {
  auto eq = text.find('=');
  if (eq == std::string::npos) Die("rule without '=': " + text);
  std::string number = text.substr(0, eq);
  std::string rest = text.substr(eq + 1);
  Rule rule;
  auto colon = rest.find(':');
  rule.result = rest.substr(0, colon);
  if (colon != std::string::npos) {
    std::string tail = rest.substr(colon + 1);
    auto colon2 = tail.find(':');
    std::string delay = tail.substr(0, colon2);
    if (!delay.empty()) {
      char* end = nullptr;
      rule.delay = std::strtod(delay.c_str(), &end);
      if (*end != '\0' || rule.delay < 0) Die("bad delay in rule: " + text);
    }
    while (colon2 != std::string::npos) {
      tail = tail.substr(colon2 + 1);
      colon2 = tail.find(':');
      ParseRuleOption(tail.substr(0, colon2), rule, text);
    }
  }
  return {number, rule};
}

std::string Escape(const char* data, size_t size) {
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    unsigned char c = static_cast<unsigned char>(data[i]);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool StartsWithAt(const std::string& line) {
  return line.size() >= 2 && (line[0] == 'A' || line[0] == 'a') &&
         (line[1] == 'T' || line[1] == 't');
}

// The dialled characters of a dial line, or nothing when it is no dial.
std::optional<std::string> DialNumber(const std::string& line) {
  if (!StartsWithAt(line) || line.size() < 3 || (line[2] != 'D' && line[2] != 'd'))
    return std::nullopt;
  std::string rest = line.substr(3);
  if (!rest.empty() && std::strchr("TtPp", rest[0]) != nullptr) rest.erase(0, 1);
  return rest;
}

class Modem {
 public:
  struct Extras {
    std::vector<std::string> refused;  // command prefixes answered ERROR
    std::vector<std::string> silent;   // command prefixes answered nothing
    std::string inject;                // sent on SIGUSR2
    std::string relay;                 // the device relayed to
  };

  Modem(std::string link, const std::string& transcript,
        std::map<std::string, Rule> rules, Extras extras)
      : link_(std::move(link)), rules_(std::move(rules)), extras_(std::move(extras)) {
    tx_ = std::fopen(transcript.c_str(), "w");
    if (tx_ == nullptr)
      Die("cannot write transcript " + transcript + ": " + std::strerror(errno));
  }

  void Open() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
      Die(std::string("no pseudo-terminal: ") + std::strerror(errno));
    const char* slaveName = ptsname(master_);
    if (slaveName == nullptr) Die("no slave name");
    // Raw from the start, so that whoever opens the line sees no local echo
    // and no CR/LF translation, whatever settings it applies itself.
    int slave = open(slaveName, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slave < 0) Die(std::string("cannot open slave: ") + std::strerror(errno));
    termios tio{};
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

    struct stat st {};
    if (lstat(link_.c_str(), &st) == 0) {
      if (!S_ISLNK(st.st_mode)) Die(link_ + " exists and is not a symbolic link");
      unlink(link_.c_str());
    }
    // The slave's opens and closes are seen exactly through inotify. The
    // simulator then keeps a slave descriptor of its own: it lets it clear
    // the exclusive mode (TIOCEXCL) that the dialer leaves behind on close,
    // which a pseudo-terminal would otherwise keep while its master is open.
    // Without inotify, opens and closes are guessed from the master's
    // hang-up state, which needs the slave closed.
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ >= 0 &&
        inotify_add_watch(inotify_, slaveName,
                          IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
      close(inotify_);
      inotify_ = -1;
    }
    if (inotify_ >= 0) {
      slave_ = slave;
    } else {
      close(slave);
    }
    if (!extras_.relay.empty()) OpenRelay();
    if (symlink(slaveName, link_.c_str()) != 0)
      Die("cannot create link " + link_ + ": " + std::strerror(errno));
  }

  int Run() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGUSR1, SIGUSR2, SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    int sigfd = signalfd(-1, &set, SFD_CLOEXEC);
    if (sigfd < 0) Die("no signalfd");

    for (;;) {
      // Without inotify, while nobody has the line open the master reports
      // POLLHUP at once; it is then looked at every 20 ms instead.
      bool up = inotify_ >= 0 || !LineDown();
      int timeout = NextTimeout();
      if (inotify_ < 0 && !up && (timeout < 0 || timeout > 20)) timeout = 20;
      pollfd fds[4] = {{sigfd, POLLIN, 0},
                       {inotify_, POLLIN, 0},
                       {up ? master_ : -1, POLLIN, 0},
                       {relay_, POLLIN, 0}};
      int n = poll(fds, 4, timeout);
      if (n < 0 && errno != EINTR) Die("poll failed");
      if (n > 0) {
        if (const std::optional<int> status = Polled(fds)) return *status;
      }
      SendDue();
    }
  }

 private:
  // What one poll found: a signal (SIGUSR2 injects, any other ends the run
  // with its status), relay bytes, opens and closes, the dialer's bytes.
  std::optional<int> Polled(const pollfd (&fds)[4]) {
    if (fds[0].revents & POLLIN) {
      signalfd_siginfo info{};
      if (read(fds[0].fd, &info, sizeof info) == sizeof info) {
        if (info.ssi_signo != SIGUSR2) return Quit(info.ssi_signo);
        Inject();
      }
    }
    if (fds[3].revents & (POLLIN | POLLHUP | POLLERR)) FromRelay();
    if (fds[1].revents & POLLIN) OpensAndCloses();
    if (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) ReadLine();
    return std::nullopt;
  }

  double Seconds() const {
    return std::chrono::duration<double>(Clock::now() - start_).count();
  }

  void Log(const std::string& text) {
    std::fprintf(tx_, "%s\n", text.c_str());
    std::fflush(tx_);
  }

  void Mark(const char* what) {
    char line[64];
    std::snprintf(line, sizeof line, "%s %.6f", what, Seconds());
    Log(line);
  }

  void OpensAndCloses() {
    alignas(inotify_event) char buf[4096];
    ssize_t got = read(inotify_, buf, sizeof buf);
    for (char* p = buf; got > 0 && p < buf + got;) {
      auto* event = reinterpret_cast<inotify_event*>(p);
      if ((event->mask & IN_OPEN) && openCount_++ == 0) {
        open_ = true;
        Mark("#open");
      }
      if ((event->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) && openCount_ > 0 &&
          --openCount_ == 0) {
        while (ReadLine()) {
        }  // what the dialer wrote before it closed
        // Like a serial port's last close: the exclusive mode ends and the
        // answers nobody read are gone, so the next dial never sees them.
        ioctl(slave_, TIOCNXCL);
        tcflush(slave_, TCIFLUSH);
        LineClosed();
      }
      p += sizeof(inotify_event) + event->len;
    }
  }

  // True while the slave side is closed; notes open/close transitions.
  bool LineDown() {
    pollfd p{master_, POLLIN, 0};
    poll(&p, 1, 0);
    bool hup = (p.revents & POLLHUP) != 0 && (p.revents & POLLIN) == 0;
    if (!hup && !open_) {
      open_ = true;
      Mark("#open");
    } else if (hup && open_) {
      LineClosed();
    }
    return hup;
  }

  void LineClosed() {
    open_ = false;
    pending_.clear();  // a modem whose DTR drops abandons the call
    line_.clear();
    Mark("#close");
  }

  // Reads what has come; true when anything came.
  bool ReadLine() {
    char buf[4096];
    ssize_t got = read(master_, buf, sizeof buf);
    if (got < 0) {
      if (errno == EIO && open_ && inotify_ < 0) LineClosed();
      return false;
    }
    if (got == 0) return false;
    if (!open_) {
      open_ = true;
      Mark("#open");
    }
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%.6f\t", Seconds());
    Log(stamp + Escape(buf, static_cast<size_t>(got)));
    if (relay_ >= 0) {
      ToRelay(std::string(buf, static_cast<size_t>(got)));
      return true;
    }
    Send(std::string(buf, static_cast<size_t>(got)));  // echo
    for (ssize_t i = 0; i < got; ++i) {
      if (buf[i] == '\r') {
        Command(line_);
        line_.clear();
      } else if (line_.size() < 1024) {
        line_ += buf[i];
      }
    }
    return true;
  }

  void Command(const std::string& line) {
    if (!StartsWithAt(line)) return;
    pending_.clear();  // a new command ends a dial still in progress
    for (const std::string& prefix : extras_.refused) {
      if (line.rfind(prefix, 0) == 0) {
        Send("\r\nERROR\r\n");
        return;
      }
    }
    for (const std::string& prefix : extras_.silent) {
      if (line.rfind(prefix, 0) == 0) return;
    }
    auto number = DialNumber(line);
    if (!number) {
      Send("\r\nOK\r\n");
      return;
    }
    auto it = rules_.find(*number);
    if (it == rules_.end()) it = rules_.find("default");
    if (it == rules_.end() || it->second.result.empty()) return;
    Rule& rule = it->second;
    if (rule.first > 0 && rule.answered++ >= rule.first) return;
    auto due = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                  std::chrono::duration<double>(rule.delay));
    std::string answer = "\r\n" + rule.result + "\r\n";
    if (rule.split) {
      size_t cut = 2 + rule.result.size() / 2;
      pending_.push_back({due, answer.substr(0, cut)});
      pending_.push_back({due + std::chrono::milliseconds(300), answer.substr(cut)});
    } else {
      pending_.push_back({due, answer});
    }
  }

  int NextTimeout() const {
    if (pending_.empty()) return -1;
    auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(pending_.front().due - Clock::now());
    return wait.count() < 0 ? 0 : static_cast<int>(wait.count());
  }

  void SendDue() {
    while (!pending_.empty() && pending_.front().due <= Clock::now()) {
      std::string bytes = pending_.front().bytes;
      pending_.erase(pending_.begin());
      Send(bytes);
    }
  }

  void Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN) {
          pollfd p{master_, POLLOUT, 0};
          if (poll(&p, 1, 1000) > 0) continue;
        }
        return;  // nobody listening: the bytes are lost, as on a real line
      }
      done += static_cast<size_t>(n);
    }
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "#sent %.6f\t", Seconds());
    Log(stamp + Escape(bytes.data(), bytes.size()));
  }

  void Inject() {
    std::ifstream in(extras_.inject, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)),
                      std::istreambuf_iterator<char>());
    Send(bytes);
    Mark("#injected");
  }

  void OpenRelay() {
    relay_ = open(extras_.relay.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (relay_ < 0) Die("cannot open " + extras_.relay + ": " + std::strerror(errno));
    termios tio{};
    if (tcgetattr(relay_, &tio) == 0) {
      cfmakeraw(&tio);
      tcsetattr(relay_, TCSANOW, &tio);
    }
  }

  void FromRelay() {
    char buf[4096];
    ssize_t got = read(relay_, buf, sizeof buf);
    if (got > 0) {
      Send(std::string(buf, static_cast<size_t>(got)));
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
      Mark("#relay-gone");
      close(relay_);
      relay_ = -1;
    }
  }

  void ToRelay(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(relay_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n < 0 && errno == EAGAIN) {
        pollfd p{relay_, POLLOUT, 0};
        if (poll(&p, 1, 1000) <= 0) return;
      } else if (n < 0 && errno != EINTR) {
        return;
      }
    }
  }

  int Quit(unsigned signo) {
    if (signo == SIGUSR1) {
      close(master_);
      Mark("#gone");
    }
    unlink(link_.c_str());
    std::fclose(tx_);
    return 0;
  }

  std::string link_;
  std::map<std::string, Rule> rules_;
  Extras extras_;
  int relay_ = -1;
  std::FILE* tx_ = nullptr;
  int master_ = -1;
  int inotify_ = -1;
  int slave_ = -1;     // held while inotify reports opens and closes
  int openCount_ = 0;  // open descriptions of the slave, through inotify
  bool open_ = false;
  std::string line_;
  std::vector<Pending> pending_;  // in order of due time
  Clock::time_point start_ = Clock::now();
};

// The rules of a script file, one a line.
void ReadScript(const std::string& path,
                const std::function<void(const std::string&)>& add) {
  std::ifstream in(path);
  if (!in) Die("cannot read script " + path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) add(line);
  }
}

void Usage() {
  Die("usage: modem_sim --link PATH --transcript FILE "
      "[--rule NUMBER=RESULT[:DELAY[:split]]]... [--script FILE] "
      "[--refuse PREFIX]... [--silent PREFIX]... [--inject FILE] [--relay DEVICE]");
}

}  // namespace

int main(int argc, char** argv) {
  std::string link;
  std::string transcript;
  std::map<std::string, Rule> rules;
  Modem::Extras extras;
  auto addRule = [&](const std::string& text) {
    auto [number, rule] = ParseRule(text);
    rules[number] = rule;
  };
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) Usage();
    std::string value = argv[++i];
    if (arg == "--link") {
      link = value;
    } else if (arg == "--transcript") {
      transcript = value;
    } else if (arg == "--refuse") {
      extras.refused.push_back(value);
    } else if (arg == "--silent") {
      extras.silent.push_back(value);
    } else if (arg == "--inject") {
      extras.inject = value;
    } else if (arg == "--relay") {
      extras.relay = value;
    } else if (arg == "--rule") {
      addRule(value);
    } else if (arg == "--script") {
      ReadScript(value, addRule);
    } else {
      Usage();
    }
  }
  if (link.empty() || transcript.empty()) Usage();

  // The signals wait, blocked, from before the link exists until Run reads
  // them: a SIGTERM that comes as soon as the link shows still removes it.
  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGUSR1, SIGUSR2, SIGTERM, SIGINT, SIGHUP}) sigaddset(&signals, s);
  sigprocmask(SIG_BLOCK, &signals, nullptr);

  Modem modem(link, transcript, std::move(rules), std::move(extras));
  modem.Open();
  return modem.Run();
}
