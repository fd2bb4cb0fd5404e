#pragma once
// Terminal input bytes to keys, without curses: fed whatever one read gave,
// with the time it arrived, so that it is tested and fuzzed without a
// terminal or a clock. A lone ESC is told from the start of a sequence by a
// short escape delay; ESC followed at once by another key is an Alt-key and
// gives no key at all.
#include <array>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "textwin/keys.h"

namespace tavlik::terminal {

// The toolkit's types, which the terminal shows and reads.
using textwin::Key;
using textwin::KeyCode;

class KeyDecoder {
 public:
  static constexpr long long kEscapeDelayMs = 25;
  // Two clicks of the left button this close together are a double click.
  static constexpr long long kDoubleClickMs = 166;

  // utf8: the terminal sends UTF-8; otherwise each byte from 128 up is the
  // character narrow[byte] (0: none) of the locale's one-byte set.
  explicit KeyDecoder(bool utf8 = true);
  void SetNarrowCharacters(const std::array<char32_t, 256>& narrow);
  // A key sequence of this terminal (from its description) beside the
  // common ones every decoder knows.
  void AddSequence(std::string_view bytes, KeyCode code);

  // Bytes read at nowMs (any monotonic milliseconds).
  void Feed(std::string_view bytes, long long nowMs);
  // While the last bytes could still be the start of a longer sequence: the
  // time from which they count as complete (Expire then decides them).
  std::optional<long long> Deadline() const;
  void Expire(long long nowMs);
  // The next decoded key, oldest first (a double click at its 1-based
  // screen position).
  std::optional<Key> Next();
  bool HasKey() const { return !keys_.empty(); }
  // Forgets keys and bytes not yet taken.
  void Clear();

 private:
  struct Step {
    std::size_t length = 0;  // 0: incomplete, more bytes may follow
    std::optional<Key> key;  // none: nothing to report (an Alt-key, a mouse move)
  };
  void Decode(bool final);
  Step DecodeAt(std::string_view rest, bool final);
  // An escape sequence's length, or the step its bytes settle before their end.
  struct Measure {
    std::size_t length = 0;  // 0: not known yet
    std::optional<Step> decided;
  };
  static Measure MeasureCsi(std::string_view rest, bool final);
  static Measure MeasureSs3(std::string_view rest, bool final);
  Step DecodeEscape(std::string_view rest, bool final);
  std::optional<Key> DecodeSequence(std::string_view sequence);
  Step DecodeCharacter(std::string_view rest, bool final) const;
  std::optional<Key> MouseEvent(int button, bool press, int row, int col);

  bool utf8_;
  std::array<char32_t, 256> narrow_{};
  std::map<std::string, KeyCode, std::less<>> sequences_;
  std::string pending_;
  long long lastByteMs_ = 0;
  std::deque<Key> keys_;
  // The left button's clicks, for double clicks.
  bool leftDown_ = false;
  long long leftDownMs_ = 0;
  std::optional<long long> lastClickMs_;
  int lastX10Button_ = 3;
};

}  // namespace tavlik::terminal
