#include "dialing/dial_text.h"

#include <array>
#include <climits>

#include "base/plus_rule.h"
#include "base/text_rules.h"
#include "dialing/settings_file.h"

namespace tavlik {
namespace {

// Longest number a dial may grow to. Ten macros of 70 letters that name one
// another can otherwise reach lengths no modem accepts.
constexpr std::size_t kMaxExpandedLength = 4096;

bool IsMacroLetter(char c) { return c >= 'A' && c <= 'J'; }

// Each macro letter's full expansion. Replacing letters one occurrence at a
// time, lowest letter first, ends in the same text as putting every letter's
// full expansion in its place, so the result is built that way, each letter
// once; a letter met again while it is being expanded is a cycle.
class Expander {
 public:
  explicit Expander(const MacroTable& macros) : macros_(macros) {}

  // Appends the expansion of text; false on a cycle or when too long.
  bool Append(std::string_view text, std::string& out) {
    for (char c : text) {
      if (!IsMacroLetter(c)) {
        out += c;
      } else {
        const std::string* expansion = Letter(c - 'A');
        if (!expansion) return false;
        out += *expansion;
      }
      if (out.size() > kMaxExpandedLength) return false;
    }
    return true;
  }

 private:
  enum class State { NotYet, Expanding, Done };

  const std::string* Letter(int index) {
    const auto i = static_cast<std::size_t>(index);
    if (state_[i] == State::Expanding) return nullptr;
    if (state_[i] == State::NotYet) {
      state_[i] = State::Expanding;
      std::string expansion;
      if (!Append(macros_[i], expansion)) return nullptr;
      done_[i] = std::move(expansion);
      state_[i] = State::Done;
    }
    return &done_[i];
  }

  const MacroTable& macros_;
  std::array<State, kMacroCount> state_{};
  std::array<std::string, kMacroCount> done_;
};

}  // namespace

std::optional<std::string> ExpandMacros(const std::string& number,
                                        const MacroTable& macros) {
  Expander expander(macros);
  std::string expanded;
  if (!expander.Append(number, expanded)) return std::nullopt;
  return expanded;
}

std::string RemoveIgnored(std::string number, std::string_view ignore) {
  if (ignore.empty()) return number;
  for (std::size_t at = number.find(ignore); at != std::string::npos;
       at = number.find(ignore)) {
    number.erase(at, ignore.size());
  }
  return number;
}

bool PassedOver(char c) { return c == '-' || c == ' ' || c == '(' || c == ')'; }

bool SameDialledNumber(std::string_view a, std::string_view b,
                       std::string_view plusPrefix) {
  const auto dialled = [plusPrefix](std::string_view number) {
    std::string out = WithPlusAs(number, plusPrefix);
    std::erase_if(out, PassedOver);
    return out;
  };
  return dialled(a) == dialled(b);
}

DialCharacters BuildDialCharacters(std::string_view number, std::string_view dialMode,
                                   int pauseLength) {
  DialCharacters dial;
  long long wait = 3;
  for (char c : number) {
    if (PassedOver(c)) continue;
    if (c == '~') {
      dial.pieces.emplace_back(",");
      wait += pauseLength;
    } else {
      dial.pieces.emplace_back(1, c);
    }
  }
  if (dialMode == "P") wait += 7;
  dial.waitSeconds =
      wait > INT_MAX ? INT_MAX : (wait < INT_MIN ? INT_MIN : static_cast<int>(wait));
  return dial;
}

std::vector<std::string> HangUpLines(std::string_view hangUpCommand) {
  std::vector<std::string> lines;
  std::string_view text = hangUpCommand;
  // Split at each "^M" that has something after it; a "^M" at the very end
  // is sent as its two characters.
  for (std::size_t at = text.find("^M");
       at != std::string_view::npos && at + 2 < text.size(); at = text.find("^M")) {
    lines.emplace_back(text.substr(0, at));
    text.remove_prefix(at + 2);
  }
  std::string last(text);
  for (char& c : last) {
    if (c == '~') c = ',';
  }
  lines.push_back(std::move(last));
  return lines;
}

std::vector<std::string> InitLines(std::string_view initString) {
  std::string text(initString);
  for (char& c : text) {
    if (c == '~') c = ',';
  }
  std::vector<std::string> lines;
  // A separator counts only from the third character on.
  for (std::size_t at = text.find("^M"); at != std::string::npos && at >= 2;
       at = text.find("^M")) {
    lines.push_back(text.substr(0, at));
    text.erase(0, at + 2);
    text = std::string(TrimLeadingBlanks(text));
  }
  lines.push_back(std::move(text));
  return lines;
}

std::vector<PreparationCommand> PreparationCommands(const Settings& settings) {
  std::vector<PreparationCommand> commands;
  const auto add = [&](std::string_view line, PreparationPart part) {
    commands.push_back({std::string(line) + '\r', 1, part});
  };
  for (const std::string& line : HangUpLines(settings.hangUpCommand))
    add(line, PreparationPart::kHangUp);
  add("AT S8=" + std::string(TrimLeadingBlanks(settings.pauseSeconds)),
      PreparationPart::kSetUp);
  for (const std::string& line : InitLines(settings.initString))
    add(line, PreparationPart::kInit);
  // The modem needs longer to settle after the last command at low speeds.
  if (NumericValue(settings.baudRate) < 2400) commands.back().waitSeconds = 2;
  return commands;
}

bool ManualNumberAcceptable(std::string_view expanded) {
  return expanded.find_first_not_of(" ~0123456789-()") == std::string_view::npos;
}

}  // namespace tavlik
