// The dial texts on arbitrary numbers and macro tables: macro expansion
// against the letter-by-letter rule, the removal of the ignored sequence,
// the dial command's characters and wait, and the modem command splits.
// Everything must end quickly whatever the macros hold.
//
// Input: lines (LF) of pause length, dial mode, number, ignored sequence,
// then the macros A to J; missing lines are empty.
#include <array>
#include <charconv>
#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "dialing/dial_text.h"
#include "fuzz_check.h"

namespace {

using tavlik::MacroTable;

constexpr std::size_t kLongest = 4096;  // what a dial may grow to

bool IsMacroLetter(char c) { return c >= 'A' && c <= 'J'; }

std::vector<std::string_view> Lines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  while (lines.size() < 14) {
    const std::size_t end = bytes.find('\n');
    lines.push_back(bytes.substr(0, end));
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  lines.resize(14);
  return lines;
}

// The expansion rule taken literally: the lowest letter present, its first
// occurrence replaced, again from A. None when it has not ended within the
// budget (or grew past what could still end short enough).
std::optional<std::string> LiteralExpansion(std::string number,
                                            const MacroTable& macros) {
  for (int step = 0; step < 3000; ++step) {
    std::size_t at = std::string::npos;
    int letter = 0;
    for (; letter < 10; ++letter) {
      at = number.find(static_cast<char>('A' + letter));
      if (at != std::string::npos) break;
    }
    if (at == std::string::npos) return number;
    number.replace(at, 1, macros[static_cast<std::size_t>(letter)]);
    if (number.size() > 2 * kLongest) return std::nullopt;
  }
  return std::nullopt;
}

// True when a letter reachable from the number leads back to itself.
bool ReachesCycle(std::string_view number, const MacroTable& macros) {
  std::array<int, 10> state{};  // 0 not seen, 1 on the path, 2 done
  auto visit = [&](auto& self, int letter) -> bool {
    if (state[letter] == 1) return true;
    if (state[letter] == 2) return false;
    state[letter] = 1;
    for (char c : macros[static_cast<std::size_t>(letter)]) {
      if (IsMacroLetter(c) && self(self, c - 'A')) return true;
    }
    state[letter] = 2;
    return false;
  };
  for (char c : number) {
    if (IsMacroLetter(c) && visit(visit, c - 'A')) return true;
  }
  return false;
}

void CheckExpansion(const std::string& number, const MacroTable& macros) {
  const std::optional<std::string> expanded = tavlik::ExpandMacros(number, macros);
  if (expanded) {
    FUZZ_CHECK(expanded->size() <= kLongest);
    for (char c : *expanded) FUZZ_CHECK(!IsMacroLetter(c));
  }
  if (ReachesCycle(number, macros)) {
    FUZZ_CHECK(!expanded);
    return;
  }
  const std::optional<std::string> literal = LiteralExpansion(number, macros);
  if (!literal) return;  // too long to follow letter by letter here
  if (literal->size() <= kLongest) {
    FUZZ_CHECK(expanded && *expanded == *literal);
  } else {
    FUZZ_CHECK(!expanded);
  }
}

void CheckRemoval(const std::string& number, std::string_view ignore) {
  const std::string kept = tavlik::RemoveIgnored(number, ignore);
  if (ignore.empty()) {
    FUZZ_CHECK(kept == number);
    return;
  }
  FUZZ_CHECK(kept.find(ignore) == std::string::npos);
  FUZZ_CHECK(kept.size() <= number.size());
  FUZZ_CHECK((number.size() - kept.size()) % ignore.size() == 0);
}

void CheckDialCharacters(std::string_view number, std::string_view mode, int pause) {
  const tavlik::DialCharacters dial = tavlik::BuildDialCharacters(number, mode, pause);
  std::string expected;
  long long wait = 3 + (mode == "P" ? 7 : 0);
  for (char c : number) {
    if (c == '~') {
      expected += ',';
      wait += pause;
    } else if (c != '-' && c != ' ' && c != '(' && c != ')') {
      expected += c;
    }
  }
  std::string sent;
  for (const std::string& piece : dial.pieces) {
    FUZZ_CHECK(piece.size() == 1);
    sent += piece;
  }
  FUZZ_CHECK(sent == expected);
  // Pauses + 3 (+ 7 for pulse); the sum can only cross the int range at its
  // last step, where it is held at the limit.
  if (wait >= INT_MIN && wait <= INT_MAX) {
    FUZZ_CHECK(dial.waitSeconds == wait);
  } else {
    FUZZ_CHECK(dial.waitSeconds == (wait > 0 ? INT_MAX : INT_MIN));
  }
}

void CheckCommandSplits(std::string_view hangUp, std::string_view init) {
  const std::vector<std::string> hangUpLines = tavlik::HangUpLines(hangUp);
  FUZZ_CHECK(!hangUpLines.empty());
  FUZZ_CHECK(hangUpLines.back().find('~') == std::string::npos);
  // The parts joined again give the command, "~" turned into "," at most.
  std::string joined;
  for (std::size_t i = 0; i < hangUpLines.size(); ++i) {
    joined += (i == 0 ? "" : "^M") + hangUpLines[i];
  }
  std::string original(hangUp);
  for (char& c : original) c = c == '~' ? ',' : c;
  for (char& c : joined) c = c == '~' ? ',' : c;
  FUZZ_CHECK(joined == original);

  const std::vector<std::string> initLines = tavlik::InitLines(init);
  FUZZ_CHECK(!initLines.empty());
  std::size_t total = 0;
  for (const std::string& line : initLines) {
    FUZZ_CHECK(line.find('~') == std::string::npos);
    total += line.size();
  }
  FUZZ_CHECK(total <= init.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> lines = Lines(tavlik::fuzz::AsText(data, size));
  int pause = 0;
  std::from_chars(lines[0].data(), lines[0].data() + lines[0].size(), pause);
  const std::string_view mode = lines[1];
  const std::string number(lines[2]);
  const std::string_view ignore = lines[3];
  MacroTable macros;
  for (std::size_t i = 0; i < macros.size(); ++i) macros[i] = lines[4 + i];

  CheckExpansion(number, macros);
  CheckRemoval(number, ignore);
  const std::optional<std::string> expanded = tavlik::ExpandMacros(number, macros);
  const std::string dialled = tavlik::RemoveIgnored(expanded.value_or(number), ignore);
  CheckDialCharacters(dialled, mode, pause);
  (void)tavlik::ManualNumberAcceptable(dialled);
  CheckCommandSplits(lines[2], lines[3]);
  return 0;
}
