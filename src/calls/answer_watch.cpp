#include "calls/answer_watch.h"

#include <array>

namespace tavlik {
namespace {

struct ResultText {
  std::string_view word;
  std::string_view message;
};
// In the order in which they are tested.
constexpr std::array<ResultText, 4> kResults{{
    {"BUSY", "Busy!"},
    {"NO CARRIER", "No answer."},
    {"NO DIALTONE", "No dial tone."},
    {"CONNECT", ""},
}};

}  // namespace

void AppendAnswer(std::string& answer, std::string_view received) {
  if (received.size() >= kAnswerKept) {
    answer.assign(received.substr(received.size() - kAnswerKept));
    return;
  }
  answer += received;
  if (answer.size() > kAnswerKept) answer.erase(0, answer.size() - kAnswerKept);
}

std::string_view ResultWord(std::string_view answer) {
  for (const ResultText& result : kResults) {
    if (answer.find(result.word) != std::string_view::npos) return result.word;
  }
  return {};
}

std::string_view ResultMessage(std::string_view word) {
  for (const ResultText& result : kResults) {
    if (result.word == word) return result.message;
  }
  return {};
}

}  // namespace tavlik
