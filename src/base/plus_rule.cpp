/*
 * Swaps only a "+" standing before the first dialling character: "(+49) 30" with prefix "00"
 * becomes "(0049) 30".
 */
#include "base/plus_rule.h"

namespace tavlik {

std::size_t InternationalPlus(std::string_view number) {
  const std::size_t plus = number.find('+');
  const std::size_t key = number.find_first_of("0123456789*#");
  // npos is the largest value, so a missing "+" fails here, while a "+" with no digit after it
  // passes.
  return plus < key ? plus : std::string_view::npos;
}

std::string WithPlusAs(std::string_view number, std::string_view prefix) {
  std::string out(number);
  if (const std::size_t plus = InternationalPlus(number); plus != std::string::npos)
    out.replace(plus, 1, prefix);
  return out;
}

}  // namespace tavlik
