#include "terminal/key_decoder.h"

#include <vector>

#include "base/list_text.h"

namespace tavlik::terminal {

namespace {

constexpr char kEsc = '\x1b';

// Key sequences in both cursor-key modes and of the common terminal
// families, so that a key is understood whatever mode the terminal is in.
struct KnownSequence {
  const char* bytes;
  KeyCode code;
};
// clang-format off
constexpr KnownSequence kKnown[] = {
    {"\x1b[A", KeyCode::Up},       {"\x1b[B", KeyCode::Down},     {"\x1b[C", KeyCode::Right},
    {"\x1b[D", KeyCode::Left},     {"\x1bOA", KeyCode::Up},       {"\x1bOB", KeyCode::Down},
    {"\x1bOC", KeyCode::Right},    {"\x1bOD", KeyCode::Left},     {"\x1b[H", KeyCode::Home},
    {"\x1b[F", KeyCode::End},      {"\x1bOH", KeyCode::Home},     {"\x1bOF", KeyCode::End},
    {"\x1b[1~", KeyCode::Home},    {"\x1b[4~", KeyCode::End},     {"\x1b[7~", KeyCode::Home},
    {"\x1b[8~", KeyCode::End},     {"\x1b[2~", KeyCode::Insert},  {"\x1b[3~", KeyCode::Delete},
    {"\x1b[5~", KeyCode::PageUp},  {"\x1b[6~", KeyCode::PageDown}, {"\x1b[Z", KeyCode::BackTab},
    {"\x1bOP", KeyCode::F1},       {"\x1bOQ", KeyCode::F2},       {"\x1bOR", KeyCode::F3},
    {"\x1bOS", KeyCode::F4},       {"\x1b[11~", KeyCode::F1},     {"\x1b[12~", KeyCode::F2},
    {"\x1b[13~", KeyCode::F3},     {"\x1b[14~", KeyCode::F4},     {"\x1b[15~", KeyCode::F5},
    {"\x1b[17~", KeyCode::F6},     {"\x1b[18~", KeyCode::F7},     {"\x1b[19~", KeyCode::F8},
    {"\x1b[20~", KeyCode::F9},     {"\x1b[21~", KeyCode::F10},    {"\x1b[[A", KeyCode::F1},
    {"\x1b[[B", KeyCode::F2},      {"\x1b[[C", KeyCode::F3},      {"\x1b[[D", KeyCode::F4},
    {"\x1b[[E", KeyCode::F5},      {"\x1bOM", KeyCode::Enter},
};
// clang-format on

// The numeric keypad in application mode: ESC O j ... ESC O y, ESC O X.
std::optional<char> KeypadCharacter(char final) {
  constexpr std::string_view kFrom = "jklmnopqrstuvwxyX";
  constexpr std::string_view kTo = "*+,-./0123456789=";
  const auto at = kFrom.find(final);
  if (at == std::string_view::npos) return std::nullopt;
  return kTo[at];
}

Key CharacterKey(char32_t ch) {
  switch (ch) {
    case 13:
    case 10:
      return Key{KeyCode::Enter};
    case 9:
      return Key{KeyCode::Tab};
    case 8:
    case 127:
      return Key{KeyCode::Backspace};
    default:
      break;
  }
  // Typed text maps as imported text does: a close letter or "?" where the
  // code page lacks the character; one that shows nothing is refused.
  if (const auto code = ListCharacter(ch)) return Key{KeyCode::Char, *code};
  return Key{KeyCode::Refused};
}

// The numbers of a CSI sequence's parameters ("<0;10;14" gives 0, 10, 14).
std::vector<int> Parameters(std::string_view text) {
  std::vector<int> numbers;
  int value = 0;
  bool any = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      if (value < 100000) value = value * 10 + (c - '0');
      any = true;
    } else if (c == ';') {
      numbers.push_back(value);
      value = 0;
      any = false;
    }
  }
  if (any || !numbers.empty()) numbers.push_back(value);
  return numbers;
}

}  // namespace

KeyDecoder::KeyDecoder(bool utf8) : utf8_(utf8) {
  for (const KnownSequence& s : kKnown) sequences_.emplace(s.bytes, s.code);
}

