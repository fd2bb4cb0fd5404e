// Memory against the size of the list file: the peak resident memory
// (VmHWM) of the program on an 80 MB list file (read at start, then sorted,
// which copies the whole file to the backup), and on a list whose first
// note line is 50 MB long. Reading stops after the 300th entry and keeps
// only what a field holds of a line, so neither should cost more than a
// list of 300 entries does.
#include "bench_support.h"

using namespace tavlik::bench;

namespace {

constexpr double kMiB = 1024.0;  // kB per MiB

std::string EightyMegabytes() {
  const std::string block = ListBytes(InOrder(300));
  std::string bytes;
  bytes.reserve(80'000'000 + block.size());
  while (bytes.size() < 80'000'000) bytes += block;
  return bytes;
}

std::string OneFiftyMegabyteLine() {
  std::string bytes = ListBytes(InOrder(3));
  const std::size_t note = bytes.find("note 1");
  bytes.insert(note + 6, std::string(50u << 20, 'x'));
  return bytes;
}

double PeakMiB(TerminalSession& s) {
  return static_cast<double>(StatusKb(s.pid(), "VmHWM")) / kMiB;
}

}  // namespace

int main() {
  {
    Dialer d(EightyMegabytes(), DefaultSettingsBytes());
    TerminalSession& s = *d.s;
    if (!s.WaitUntil([&] { return MainScreenWhole(s, 300); }, 30s)) Fail("main list", &s);
    Figure("list_80mb_start_peak_rss", PeakMiB(s), "MiB", "<= 16");
    s.Settle(100ms);
    s.Type(keys::kF1);
    if (!s.WaitForText(kMenuTitle)) Fail("options menu", &s);
    s.Type("S");
    s.Type(keys::kEnter);
    if (!s.WaitForText(" ENTER=pick  ESC=exit ")) Fail("sort window", &s);
    s.Type(keys::kEnter);  // Name - Ascending Order
    if (!s.WaitUntil(
            [&] {
              return s.RowText(15).find("Sort telephone") == std::string::npos &&
                     MainScreenWhole(s, 300);
            },
            60s))
      Fail("sorted list", &s);
    Figure("list_80mb_sort_peak_rss", PeakMiB(s), "MiB", "<= 16");
    s.Type(keys::kEsc);
    s.WaitExit(5s);
  }
  {
    Dialer d(OneFiftyMegabyteLine(), DefaultSettingsBytes());
    TerminalSession& s = *d.s;
    // The first note is cut to the 60 characters a note holds.
    const std::string cut = " note 1" + std::string(54, 'x') + " \u2502 Calls: 1";
    if (!s.WaitUntil(
            [&] {
              return s.RowText(22).find(" Total entries: 3 ") != std::string::npos &&
                     s.RowText(25).find(cut) != std::string::npos;
            },
            30s))
      Fail("main list", &s);
    Figure("list_50mb_line_peak_rss", PeakMiB(s), "MiB", "<= 16");
    s.Type(keys::kEsc);
    s.WaitExit(5s);
  }
  {
    Dialer d(ListBytes(InOrder(300)), DefaultSettingsBytes());
    TerminalSession& s = *d.s;
    if (!s.WaitUntil([&] { return MainScreenWhole(s, 300); }, 30s)) Fail("main list", &s);
    Figure("list_300_entries_peak_rss", PeakMiB(s), "MiB");
    s.Type(keys::kEsc);
    s.WaitExit(5s);
  }
  return 0;
}
