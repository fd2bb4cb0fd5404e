// Peak resident memory (VmHWM) of the program paging a 100 MB call log with
// the built-in viewer: a log of ordinary records through its first hundred
// pages, and a log of long lines through to its end.
#include "bench_support.h"

using namespace tavlik::bench;

namespace {

constexpr std::string_view kPrompt = "Press any key to continue...";
constexpr std::size_t kLogBytes = std::size_t{100} * 1000 * 1000;

bool PromptShown(const TerminalSession& s) {
  for (int row = 1; row <= 25; ++row) {
    if (s.RowText(row).rfind(kPrompt, 0) == 0) return true;
  }
  return false;
}

// A dialer on a 300-entry list whose log is log; the viewer opened on it.
std::unique_ptr<Dialer> ViewerOn(const std::string& log) {
  auto d = std::make_unique<Dialer>(ListBytes(InOrder(300)), DefaultSettingsBytes());
  d->dir.Write("tavlik.log", log);
  TerminalSession& s = *d->s;
  if (!s.WaitUntil([&] { return MainScreenWhole(s, 300); }, 10s)) Fail("main list", &s);
  s.Settle();
  s.Type(keys::kF1);
  if (!s.WaitForText(kMenuTitle)) Fail("options menu", &s);
  s.Type("V");
  s.Type(keys::kEnter);
  if (!s.WaitUntil([&] { return PromptShown(s); }, 30s)) Fail("first page", &s);
  return d;
}

// Shows the next page: types a key and waits until the screen shows text
// and the prompt again.
bool NextPage(TerminalSession& s, const std::string& text) {
  s.Type("x");
  return s.WaitUntil(
      [&] { return s.ScreenText().find(text) != std::string::npos && PromptShown(s); },
      60s);
}

}  // namespace

int main() {
  {
    // Records as the program writes them: 79 characters and CR LF.
    std::string log;
    log.reserve(kLogBytes + 100);
    for (int i = 0; log.size() < kLogBytes; ++i) {
      char line[96];
      std::snprintf(line, sizeof line, " %-36.36s     %s   %s   %s\r\n",
                    ("Record " + std::to_string(i)).c_str(), "O1-O2-2O24", "1O:OO:OO am",
                    "OO:O5:OO");
      log += line;
    }
    auto d = ViewerOn(log);
    log.clear();
    log.shrink_to_fit();
    TerminalSession& s = *d->s;
    for (int page = 1; page <= 100; ++page) {
      if (!NextPage(s, "Record " + std::to_string(page * 22 + 21) + " "))
        Fail("page " + std::to_string(page + 1), &s);
    }
    Figure("log_view_100mb_records_peak", StatusKb(s.pid(), "VmHWM") / 1024.0, "MiB",
           "<= 16");
  }
  {
    // 115 lines of about 870 kB each: five full pages and a short last one.
    const std::size_t length = kLogBytes / 115;
    std::string log;
    log.reserve(kLogBytes + 1000);
    for (int i = 1; i <= 115; ++i) {
      std::string line(length - 20, 'a' + static_cast<char>(i % 26));
      line += " end of line " + std::to_string(i);
      log += line + "\r\n";
    }
    auto d = ViewerOn(log);
    log.clear();
    log.shrink_to_fit();
    TerminalSession& s = *d->s;
    for (int last = 44; last <= 132; last += 22) {
      const int shown = std::min(last, 115);
      if (!NextPage(s, " end of line " + std::to_string(shown)))
        Fail("page ending at line " + std::to_string(shown), &s);
    }
    s.Type("x");
    if (!s.WaitUntil([&] { return MainScreenWhole(s, 300); }, 30s))
      Fail("main list after the log", &s);
    Figure("log_view_100mb_long_lines_peak", StatusKb(s.pid(), "VmHWM") / 1024.0, "MiB",
           "<= 16");
  }
  return 0;
}
