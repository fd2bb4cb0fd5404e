// What a start runs of the program's own code, as valgrind's callgrind
// records every function executed: a start to the main list without --sip,
// --import, --export or --caller-id runs none of the SIP line's, the
// transfers' or caller ID's code; with --caller-id it runs caller ID's, so
// the check sees such code when it runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "callgrind_run.h"
#include "fault_helpers.h"

namespace tavlik::testing {
namespace {

// Code of the parts that run only when asked for: by source file, or by
// their namespaces and classes (which inline functions in headers keep).
bool OptionalPart(const ExecutedFunction& f) {
  for (const char* file :
       {"/src/sip/", "/src/contacts/", "/src/lines/sip_line.cpp",
        "/src/shell/incoming_calls.cpp", "/src/lines/caller_id_watch.cpp",
        "/src/calls/caller_id.cpp"}) {
    if (f.file.find(file) != std::string::npos) return true;
  }
  for (const char* scope :
       {"6tavlik3sip", "6tavlik8contacts", "6tavlik8callerid", "6tavlik7SipLine",
        "6tavlik17IncomingCallWatch", "6tavlik13CallerIdWatch"}) {
    if (f.name.rfind(std::string("_ZN") + scope, 0) == 0 ||
        f.name.rfind(std::string("_ZNK") + scope, 0) == 0)
      return true;
  }
  return false;
}

// The optional parts' functions that a start with args ran up to the whole
// main list, one a line.
std::string OptionalCodeRun(const ScratchDir& dir, std::vector<std::string> args) {
  CallgrindRun run(DialerOptions(dir, std::move(args)));
  TerminalSession& s = run.session();
  if (!ListShows(s, 2)) {
    ADD_FAILURE() << "no main list under valgrind\n" << s.ScreenText();
    return "";
  }
  const std::vector<ExecutedFunction> functions = run.SoFar();
  EXPECT_GT(functions.size(), 100u) << "callgrind saw the program's functions";
  std::string found;
  for (const ExecutedFunction& f : functions)
    if (OptionalPart(f)) found += f.name + " (" + f.file + ")\n";
  return found;
}

TEST(StartCode, AStartWithoutItsOptionsRunsNoneOfTheSipTransferOrCallerIdCode) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "valgrind does not run a program built with the sanitizers";
#endif
  if (!CallgrindAvailable()) GTEST_SKIP() << "valgrind is not installed";
  ScratchDir dir;
  ModemSim sim(dir.path());
  dir.Write("tavlik.cnf", DefaultSettingsBytes());
  dir.Write("tavlik.lst",
            ListFileBytes({{"Ann", "", "5550101", 0}, {"Bob", "", "5550102", 0}}));
  EXPECT_EQ(OptionalCodeRun(dir, {"--com1", sim.link().string()}), "");
  EXPECT_NE(OptionalCodeRun(dir, {"--com1", sim.link().string(), "--caller-id"}), "");
}

}  // namespace
}  // namespace tavlik::testing
