#pragma once
// Reading a file that may be half-way through another program's in-place
// rewrite (an editor that empties the file and writes it anew).
#include <chrono>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "base/file_ops.h"

namespace tavlik {

// How often such a file is read again before the reader gives up, and the
// moment between.
inline constexpr int kSettleTries = 20;
inline constexpr std::chrono::milliseconds kSettleMoment{250};

// read() gives the file's contents. When the first read looks half-written
// (halfWritten) or another process has the file open for writing, it is read
// again a moment later until two reads in a row are the same (same) with no
// writer seen at the second; none when it does not settle in about 5 s.
// heldOpen, when given, then tells whether a writer still had the file open
// at the last look (rather than the contents changing).
template <class Contents, class Read, class HalfWritten, class Same>
std::optional<Contents> ReadSettled(std::string_view name, Read read,
                                    HalfWritten halfWritten, Same same,
                                    bool* heldOpen = nullptr) {
  Contents now = read();
  if (!halfWritten(now) && !FileOpenForWriting(name)) return now;
  for (int tries = 0; tries < kSettleTries; ++tries) {
    std::this_thread::sleep_for(kSettleMoment);
    Contents again = read();
    const bool writer = FileOpenForWriting(name);
    const bool settled = same(now, again) && !writer;
    now = std::move(again);
    if (settled) return now;
    if (heldOpen != nullptr) *heldOpen = writer;
  }
  return std::nullopt;
}

}  // namespace tavlik
