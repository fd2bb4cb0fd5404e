#pragma once
// Shared steps of the fault tests: the dialer started fresh in a directory
// that outlives it, a file-size limit for it, its CPU use, the serial lock
// it takes, and the files a directory holds besides those it may hold.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "call_helpers.h"
#include "terminal_session.h"

namespace tavlik::testing {

inline int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

inline bool KilledBy(int status, int signo) {
  return status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == signo;
}

// The dialer in dir; with limitBlocks >= 0 it runs under a file-size limit
// of that many 512-byte blocks (SIGXFSZ ignored, so a write past the limit
// fails instead of killing it).
inline SessionOptions DialerOptions(const ScratchDir& dir,
                                    std::vector<std::string> args = {},
                                    int limitBlocks = -1) {
  SessionOptions options;
  options.dir = dir.path();
  if (limitBlocks < 0) {
    options.args = std::move(args);
    return options;
  }
  std::string command =
      "trap '' XFSZ; ulimit -f " + std::to_string(limitBlocks) + "; exec \"$0\" \"$@\"";
  options.program = "/bin/sh";
  options.args = {"-c", command, TAVLIK_BINARY};
  for (std::string& arg : args) options.args.push_back(std::move(arg));
  return options;
}

inline std::string TotalText(int count) {
  return " Total entries: " + std::to_string(count) + " ";
}

// The main list is up and counts count entries.
inline bool ListShows(TerminalSession& s, int count,
                      std::chrono::milliseconds timeout = kWaitLimit) {
  return s.WaitUntil(
      [&] { return RowHas(s, 10, kMainTitle) && RowHas(s, 22, TotalText(count)); },
      timeout);
}

// F1, then keys in the options menu, then ENTER.
inline bool PickMenuItem(TerminalSession& s, std::string_view keys) {
  s.Type(keys::kF1);
  if (!s.WaitForText(kMenuTitle)) return false;
  s.Type(keys);
  s.Type(keys::kEnter);
  return true;
}

// The program stays idle for the window: it never uses a quarter of that
// time on the CPU (a program that spins uses all of it). Its output keeps
// flowing meanwhile.
inline bool StaysIdle(TerminalSession& s, std::chrono::milliseconds window = 2s) {
  const double start = CpuSecondsOf(s.pid());
  const double budget = 0.25 * std::chrono::duration<double>(window).count();
  const bool spun = s.WaitUntil(
      [&] {
        const double now = CpuSecondsOf(s.pid());
        return now < 0 || now - start > budget;
      },
      window);
  return !spun;
}

// Opens the add screen from the main list and types a name and a number
// into it, not yet saved; true once the number shows.
inline bool FillAddForm(TerminalSession& s, const std::string& name,
                        const std::string& number) {
  if (!PickMenuItem(s, "") || !s.WaitForRow(11, " Add to The Tavlik's list "))
    return false;
  s.TypeText(name);
  s.Type(keys::kTab);
  s.Type(keys::kTab);
  s.TypeText(number);
  return s.WaitForText(number);
}

// The UUCP lock file the dialer takes for the simulated modem's line.
inline std::string LockPathOf(const ModemSim& sim) {
  return TestLockDir() + "/LCK.." +
         std::filesystem::read_symlink(sim.link()).filename().string();
}

// The process a lock file names; 0 when there is no lock. Other programs on
// the machine take locks too: once a simulated modem is gone, another one
// may get its line's name, so a test asks whose lock it is.
inline pid_t LockOwner(const std::string& lock) {
  std::ifstream in(lock);
  long pid = 0;
  return in >> pid ? static_cast<pid_t>(pid) : 0;
}

// The names in dir that are not in allowed.
inline std::vector<std::string> StrayFiles(const ScratchDir& dir,
                                           const std::set<std::string>& allowed) {
  std::vector<std::string> stray;
  for (const std::string& name : dir.Files()) {
    if (!allowed.contains(name)) stray.push_back(name);
  }
  return stray;
}

inline std::string Joined(const std::vector<std::string>& names) {
  std::string all;
  for (const std::string& name : names) all += (all.empty() ? "" : ", ") + name;
  return all;
}

// Waits until the modem has received piece at or after position from;
// returns the position after it, or npos.
inline std::size_t ReceivedAfter(TerminalSession& s, const ModemSim& sim,
                                 std::string_view piece, std::size_t from,
                                 std::chrono::milliseconds timeout = kWaitLimit) {
  std::size_t found = std::string::npos;
  s.WaitUntil(
      [&] {
        found = sim.Received().find(piece, from);
        return found != std::string::npos;
      },
      timeout);
  return found == std::string::npos ? found : found + piece.size();
}

// ENTER on the main list dials the highlighted entry with the default
// commands. The modem's input is awaited command by command, each wait cut
// short with ENTER once the modem has its command, up to until (a line of
// PreparationLines() or the dial's "\r\r"), whose wait is left running.
// Returns the position after until in the modem's input, or npos.
inline std::size_t DialUntil(TerminalSession& s, const ModemSim& sim,
                             std::string_view until) {
  std::size_t at = sim.Received().size();
  s.Type(keys::kEnter);
  std::vector<std::string> pieces = PreparationLines();
  pieces.emplace_back("\r\r");
  for (const std::string& piece : pieces) {
    at = ReceivedAfter(s, sim, piece, at);
    if (at == std::string::npos || piece == until) return at;
    s.Type(keys::kEnter);
  }
  return std::string::npos;
}

// The dial with every wait cut short. True when the lift-phone prompt shows.
inline bool QuickDial(TerminalSession& s, const ModemSim& sim) {
  if (DialUntil(s, sim, "\r\r") == std::string::npos) return false;
  s.Type(keys::kEnter);
  return s.WaitForRow(25, kLiftPhone);
}

// ENTER at the lift-phone prompt: the hang-up command goes out (its wait cut
// short) and the call timer runs. True when the timer's window shows.
inline bool LiftAndTime(TerminalSession& s, const ModemSim& sim) {
  const std::size_t mark = sim.Received().size();
  s.Type(keys::kEnter);
  if (ReceivedAfter(s, sim, "ATH0\r", mark) == std::string::npos) return false;
  s.Type(keys::kEnter);
  return s.WaitForRow(19, kTimerHelp);
}

// The program started without a terminal in dir; its output goes to files.
struct Started {
  pid_t pid = -1;
  std::filesystem::path out;
  std::filesystem::path err;
};

// Where the started programs' output goes: a folder beside the one they run in.
inline const ScratchDir& Outputs() {
  static const ScratchDir outputs;
  return outputs;
}

// tavlik with args (or, when command is given, command with tavlik after it)
// started in dir with no terminal; tag names its output files.
inline Started StartIn(const ScratchDir& dir, const std::vector<std::string>& args,
                       const std::string& tag,
                       const std::vector<std::string>& command = {}) {
  Started run;
  run.out = Outputs().path() / (tag + ".out");
  run.err = Outputs().path() / (tag + ".err");
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(const_cast<char*>(TAVLIK_BINARY));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  run.pid = fork();
  if (run.pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    const int out = open(run.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(run.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int none = open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || none < 0) _exit(126);
    dup2(none, 0);
    dup2(out, 1);
    dup2(err, 2);
    execv(argv.front(), argv.data());
    _exit(127);
  }
  return run;
}

// What a started program did: its exit status (-1 when a signal ended it),
// the signal that ended it (0 when none), and its output.
struct Finished {
  int status = -1;
  int signal = 0;
  std::string out;
  std::string err;
};

inline Finished Wait(const Started& run) {
  Finished done;
  int status = 0;
  if (waitpid(run.pid, &status, 0) == run.pid) {
    done.status = ExitCode(status);
    if (WIFSIGNALED(status)) done.signal = WTERMSIG(status);
  }
  done.out = FileText(run.out);
  done.err = FileText(run.err);
  std::filesystem::remove(run.out);
  std::filesystem::remove(run.err);
  return done;
}

inline std::string Card(const std::string& name, const std::string& number) {
  return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name + "\r\nTEL:" + number +
         "\r\nEND:VCARD\r\n";
}

// The dialer in dir, run by the command before it (its first word the
// program).
inline SessionOptions Wrapped(const ScratchDir& dir, std::vector<std::string> command) {
  SessionOptions options;
  options.dir = dir.path();
  options.program = command.front();
  options.args.assign(command.begin() + 1, command.end());
  options.args.push_back(TAVLIK_BINARY);
  return options;
}

// The words that run a program as the user and group uid, without groups.
inline std::vector<std::string> AsUser(uid_t uid) {
  const std::string id = std::to_string(uid);
  return {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"};
}

// The same, with the program's state folder under state.
inline std::vector<std::string> AsUserWithState(uid_t uid,
                                                const std::filesystem::path& state) {
  std::vector<std::string> run = {"/usr/bin/env", "XDG_STATE_HOME=" + state.string()};
  for (const std::string& word : AsUser(uid)) run.push_back(word);
  return run;
}

// command run under strace, which tampers (inject, such as "signal=SIGKILL")
// with its calls of syscalls (a list with commas) on the file or folder at
// path (on every file where path is empty).
inline std::vector<std::string> Tampered(const std::string& syscalls,
                                         const std::string& path,
                                         const std::string& inject,
                                         const std::vector<std::string>& command) {
  std::vector<std::string> traced = {"/usr/bin/strace", "-o", "/dev/null"};
  if (!path.empty()) {
    traced.emplace_back("-P");
    traced.push_back(path);
  }
  for (const std::string& option :
       {"trace=" + syscalls, "inject=" + syscalls + ":" + inject}) {
    traced.emplace_back("-e");
    traced.push_back(option);
  }
  traced.insert(traced.end(), command.begin(), command.end());
  return traced;
}

// command run under strace, which kills it (SIGKILL) at its first call of
// syscall on the file at path.
inline std::vector<std::string> KilledAt(const std::string& syscall,
                                         const std::string& path,
                                         const std::vector<std::string>& command) {
  return Tampered(syscall, path, "signal=SIGKILL", command);
}

// command run under strace, which holds up each of its renames for seconds
// before it is made (every rename: the program renames by names relative to
// the lists folder, which strace's path filter does not match). LeakSanitizer
// cannot work under ptrace, so a sanitized build that runs to its end checks
// no leaks.
inline std::vector<std::string> RenamesDelayed(int seconds,
                                               const std::vector<std::string>& command) {
  const char* given = std::getenv("ASAN_OPTIONS");
  std::vector<std::string> run = {
      "/usr/bin/env",
      "ASAN_OPTIONS=" + std::string(given != nullptr ? given : "abort_on_error=1") +
          ":detect_leaks=0"};
  for (const std::string& word :
       Tampered("rename,renameat,renameat2", "",
                "delay_enter=" + std::to_string(seconds * 1000000), command))
    run.push_back(word);
  return run;
}

// What the program keeps in its state folder under state: the kept saves,
// sorted, without the file whose locks this user's saves and marks take.
inline std::vector<std::string> KeptInState(const std::filesystem::path& state) {
  std::vector<std::string> kept;
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(state / "tavlik", error)) {
    if (item.path().filename() != "list-locks") kept.push_back(item.path().filename());
  }
  std::sort(kept.begin(), kept.end());
  return kept;
}

inline const std::string kListChanged =
    " The list was changed by another program; nothing was saved. ";
inline const std::string kListHeldOpen =
    " Another program held the list open for writing too long; nothing was saved. ";

inline void GiveTo(const std::filesystem::path& path, uid_t uid, mode_t mode) {
  ASSERT_EQ(lchown(path.c_str(), uid, uid), 0) << path;
  if (!std::filesystem::is_symlink(path)) {
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
  }
}

inline struct stat StatOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info;
}

// Rows "Name 001" ... with numbers "555-0001" ..., in list order.
inline std::vector<ListRow> PaddedRows(int n) {
  std::vector<ListRow> rows;
  for (int i = 1; i <= n; ++i) {
    char name[16];
    char number[16];
    std::snprintf(name, sizeof name, "Name %03d", i);
    std::snprintf(number, sizeof number, "555-%04d", i);
    rows.push_back({name, "note " + std::to_string(i), number, i % 7});
  }
  return rows;
}

}  // namespace tavlik::testing
