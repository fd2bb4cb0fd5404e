// The SIP demo as a user runs it (scripts/sip_demo.sh, which run.sh --sip
// starts): the real dialer with --sip against the far phone of
// tools/sip_far_phone, both in the network namespace the script makes; its
// folder and its temporary files here in the test's scratch directory.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "call_helpers.h"
#include "terminal_session.h"

namespace tavlik::testing {
namespace {

// The far phone rings two seconds before it answers the callback number,
// and calls back ten seconds after its hang-up: room for a slow machine.
constexpr auto kFarWait = 40s;

// The script and the dialer on the demo list, with demo/ and TMPDIR in
// scratch folders of this test.
class SipDemo : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the demo's network namespace needs root";
    setenv("TAVLIK_DEMO_DIR", demo_.path().c_str(), 1);
    setenv("TAVLIK_BUILD_DIR", std::filesystem::path(TAVLIK_BINARY).parent_path().c_str(),
           1);
    setenv("TMPDIR", temp_.path().c_str(), 1);
    SessionOptions options;
    options.program = SIP_DEMO_SCRIPT;
    options.args = {"--sip"};
    options.dir = demo_.path();
    s_ = std::make_unique<TerminalSession>(options);
    ASSERT_TRUE(s_->WaitForRow(10, kMainTitle)) << s_->ScreenText();
    ASSERT_TRUE(s_->WaitForText("Answering Desk"));
  }

  // The far phone's pid, from the file it makes once it takes calls.
  pid_t FarPhone() const {
    for (const auto& entry : std::filesystem::directory_iterator(temp_.path())) {
      const std::string ready = FileText(entry.path() / "farphone" / "ready");
      if (!ready.empty()) return std::atoi(ready.c_str());
    }
    return -1;
  }

  bool TempLeft() const { return !std::filesystem::is_empty(temp_.path()); }

  // A call answered by the far phone: its timer runs.
  void Dial(std::string_view key_presses, std::string_view row25) {
    s_->Type(key_presses);
    s_->Settle();
    s_->Type(keys::kEnter);
    ASSERT_TRUE(s_->WaitForRow(25, row25, kFarWait)) << row25 << "\n" << s_->ScreenText();
  }

  void SaveNotes() {
    ASSERT_TRUE(s_->WaitForText("Type any notes", kFarWait)) << s_->ScreenText();
    s_->Type(keys::kF1);
    ASSERT_TRUE(s_->WaitForRow(10, kMainTitle)) << s_->ScreenText();
  }

  ScratchDir demo_;
  ScratchDir temp_;
  std::unique_ptr<TerminalSession> s_;
};

bool Gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// The child of parent running the program named comm, -1 when none.
pid_t ChildNamed(pid_t parent, const std::string& comm) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = FileText(entry.path() / "stat");
    const std::size_t open = stat.find('(');
    const std::size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent && stat.substr(open + 1, close - open - 1) == comm)
      return std::atoi(name.c_str());
  }
  return -1;
}

TEST_F(SipDemo, EachNumberDoesWhatTheReadmeSays) {
  const pid_t far = FarPhone();
  ASSERT_GT(far, 0);
  // Answering Desk: rings, answers, the timer starts by itself.
  Dial("", "Call timer: ");
  s_->Type(keys::kEsc);
  SaveNotes();
  // Busy Signal Inc: rejected, busy, given up while it waits to redial.
  Dial(keys::kDown, "Busy!");
  s_->Type(keys::kEsc);
  ASSERT_TRUE(s_->WaitForRow(10, kMainTitle)) << s_->ScreenText();
  // Wrong Number: no such user at the far phone.
  Dial(std::string(keys::kDown)
           .append(keys::kDown)
           .append(keys::kDown)
           .append(keys::kDown),
       " Number not found. ");
  ASSERT_TRUE(s_->WaitForRow(25, "No such number")) << s_->ScreenText();  // its note
  // Call Me Back: answers, hangs up, and calls in; ENTER answers.
  Dial(std::string(keys::kUp).append(keys::kUp), "Call timer: ");
  SaveNotes();
  ASSERT_TRUE(s_->WaitForRow(25, "Incoming call: Call Me Back", kFarWait))
      << s_->ScreenText();
  s_->Type(keys::kEnter);
  ASSERT_TRUE(s_->WaitForRow(25, "Call timer: ")) << s_->ScreenText();
  s_->Type(keys::kEsc);
  SaveNotes();

  s_->Type(keys::kEsc);
  const int status = s_->WaitExit();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string log = FileText(demo_.path() / "sipdemo.log");
  EXPECT_EQ(Occurrences(log, "Answering Desk"), 1) << log;
  EXPECT_EQ(Occurrences(log, "Call Me Back"), 2) << log;
  const std::string farLog = FileText(demo_.path() / "farphone.log");
  EXPECT_NE(farLog.find("hangup sip:5550202@"), std::string::npos) << farLog;
  // The far phone ended with the dialer and the temporary folder is gone.
  EXPECT_TRUE(Gone(far));
  EXPECT_FALSE(TempLeft());
}

// The demos' settings file, as both scripts make it in a folder without one
// (scripts/demo_files.sh), and what it leaves of one the folder has.
std::string DemoSettings(const ScratchDir& dir) {
  const pid_t pid = fork();
  if (pid == 0) {
    const std::string build = std::filesystem::path(TAVLIK_BINARY).parent_path();
    execl("/bin/bash", "bash", "-ec", ". \"$0\"; cd \"$1\"; demo_settings \"$2\"",
          DEMO_FILES_SCRIPT, dir.path().c_str(), build.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  return dir.Read("tavlik.cnf");
}

TEST(DemoFiles, TheSettingsFileIsTheProgramsDefaults) {
  ScratchDir dir;
  EXPECT_EQ(DemoSettings(dir), DefaultSettingsBytes());
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"tavlik.cnf"});
  dir.Write("tavlik.cnf", SettingsBytes("9"));
  EXPECT_EQ(DemoSettings(dir), SettingsBytes("9")) << "the user's own is kept";
}

TEST_F(SipDemo, AKilledDialerTakesTheFarPhoneWithIt) {
  const pid_t far = FarPhone();
  ASSERT_GT(far, 0);
  const pid_t dialer = ChildNamed(s_->pid(), "tavlik");
  ASSERT_GT(dialer, 0);
  ASSERT_EQ(kill(dialer, SIGKILL), 0);
  const int status = s_->WaitExit();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL) << status;
  EXPECT_TRUE(Gone(far));
  EXPECT_FALSE(TempLeft());
}

}  // namespace
}  // namespace tavlik::testing
