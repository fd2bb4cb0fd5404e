// Writes the order in which the linker lays out the program's code
// (src/startup_order.txt, read by lld's --symbol-ordering-file): the
// functions that a start to the main list of 300 entries, the keys that
// move about it and the end run, as valgrind's callgrind sees them executed.
// The linker puts them first, together, so that a start maps their pages
// and none of the code it does not run (the other screens, the SIP line,
// the transfers, caller ID). scripts/startup_order.sh runs it.
//
//   bench_startup_order OUTPUT
#include <algorithm>
#include <set>

#include "bench_support.h"
#include "callgrind_run.h"

using namespace tavlik::bench;

int main(int argc, char** argv) {
  if (argc != 2) Fail("usage: bench_startup_order OUTPUT");
  if (!CallgrindAvailable())
    Fail("valgrind is not installed (Debian's package valgrind)");
  ScratchDir dir;
  dir.Write("tavlik.cnf", DefaultSettingsBytes());
  dir.Write("tavlik.lst", ListBytes(InOrder(300)));
  SessionOptions options;
  options.dir = dir.path();
  options.env = {{"HOME", dir.path().string()}};
  CallgrindRun run(options);
  TerminalSession& s = run.session();
  if (!s.WaitUntil([&] { return MainScreenWhole(s, 300); }, 60s)) Fail("main list", &s);
  // The keys of the list, each answered before the next.
  const std::pair<std::string_view, std::string> moves[] = {
      {keys::kDown, EntryName(2)},
      {keys::kDown, EntryName(3)},
      {keys::kPageDown, ""},
      {keys::kPageUp, ""},
      {keys::kEnd, EntryName(300)},
      {keys::kUp, EntryName(299)},
      {keys::kHome, EntryName(1)},
      {"\x1bOB", EntryName(2)},
      {"\x1bOA", EntryName(1)},
      {keys::kTab, ""},
      {keys::kTab, ""},
  };
  for (int i = 0; i < 12; ++i) {
    s.Type(keys::kDown);
    if (!s.WaitUntil([&] { return BarOn(s, EntryName(i + 2)); }, 30s)) Fail("Down", &s);
  }
  s.Type(keys::kHome);
  for (const auto& [key, name] : moves) {
    s.Settle(300ms);
    s.Type(key);
    if (!name.empty() && !s.WaitUntil([&, n = name] { return BarOn(s, n); }, 30s))
      Fail("the bar did not reach " + name, &s);
  }
  s.Settle(300ms);
  s.Type(keys::kEsc);
  if (s.WaitExit(60s) == -1) Fail("ESC did not end the program", &s);

  std::set<std::string> names;
  for (const ExecutedFunction& f : run.Whole())
    if (f.name.find('(') == std::string::npos) names.insert(f.name);
  if (names.empty()) Fail("callgrind recorded no function of the program");
  std::ofstream out(argv[1]);
  out << "# The functions a start to the main list, its keys and the end run, laid\n"
         "# out first by the linker; made by scripts/startup_order.sh.\n";
  for (const std::string& name : names) out << name << "\n";
  std::printf("%zu functions written to %s\n", names.size(), argv[1]);
  return out ? 0 : 1;
}
