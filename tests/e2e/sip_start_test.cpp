// The SIP line's start as a killer and an impatient user meet it: the
// dialer killed outright at every moment of its start leaves its password
// in no file (baresip is handed the account over its control connection),
// the next start removes what a killed one left, and SIGTERM ends a start
// that waits on baresip at once.
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sip_helpers.h"

namespace tavlik::testing {
namespace {

constexpr std::string_view kSecret = "KillMe-S3cret";

// The account with a password (the registrar is never reached: calls go
// straight to the far end).
void WithPassword(const fs::path& config) {
  std::ofstream(config / "sip-account", std::ios::app)
      << "password = " << kSecret << "\n";
}

// Every file under the folder that holds the password, and how many files
// there were.
std::vector<std::string> FilesWithSecret(const fs::path& folder, int& files) {
  std::vector<std::string> found;
  std::error_code error;
  for (auto entry = fs::recursive_directory_iterator(folder, error);
       entry != fs::recursive_directory_iterator(); entry.increment(error)) {
    if (error) break;
    // A FIFO or a socket holds nothing on the disk (and would block a read).
    if (!entry->is_regular_file(error)) continue;
    ++files;
    const std::string text = FileText(entry->path());
    if (text.find(kSecret) != std::string::npos) found.push_back(entry->path().string());
  }
  return found;
}

// Whether a baresip runs anywhere on the machine whose folder lies in this
// run folder: a killed dialer takes its baresip with it.
bool BaresipOf(const fs::path& run) {
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    const std::string command = FileText(entry.path() / "cmdline");
    if (command.find("baresip") != std::string::npos &&
        command.find(run.string()) != std::string::npos)
      return true;
  }
  return false;
}

// Starts the dialer on the files of one scratch folder (each start the same
// run folder), kills it outright at a moment its kill picks, and checks
// what the kill left: the dialer and its baresip gone, the password in no
// file. `kill` is given the session and kills it; program and args start
// it in place of the dialer alone (strace around it).
struct KillRig {
  ScratchDir dir;
  SessionOptions options = SipDialerFiles(dir, kRows, kFarPort, SipSettingsBytes(),
                                          kDialerPort, {"--sip"}, WithPassword);
  int files = 0;  // files seen under the run folder, all kills together

