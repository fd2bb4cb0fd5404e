// The terminal's key decoder on any bytes, arriving in reads at any times.
// Two decoders see the same reads at the same times: one is fed each read
// whole, the other in pieces (asked to expire within the escape delay
// between them). Checked after every read and at the end: both gave the
// same keys in the same order and wait for the same deadline, which is the
// last read's time plus the escape delay; expiring before it decides
// nothing; once it has passed nothing is left pending; every key is a valid
// one (a character key a typed character can have, a double click at a
// 1-based position, no position or character on any other key).
//
// Input: a mode byte (bit 0: a one-byte locale instead of UTF-8, bit 1: the
// terminal's own sequences added, bit 2: every read within the escape delay
// of the one before), three bytes that seed the choice of
// reads, gaps between them and pieces, then the terminal's bytes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "terminal/key_decoder.h"

namespace {

using namespace tavlik::textwin;
using tavlik::terminal::KeyDecoder;

constexpr long long kDelay = KeyDecoder::kEscapeDelayMs;
// The decoder reads a mouse report's numbers up to six digits.
constexpr int kFarthest = 999999;

// The choices of reads and pieces: a small generator seeded from the input.
class Choices {
 public:
  explicit Choices(std::uint32_t seed) : state_((seed * 2654435761u) | 1) {}
  std::uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // A length from 1 to at most rest: mostly short, now and then all of it.
  std::size_t Length(std::size_t rest) {
    static constexpr std::size_t kLongest[] = {1, 2, 3, 4, 8, 16, 64, 4096};
    const std::size_t longest = kLongest[Next() % std::size(kLongest)];
    return 1 + Next() % std::min(rest, longest);
  }
  // The time between two reads: within the escape delay when quick (a
  // sequence split between reads stays one), else within and beyond it and
  // the double click's time.
  long long Gap(bool quick) {
    if (quick) return Next() % kDelay;
    static constexpr long long kGaps[] = {
        0,   0,   1,   kDelay - 1, kDelay, kDelay + 1, 100, KeyDecoder::kDoubleClickMs,
        167, 400, 5000};
    return kGaps[Next() % std::size(kGaps)];
  }

 private:
  std::uint32_t state_;
};

void CheckKey(const Key& key) {
  FUZZ_CHECK(key.code >= KeyCode::Char && key.code <= KeyCode::Refused);
  if (key.Is(KeyCode::Char)) {
    FUZZ_CHECK(key.ch != 0);  // code 0 is no typed character
  } else {
    FUZZ_CHECK(key.ch == 0);
  }
  if (key.Is(KeyCode::DoubleClick)) {
    FUZZ_CHECK(key.row >= 1 && key.row <= kFarthest);
    FUZZ_CHECK(key.col >= 1 && key.col <= kFarthest);
  } else {
    FUZZ_CHECK(key.row == 0 && key.col == 0);
  }
}

bool Same(const Key& a, const Key& b) {
  return a.code == b.code && a.ch == b.ch && a.row == b.row && a.col == b.col;
}

void TakeKeys(KeyDecoder& decoder, std::vector<Key>& keys) {
  while (const std::optional<Key> key = decoder.Next()) {
    CheckKey(*key);
    keys.push_back(*key);
  }
}

bool Same(const std::vector<Key>& a, const std::vector<Key>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const Key& x, const Key& y) { return Same(x, y); });
}

// Expires before the deadline, which must decide nothing.
void ExpireEarly(KeyDecoder& decoder, std::vector<Key>& keys, long long nowMs) {
  TakeKeys(decoder, keys);
  const std::optional<long long> deadline = decoder.Deadline();
  decoder.Expire(nowMs);
  FUZZ_CHECK(!decoder.HasKey());
  FUZZ_CHECK(decoder.Deadline() == deadline);
}

KeyDecoder MakeDecoder(std::uint8_t mode) {
  KeyDecoder decoder((mode & 1) == 0);
  if ((mode & 1) != 0) {
    std::array<char32_t, 256> latin1{};
    for (int b = 160; b < 256; ++b) latin1[b] = static_cast<char32_t>(b);
    decoder.SetNarrowCharacters(latin1);
  }
  if ((mode & 2) != 0) {
    decoder.AddSequence("\x1bOq", KeyCode::Home);  // a VT100's keypad 1 as Home
    decoder.AddSequence("\x1b[192~", KeyCode::F10);
    decoder.AddSequence("\x1b[1;2Z", KeyCode::BackTab);
    decoder.AddSequence("\x7f", KeyCode::Delete);  // not a sequence: refused
  }
  return decoder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::uint8_t mode = data[0];
  Choices choose(data[1] | data[2] << 8 | static_cast<std::uint32_t>(data[3]) << 16);
  std::string_view bytes = tavlik::fuzz::AsText(data + 4, size - 4);

  KeyDecoder whole = MakeDecoder(mode);
  KeyDecoder pieces = MakeDecoder(mode);
  std::vector<Key> wholeKeys, pieceKeys;
  long long now = 1000;
  while (!bytes.empty()) {
    now += choose.Gap((mode & 4) != 0);
    whole.Expire(now);
    pieces.Expire(now);

    std::string_view read = bytes.substr(0, choose.Length(bytes.size()));
    bytes.remove_prefix(read.size());
    whole.Feed(read, now);
    while (!read.empty()) {
      const std::size_t length = choose.Length(read.size());
      pieces.Feed(read.substr(0, length), now);
      read.remove_prefix(length);
      if (!read.empty()) ExpireEarly(pieces, pieceKeys, now + choose.Next() % kDelay);
    }

    FUZZ_CHECK(whole.Deadline() == pieces.Deadline());
    if (const auto deadline = whole.Deadline()) {
      FUZZ_CHECK(*deadline == now + kDelay);
      ExpireEarly(whole, wholeKeys, *deadline - 1);
    }
    TakeKeys(whole, wholeKeys);
    TakeKeys(pieces, pieceKeys);
    FUZZ_CHECK(Same(wholeKeys, pieceKeys));
  }

  // The delay over: everything decided, at the deadline or long after.
  if (const auto deadline = whole.Deadline()) {
    whole.Expire(*deadline);
    pieces.Expire(*deadline + 10000);
  }
  FUZZ_CHECK(!whole.Deadline() && !pieces.Deadline());
  TakeKeys(whole, wholeKeys);
  TakeKeys(pieces, pieceKeys);
  FUZZ_CHECK(Same(wholeKeys, pieceKeys));
  return 0;
}
