// Starts tools/modem_sim for a test and reads its transcript.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "session_pump.h"
#include "terminal_session.h"

// Runs the modem simulator as a child process and learns what it did from the transcript file it
// writes. Construction returns once the simulator's link exists; after that, each query reads the
// transcript afresh, so results grow as the simulator writes. Requests go to the child as signals,
// with the inject file carrying the bytes for Inject. Waiting is done in one polling loop that
// also pumps the terminal sessions, so a dialer under test can go on writing its screen meanwhile.
extern char** environ;

namespace tavlik::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Turns \r, \n and \xNN back into bytes; before any other character the backslash is just dropped,
// so a doubled one gives one. A lone backslash at the end is kept.
std::string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    char c = text[++i];
    if (c == 'r') {
      out += '\r';
    } else if (c == 'n') {
      out += '\n';
    } else if (c == 'x' && i + 2 < text.size()) {
      // Here i is at the x, so the digits are at i + 1 and i + 2; stoi throws if they do not start
      // a hex number.
      out +=
          static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// Number 5554001 with result BUSY and delay 2.0 becomes "5554001=BUSY:2.000"; an empty number
// makes it the "default" rule.
std::string RuleText(const ModemRule& rule) {
  char delay[32];
  std::snprintf(delay, sizeof delay, "%.3f", rule.delaySeconds);
  std::string text =
      (rule.number.empty() ? "default" : rule.number) + "=" + rule.result + ":" + delay;
  if (rule.split) text += ":split";
  if (rule.firstDials > 0) text += ":first=" + std::to_string(rule.firstDials);
  return text;
}

// A transcript that does not exist yet gives no lines, so queries may poll before the first entry
// is written.
std::vector<std::string> TranscriptLines(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Waits at most `timeout` for `done`, keeping every terminal session's
// output flowing meanwhile.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    // Tested before the deadline, so a condition that already holds succeeds even with a timeout
    // of zero.
    if (done()) return true;
    // Rounding up keeps a remainder below one millisecond from counting as expired.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    detail::PumpLiveSessions(std::min(left, std::chrono::milliseconds(20)));
  }
}

// Success also reaps the child, so this is true only once for a pid; a later call gets an error
// from waitpid and returns false.
bool Exited(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

ModemSim::ModemSim(const std::filesystem::path& dir, const std::vector<ModemRule>& rules)
    : ModemSim(dir, rules, {}) {}

ModemSim::ModemSim(const std::filesystem::path& dir, const std::vector<ModemRule>& rules,
                   std::vector<std::string> extraArgs)
    : dir_(dir), link_(dir / "modem"), transcript_(dir / "modem.tx") {
  std::vector<std::string> args = {MODEM_SIM_BINARY,
                                   "--link",
                                   link_.string(),
                                   "--transcript",
                                   transcript_.string(),
                                   "--inject",
                                   (dir / "modem.inject").string()};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  args.reserve(args.size() + 2 * rules.size());
  for (const auto& rule : rules) {
    args.push_back("--rule");
    args.push_back(RuleText(rule));
  }
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  // argv points into the strings of args, so args must be complete by now and stay unchanged until
  // the spawn call.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("cannot start the modem simulator");
  bool up = WaitFor(
      [&] {
        std::error_code ignored;
        // An early exit ends the wait too, which is why the link is checked again below.
        return std::filesystem::is_symlink(link_, ignored) || Exited(pid_);
      },
      std::chrono::seconds(10));
  if (!up || !std::filesystem::is_symlink(link_)) {
    // If Exited has already reaped the child, kill finds no such process and the wait is skipped.
    if (kill(pid_, SIGKILL) == 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
    throw std::runtime_error("the modem simulator did not come up");
  }
}

ModemSim::~ModemSim() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  if (!WaitFor([&] { return Exited(pid_); }, std::chrono::seconds(5))) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

std::vector<ModemTranscriptEntry> ModemSim::Transcript() const {
  std::vector<ModemTranscriptEntry> entries;
  for (const auto& line : TranscriptLines(transcript_)) {
    // Lines starting with # are events or the simulator's own output, not bytes it received.
    if (line.empty() || line[0] == '#') continue;
    auto tab = line.find('\t');
    if (tab == std::string::npos) continue;
    entries.push_back({std::stod(line.substr(0, tab)),
                       Unescape(std::string_view(line).substr(tab + 1))});
  }
  return entries;
}

std::string ModemSim::Received() const {
  std::string all;
  for (const auto& entry : Transcript()) all += entry.bytes;
  return all;
}

// A line carries the time of the entry that held its CR: "AT" at 1.0 and "H0\r" at 1.5 give {1.5,
// "ATH0"}. Text with no CR yet is left out.
std::vector<std::pair<double, std::string>> ModemSim::Lines() const {
  std::vector<std::pair<double, std::string>> lines;
  std::string current;
  for (const auto& entry : Transcript()) {
    for (char c : entry.bytes) {
      if (c == '\r') {
        lines.emplace_back(entry.seconds, current);
        current.clear();
      } else {
        current += c;
      }
    }
  }
  return lines;
}

bool ModemSim::WaitForReceived(std::string_view bytes,
                               std::chrono::milliseconds timeout) const {
  return WaitFor([&] { return Received().find(bytes) != std::string::npos; }, timeout);
}

std::string ModemSim::Sent() const {
  std::string all;
  for (const auto& line : TranscriptLines(transcript_)) {
    if (line.rfind("#sent ", 0) != 0) continue;
    const auto tab = line.find('\t');
    if (tab != std::string::npos) all += Unescape(std::string_view(line).substr(tab + 1));
  }
  return all;
}

bool ModemSim::Inject(std::string_view bytes, std::chrono::milliseconds timeout) {
  const auto injected = [&] {
    int count = 0;
    for (const auto& line : TranscriptLines(transcript_)) {
      if (line.rfind("#injected", 0) == 0) ++count;
    }
    return count;
  };
  // Counted before the signal, so that earlier injections do not satisfy the wait and a quick one
  // is not missed.
  const int before = injected();
  {
    // The inner block closes the stream, which flushes the bytes to the file before the signal is
    // sent.
    std::ofstream out(dir_ / "modem.inject", std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  if (pid_ <= 0 || kill(pid_, SIGUSR2) != 0) return false;
  return WaitFor([&] { return injected() > before; }, timeout);
}

void ModemSim::Disappear() {
  if (pid_ <= 0) return;
  kill(pid_, SIGUSR1);
  if (!WaitFor([&] { return Exited(pid_); }, std::chrono::seconds(5))) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  // The child has been reaped, so the destructor and Inject must no longer signal this pid.
  pid_ = -1;
}

// A close counts only after an open; once both are seen the result stays true, even if the line is
// opened again.
bool ModemSim::LineClosedByDialer() const {
  bool opened = false;
  for (const auto& line : TranscriptLines(transcript_)) {
    if (line.rfind("#open", 0) == 0) opened = true;
    if (opened && line.rfind("#close", 0) == 0) return true;
  }
  return false;
}

}  // namespace tavlik::testing