void KeyDecoder::SetNarrowCharacters(const std::array<char32_t, 256>& narrow) {
  narrow_ = narrow;
}

void KeyDecoder::AddSequence(std::string_view bytes, KeyCode code) {
  if (bytes.size() >= 2 && bytes[0] == kEsc) sequences_.emplace(std::string(bytes), code);
}

void KeyDecoder::Feed(std::string_view bytes, long long nowMs) {
  if (bytes.empty()) return;
  pending_.append(bytes);
  lastByteMs_ = nowMs;
  Decode(false);
}

std::optional<long long> KeyDecoder::Deadline() const {
  if (pending_.empty()) return std::nullopt;
  return lastByteMs_ + kEscapeDelayMs;
}

void KeyDecoder::Expire(long long nowMs) {
  if (!pending_.empty() && nowMs >= lastByteMs_ + kEscapeDelayMs) Decode(true);
}

std::optional<Key> KeyDecoder::Next() {
  if (keys_.empty()) return std::nullopt;
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::Clear() {
  pending_.clear();
  keys_.clear();
  leftDown_ = false;
  lastClickMs_.reset();
}

void KeyDecoder::Decode(bool final) {
  std::size_t at = 0;
  while (at < pending_.size()) {
    const Step step = DecodeAt(std::string_view(pending_).substr(at), final);
    if (step.length == 0) break;
    if (step.key) keys_.push_back(*step.key);
    at += step.length;
  }
  pending_.erase(0, at);
}

KeyDecoder::Step KeyDecoder::DecodeAt(std::string_view rest, bool final) {
  if (rest[0] != kEsc) return DecodeCharacter(rest, final);
  if (rest.size() == 1) return final ? Step{1, Key{KeyCode::Esc}} : Step{};
  // ESC and a key that itself begins with ESC (Alt+Up as ESC ESC [ A, or
  // Alt+ESC): one Alt-key too.
  if (rest[1] == kEsc) {
    const Step inner = DecodeAt(rest.substr(1), final);
    if (inner.length == 0) return Step{};
    return Step{inner.length + 1, std::nullopt};
  }
  return DecodeEscape(rest, final);
}

// How long the CSI (ESC [) sequence at the front of rest is: its parameters
// up to a final byte, the linux console's ESC [ [ and a letter, the X10 mouse
// report ESC [ M and three bytes.
KeyDecoder::Measure KeyDecoder::MeasureCsi(std::string_view rest, bool final) {
  if (rest.size() >= 3 && rest[2] == '[') return Measure{4, std::nullopt};
  if (rest.size() >= 3 && rest[2] == 'M') return Measure{6, std::nullopt};
  std::size_t i = 2;
  while (i < rest.size() && static_cast<unsigned char>(rest[i]) >= 0x20 &&
         static_cast<unsigned char>(rest[i]) <= 0x3f)
    ++i;
  if (i < rest.size()) {
    const auto c = static_cast<unsigned char>(rest[i]);
    // A byte that cannot end a sequence cuts it short: what came before
    // is one refused key.
    if (c < 0x40 || c > 0x7e) return Measure{0, Step{i, Key{KeyCode::Refused}}};
    return Measure{i + 1, std::nullopt};
  }
  if (final)
    return Measure{0, Step{rest.size(), std::nullopt}};  // Alt+[ and what followed
  return Measure{};
}

// How long the SS3 (ESC O) sequence at the front of rest is: digits and one byte.
KeyDecoder::Measure KeyDecoder::MeasureSs3(std::string_view rest, bool final) {
  std::size_t i = 2;
  while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') ++i;
  if (i < rest.size()) return Measure{i + 1, std::nullopt};
  if (final) return Measure{0, Step{rest.size(), std::nullopt}};  // Alt+O
  return Measure{};
}

KeyDecoder::Step KeyDecoder::DecodeEscape(std::string_view rest, bool final) {
  const char kind = rest[1];
  if (kind != '[' && kind != 'O') {
    // An Alt-key: ESC and the key that came with it, reported as nothing.
    const Step inner = DecodeCharacter(rest.substr(1), final);
    if (inner.length == 0) return Step{};
    return Step{inner.length + 1, std::nullopt};
  }
  const Measure measure = kind == '[' ? MeasureCsi(rest, final) : MeasureSs3(rest, final);
  if (measure.decided) return *measure.decided;
  const std::size_t length = measure.length;
  if (length == 0 || rest.size() < length) {
    if (!final) return Step{};
    return Step{rest.size(), std::nullopt};  // a sequence cut short
  }
  return Step{length, DecodeSequence(rest.substr(0, length))};
}

std::optional<Key> KeyDecoder::DecodeSequence(std::string_view sequence) {
  if (const auto it = sequences_.find(sequence); it != sequences_.end())
    return Key{it->second};
  const char kind = sequence[1];
  if (kind == '[' && sequence[2] == 'M') {
    const int button = static_cast<unsigned char>(sequence[3]) - 32;
    const int col = static_cast<unsigned char>(sequence[4]) - 32;
    const int row = static_cast<unsigned char>(sequence[5]) - 32;
    if ((button & 3) == 3) return MouseEvent(lastX10Button_, false, row, col);
    lastX10Button_ = button;
    return MouseEvent(button, true, row, col);
  }
  if (kind == '[' && sequence[2] == '<') {
    const std::vector<int> p = Parameters(sequence.substr(3, sequence.size() - 4));
    if (p.size() != 3) return std::nullopt;
    return MouseEvent(p[0], sequence.back() == 'M', p[2], p[1]);
  }
  if (kind == 'O' && sequence.size() == 3) {
    if (const auto ch = KeypadCharacter(sequence[2])) return CharacterKey(*ch);
  }
  return Key{KeyCode::Refused};
}

KeyDecoder::Step KeyDecoder::DecodeCharacter(std::string_view rest, bool final) const {
  const auto lead = static_cast<unsigned char>(rest[0]);
  if (lead < 0x80) return Step{1, CharacterKey(lead)};
  if (!utf8_)
    return Step{1,
                narrow_[lead] != 0 ? CharacterKey(narrow_[lead]) : Key{KeyCode::Refused}};
  std::size_t length = 0;
  char32_t ch = 0;
  char32_t least = 0;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2, ch = lead & 0x1f, least = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3, ch = lead & 0x0f, least = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4, ch = lead & 0x07, least = 0x10000;
  } else {
    return Step{1, Key{KeyCode::Refused}};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= rest.size()) return final ? Step{i, Key{KeyCode::Refused}} : Step{};
    const auto c = static_cast<unsigned char>(rest[i]);
    if ((c & 0xc0) != 0x80) return Step{i, Key{KeyCode::Refused}};
    ch = (ch << 6) | (c & 0x3f);
  }
  if (ch < least || ch > 0x10ffff || (ch >= 0xd800 && ch <= 0xdfff))
    return Step{length, Key{KeyCode::Refused}};
  return Step{length, CharacterKey(ch)};
}

