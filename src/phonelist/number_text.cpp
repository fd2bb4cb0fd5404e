#include "phonelist/number_text.h"

#include <algorithm>
#include <optional>

#include "base/sip_number.h"
#include "base/text_rules.h"

namespace tavlik {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// What people write between the groups of a number.
bool IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == '.' || c == '/' || c == '-' || c == '(' ||
         c == ')';
}

char KeypadDigit(char letter) {
  static constexpr std::string_view kKeypad = "22233344455566677778889999";
  return kKeypad[static_cast<std::size_t>(CapitalLetter(letter) - 'A')];
}

std::string Small(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

struct Split {
  std::string_view main;
  std::string extension;  // its digits, "" when there is none
};

// The number without its extension. The marker follows a digit, a blank,
// ")" or ";" and is followed by digits alone, with blanks, "." ":" or "="
// between.
// The split when the marker found at `at` of small (text in small letters)
// begins an extension.
std::optional<Split> ExtensionAt(std::string_view text, const std::string& small,
                                 std::size_t at, std::string_view marker) {
  const char before = small[at - 1];
  if (!IsDigit(before) && before != ' ' && before != ')' && marker[0] != ';')
    return std::nullopt;
  std::size_t i = at + marker.size();
  while (i < small.size() &&
         (small[i] == ' ' || small[i] == '.' || small[i] == ':' || small[i] == '='))
    ++i;
  const std::size_t digits = i;
  while (i < small.size() && IsDigit(small[i])) ++i;
  const std::size_t end = i;
  while (i < small.size() && small[i] == ' ') ++i;
  if (end == digits || i != small.size()) return std::nullopt;
  return Split{text.substr(0, at), std::string(text.substr(digits, end - digits))};
}

Split SplitExtension(std::string_view text) {
  static constexpr std::string_view kMarkers[] = {";ext=", "extension", "ext", "x"};
  const std::string small = Small(text);
  for (const std::string_view marker : kMarkers) {
    for (std::size_t at = small.rfind(marker); at != std::string::npos && at > 0;
         at = at > 0 ? small.rfind(marker, at - 1) : std::string::npos) {
      if (std::optional<Split> split = ExtensionAt(text, small, at, marker))
        return *split;
    }
  }
  return {text, ""};
}

// "(0)" dropped from a number that begins with its country code.
std::string WithoutTrunkZero(std::string_view text) {
  std::string out(TrimBlanks(text));
  if (!out.starts_with('+') && !out.starts_with("00")) return out;
  for (std::size_t at = out.find("(0)"); at != std::string::npos; at = out.find("(0)"))
    out.erase(at, 3);
  return out;
}

// A lone p or w between two digits: the pause some phones write.
bool IsPauseLetter(std::string_view text, std::size_t i) {
  const char c = CapitalLetter(text[i]);
  return (c == 'P' || c == 'W') && i > 0 && i + 1 < text.size() && IsDigit(text[i - 1]) &&
         IsDigit(text[i + 1]);
}

// True when every letter of text may be a vanity letter: the rest is
// digits, separators and a leading "+", the number begins with a digit and
// no bracket follows the first letter (a word in brackets is a comment).
bool IsVanity(std::string_view text) {
  const std::size_t first = text.find_first_not_of("+( ");
  if (first == std::string_view::npos || !IsDigit(text[first])) return false;
  const auto letter = std::find_if(text.begin(), text.end(), IsLetter);
  if (std::any_of(letter, text.end(), [](char c) { return c == '(' || c == ')'; }))
    return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return IsDigit(c) || IsLetter(c) || IsSeparator(c) || c == '+';
  });
}

// The main part in the field's characters; none when it holds letters that
// are no vanity number.
std::optional<std::string> FieldCharacters(std::string_view text,
                                           std::string_view plusPrefix) {
  const bool vanity = IsVanity(text);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      // Before the first digit ("+49", "(+49)"): the international prefix.
      if (std::none_of(out.begin(), out.end(), IsDigit)) out += plusPrefix;
    } else if (IsDigit(c) || c == '#' || c == '*' || c == '(' || c == ')' || c == '-' ||
               c == '~') {
      out.push_back(c);
    } else if (c == ',' || c == ';' || (IsLetter(c) && IsPauseLetter(text, i))) {
      out.push_back('~');
    } else if (IsLetter(c)) {
      if (!vanity) return std::nullopt;
      out.push_back(KeypadDigit(c));
    }
  }
  return out;
}

}  // namespace

std::string ListNumber(std::string_view number, std::string_view plusPrefix) {
  const Split split = SplitExtension(number);
  // A number is written with digits: a word, a "+" or a "-" alone is none.
  if (std::none_of(split.main.begin(), split.main.end(), IsDigit)) return "";
  const std::optional<std::string> main =
      FieldCharacters(WithoutTrunkZero(split.main), plusPrefix);
  if (!main) return "";
  if (split.extension.empty()) return *main;
  return *main + "~" + split.extension;
}

std::string NumberDigits(std::string_view number) {
  std::string digits;
  for (const char c : number) {
    if (IsDigit(c) || c == '#' || c == '*') digits.push_back(c);
  }
  return digits;
}

std::string SameNumberKey(std::string_view number) {
  return IsSipNumber(number) ? InSmallLetters(number) : NumberDigits(number);
}

}  // namespace tavlik
