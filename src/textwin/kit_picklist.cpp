// The scrolling pick list.
#include "textwin/kit.h"

namespace tavlik::textwin {

void Kit::PickListSetup(std::string_view options, std::string_view marks) {
  pickOptions_ = options;
  pickMarks_ = marks.find('M') != std::string_view::npos;
}

PickResult Kit::PickList(const std::vector<std::string>&, const std::vector<std::string>&,
                         std::string_view, int current, int top, int, bool) {
  PickResult result;
  result.endKey = kEndEsc;
  result.current = current;
  result.top = top;
  return result;
}

}  // namespace tavlik::textwin