  void KillAndCheck(const std::string& moment, const SessionOptions& start,
                    const std::function<void(TerminalSession&)>& kill) {
    SCOPED_TRACE(moment);
    {
      TerminalSession s(start);
      kill(s);
      const int status = s.WaitExit();
      EXPECT_NE(status, -1) << "the dialer did not end";
    }
    const fs::path run = dir.path() / "run";
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (BaresipOf(run) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(BaresipOf(run)) << "baresip outlived the dialer";
    for (const std::string& path : FilesWithSecret(run, files))
      ADD_FAILURE() << path << " holds the password";
  }
};

TEST(SipStart, AKillAtAnyMomentOfTheStartLeavesThePasswordInNoFile) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  KillRig rig;
  // SIGKILL 0 to 60 ms after the start, every 2 ms.
  for (int ms = 0; ms <= 60; ms += 2) {
    rig.KillAndCheck(std::to_string(ms) + " ms", rig.options, [ms](TerminalSession& s) {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      s.Signal(SIGKILL);
    });
  }
  // SIGKILL on entering each system call of the start that makes, fills or
  // hands over what baresip reads, delivered by strace (-e inject). The
  // openat calls that make the folder's files are found by a first run
  // traced to its end; each traced run starts from an empty run folder, so
  // that the calls come in the same order.
  const fs::path trace = rig.dir.path() / "trace";
  SessionOptions traced = rig.options;
  traced.program = "/usr/bin/strace";
  // LeakSanitizer cannot work under ptrace: a sanitized build would abort.
  traced.env.emplace_back("ASAN_OPTIONS", "abort_on_error=1:detect_leaks=0");
  const auto tracedRun = [&](const std::string& inject) {
    fs::remove_all(rig.dir.path() / "run");
    fs::create_directories(rig.dir.path() / "run");
    fs::permissions(rig.dir.path() / "run", fs::perms::owner_all);
    traced.args = {
        "-o",          trace.string(),
        "-e",          "trace=openat,bind,socketpair,clone,sendto,poll,recvfrom,unlink",
        "-e",          inject,
        TAVLIK_BINARY, "--sip"};
  };
  tracedRun("inject=none:signal=KILL");
  {
    TerminalSession s(traced);
    ASSERT_TRUE(s.WaitUntil([&] { return MainListShows(s); })) << s.ScreenText();
    s.Type(keys::kEsc);
    ASSERT_EQ(s.WaitExit(), 0);
  }
  std::vector<std::string> calls = {
      "bind:when=1", "socketpair:when=1", "clone:when=1", "sendto:when=1",
      "poll:when=1", "recvfrom:when=1",   "unlink:when=1"};
  {
    std::ifstream in(trace);
    int openat = 0;
    for (std::string line; std::getline(in, line);) {
      if (!line.starts_with("openat(")) continue;
      ++openat;
      if (line.find("/run/tavlik-sip-") != std::string::npos)
        calls.push_back("openat:when=" + std::to_string(openat));
    }
  }
  ASSERT_GE(calls.size(), 7u + 5u) << "the folder's files were not seen made";
  for (const std::string& call : calls) {
    tracedRun("inject=" + call.substr(0, call.find(':')) + ":signal=KILL" +
              call.substr(call.find(':')));
    rig.KillAndCheck(call, traced, [](TerminalSession&) {});
  }
  // Each kill left a folder, its files among those looked at.
  EXPECT_GT(rig.files, 0);
  // The next start removes the folders the killed ones left, and its own
  // at the end.
  {
    TerminalSession s(rig.options);
    ASSERT_TRUE(s.WaitUntil([&] { return MainListShows(s); })) << s.ScreenText();
    s.Type(keys::kEsc);
    EXPECT_EQ(s.WaitExit(), 0);
  }
  std::vector<std::string> left;
  for (const fs::directory_entry& entry :
       fs::directory_iterator(rig.dir.path() / "run")) {
    // A kill between making the folder and naming its owner leaves it
    // empty, with nothing to tell whose it is.
    if (!fs::is_empty(entry.path())) left.push_back(entry.path().string());
  }
  EXPECT_TRUE(left.empty()) << left.front();
}

// A baresip that never answers (a fake one on PATH that only sleeps): the
// start waits for it, and SIGTERM ends the dialer at once, by the signal,
// taking the fake with it and removing its folder.
TEST(SipStart, SigtermEndsAStartThatWaitsForBaresip) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  ScratchDir dir;
  SessionOptions options = SipDialerFiles(dir, kRows, kFarPort, SipSettingsBytes(),
                                          kDialerPort, {"--sip"}, {});
  const fs::path bin = dir.path() / "bin";
  WriteFile(bin / "baresip", "#!/bin/sh\nwhile :; do sleep 1; done\n");
  fs::permissions(bin / "baresip", fs::perms::owner_all);
  options.env.emplace_back("PATH", bin.string() + ":" + std::getenv("PATH"));
  TerminalSession s(options);
  const fs::path run = dir.path() / "run";
  ASSERT_TRUE(s.WaitUntil([&] { return BaresipOf(run); })) << "the fake did not start";
  const auto signalled = std::chrono::steady_clock::now();
  s.Signal(SIGTERM);
  const int status = s.WaitExit();
  // Well within the ten seconds the start would wait for baresip.
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(5));
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_TRUE(s.WaitUntil([&] { return !BaresipOf(run); }));
  EXPECT_TRUE(fs::is_empty(run));
}

// The program and its guard library installed in a folder whose path
// holds a blank and a colon, where LD_PRELOAD would split a path: its
// baresip still has the guard, so the line works and a call goes out.
TEST(SipStart, AProgramInAFolderWithABlankAndAColonInItsPathHandsOverItsGuard) {
  if (!OwnNetwork()) GTEST_SKIP() << kNoNetwork;
  FarPhone far;
  ScratchDir dir;
  SessionOptions options = SipDialerFiles(dir, kRows, kFarPort, SipSettingsBytes(),
                                          kDialerPort, {"--sip"}, {});
  const fs::path folder = dir.path() / "my programs:tavlik 1";
  fs::create_directories(folder);
  for (const fs::path& file : {fs::path(TAVLIK_BINARY), fs::path(CTRL_GUARD_LIBRARY)})
    fs::copy_file(file, folder / file.filename());
  options.program = (folder / fs::path(TAVLIK_BINARY).filename()).string();
  TerminalSession s(options);
  ASSERT_TRUE(s.WaitUntil([&] { return MainListShows(s) || !s.Running(); }));
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
  s.Type(keys::kEnter);
  ASSERT_TRUE(far.Saw(s, "CALL_INCOMING")) << s.ScreenText();
  ASSERT_TRUE(s.WaitForRow(25, kRinging)) << s.RowText(25);
  s.Type(keys::kEsc);
  EXPECT_TRUE(far.Saw(s, "CALL_CLOSED")) << "the dial was not hung up";
  ASSERT_TRUE(MainListShows(s)) << s.ScreenText();
}

}  // namespace
}  // namespace tavlik::testing
