#include "phonelist/number_text.h"

#include "base/text_rules.h"
#include "phonelist/phone_list.h"

namespace tavlik {
namespace {

char KeypadDigit(char letter) {
  static constexpr std::string_view kKeypad = "22233344455566677778889999";
  const char capital = CapitalLetter(letter);
  return kKeypad[static_cast<std::size_t>(capital - 'A')];
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::string ListNumber(std::string_view number, std::string_view plusPrefix) {
  std::string out;
  for (const char c : number) {
    if (c == '+') {
      if (out.empty()) out = plusPrefix;
    } else if ((c >= '0' && c <= '9') || c == '#' || c == '*' || c == '(' || c == ')' ||
               c == '-' || c == '~') {
      out.push_back(c);
    } else if (c == ',' || c == ';') {
      out.push_back('~');
    } else if (IsLetter(c)) {
      out.push_back(KeypadDigit(c));
    }
  }
  if (out.size() > static_cast<std::size_t>(kNumberWidth)) out.resize(kNumberWidth);
  return out;
}

}  // namespace tavlik
