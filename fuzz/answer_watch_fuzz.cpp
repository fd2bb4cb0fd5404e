// The watch on the modem's answer, fed in arbitrary pieces: the kept answer
// is always the last 100 characters of everything received, and the result
// word found in it is the first of the four, in their order, that occurs.
//
// Input: pieces, each a length byte followed by that many bytes.
#include <algorithm>
#include <array>
#include <string>

#include "calls/answer_watch.h"
#include "fuzz_check.h"

namespace {

struct Result {
  std::string_view word;
  std::string_view message;
};
// In the order in which they decide.
constexpr std::array<Result, 4> kResults{{{"BUSY", "Busy!"},
                                          {"NO CARRIER", "No answer."},
                                          {"NO DIALTONE", "No dial tone."},
                                          {"CONNECT", ""}}};

void CheckWord(std::string_view answer) {
  const std::string_view word = tavlik::ResultWord(answer);
  const std::string_view message = tavlik::ResultMessage(word);
  for (const Result& result : kResults) {
    if (answer.find(result.word) != std::string_view::npos) {
      FUZZ_CHECK(word == result.word && message == result.message);
      return;
    }
  }
  FUZZ_CHECK(word.empty() && message.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = tavlik::fuzz::AsText(data, size);
  std::string answer;
  std::string everything;
  while (!input.empty()) {
    const std::size_t length = static_cast<unsigned char>(input[0]);
    const std::string_view piece = input.substr(1, length);
    input.remove_prefix(1 + piece.size());
    tavlik::AppendAnswer(answer, piece);
    everything += piece;
    const std::size_t kept = std::min(everything.size(), tavlik::kAnswerKept);
    FUZZ_CHECK(answer == std::string_view(everything).substr(everything.size() - kept));
    CheckWord(answer);
  }
  return 0;
}