// A press or release of a mouse button at a screen position (1-based).
// Only a double click of the left button is a key; motion, the wheel and
// the other buttons are dropped. A position below 1 is none on the screen
// (xterm's X10 report sends a 0 byte past the last column it can encode):
// such a report is dropped too.
std::optional<Key> KeyDecoder::MouseEvent(int button, bool press, int row, int col) {
  const bool left = (button & ~(4 | 8 | 16)) == 0;  // modifiers allowed
  if (!left || row < 1 || col < 1) {                // no double click across it either
    leftDown_ = false;
    lastClickMs_.reset();
    return std::nullopt;
  }
  if (press) {
    leftDown_ = true;
    leftDownMs_ = lastByteMs_;
    return std::nullopt;
  }
  if (!leftDown_ || lastByteMs_ - leftDownMs_ > kDoubleClickMs) {
    leftDown_ = false;
    lastClickMs_.reset();
    return std::nullopt;
  }
  leftDown_ = false;
  if (lastClickMs_ && leftDownMs_ - *lastClickMs_ <= kDoubleClickMs) {
    lastClickMs_.reset();
    Key key{KeyCode::DoubleClick};
    key.row = row;
    key.col = col;
    return key;
  }
  lastClickMs_ = lastByteMs_;
  return std::nullopt;
}

}  // namespace tavlik::terminal
