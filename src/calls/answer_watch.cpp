#include "calls/answer_watch.h"

#include <array>

namespace tavlik {
namespace {

// One row a word. "NO ANSWER" ends an unanswered dial after the modem's S7
// time; "DELAYED" and "BLACKLISTED" are a modem refusing that number for
// now, as busy as a busy line.
constexpr std::array kResultWords{
    ResultWord{"BUSY", {DialOutcome::Redial, "Busy!"}},
    ResultWord{"NO CARRIER", {DialOutcome::Redial, "No answer."}},
    ResultWord{"NO DIALTONE", {DialOutcome::Redial, "No dial tone."}},
    ResultWord{"NO ANSWER", {DialOutcome::Redial, "No answer."}},
    ResultWord{"DELAYED", {DialOutcome::Redial, "Busy!"}},
    ResultWord{"BLACKLISTED", {DialOutcome::Redial, "Busy!"}},
    ResultWord{"CONNECT", {DialOutcome::Abandon, ""}},
};

}  // namespace

void AppendAnswer(std::string& answer, std::string_view received) {
  if (received.size() >= kAnswerKept) {
    answer.assign(received.substr(received.size() - kAnswerKept));
    return;
  }
  answer += received;
  if (answer.size() > kAnswerKept) answer.erase(0, answer.size() - kAnswerKept);
}

std::span<const ResultWord> ModemResultWords() { return kResultWords; }

bool CommandAnswered(std::string_view received) {
  std::size_t start = 0;
  while (start < received.size()) {
    std::size_t end = received.find_first_of("\r\n", start);
    // A line is whole only once its end has come.
    if (end == std::string_view::npos) return false;
    const std::string_view line = received.substr(start, end - start);
    if (line == "OK" || line == "ERROR" || line == "NO CARRIER") return true;
    start = end + 1;
  }
  return false;
}

std::optional<DialResult> FindModemResult(std::string_view answer) {
  for (const ResultWord& row : kResultWords) {
    if (answer.find(row.word) != std::string_view::npos) return row.result;
  }
  return std::nullopt;
}

}  // namespace tavlik
