// Sorting 300 entries by name: from ENTER in the sort window to the sorted
// main list; and the peak resident memory of the program on that list.
#include <random>

#include "bench_support.h"

using namespace tavlik::bench;

int main() {
  constexpr int kCount = 300;
  constexpr int kSorts = 5;
  std::vector<double> sortMs;
  long peakKb = 0;
  for (int round = 0; round < kSorts; ++round) {
    std::vector<int> order = InOrder(kCount);
    std::mt19937 shuffle(static_cast<unsigned>(round + 1));
    std::shuffle(order.begin(), order.end(), shuffle);
    Dialer d(ListBytes(order), DefaultSettingsBytes());
    TerminalSession& s = *d.s;
    if (!s.WaitUntil(
            [&] {
              return MainScreenWhole(s, kCount, order[0]) ||
                     s.RowText(10).find(kMainTitle) != std::string::npos;
            },
            10s))
      Fail("main list", &s);
    s.Settle();
    // The whole list once, so that every entry has been drawn.
    s.Type(keys::kEnd);
    if (!s.WaitUntil([&] { return BarOn(s, EntryName(order.back())); })) Fail("End", &s);
    s.Type(keys::kHome);
    if (!s.WaitUntil([&] { return BarOn(s, EntryName(order.front())); }))
      Fail("Home", &s);
    s.Settle();

    s.Type(keys::kF1);
    if (!s.WaitForText(kMenuTitle)) Fail("options menu", &s);
    s.Type("S");
    s.Type(keys::kEnter);
    if (!s.WaitUntil([&] {
          return s.RowText(15).find(" Sort telephone list ") != std::string::npos &&
                 s.RowText(22).find(" ENTER=pick  ESC=exit ") != std::string::npos;
        }))
      Fail("sort window", &s);
    s.Settle();
    const auto t0 = Clock::now();
    s.Type(keys::kEnter);  // the first order: by name, ascending
    if (!s.WaitUntil([&] { return MainScreenWhole(s, kCount); }, 10s))
      Fail("sorted main list", &s);
    sortMs.push_back(Millis(Clock::now() - t0));
    s.Settle();
    peakKb = std::max(peakKb, StatusKb(s.pid(), "VmHWM"));
  }
  Figure("sort_300_by_name_median", Median(sortMs), "ms", "<= 100");
  Figure("sort_300_by_name_max", Quantile(sortMs, 1.0), "ms");
  Figure("peak_memory_vmhwm", static_cast<double>(peakKb) / 1024.0, "MiB", "<= 8");
  return 0;
}
