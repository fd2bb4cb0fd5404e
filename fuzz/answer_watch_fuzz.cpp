// The watch on the modem's answer, fed in arbitrary pieces: the kept answer
// is always the last 100 characters of everything received, and the result
// found in it is that of the first word of the result table that occurs.
//
// Input: pieces, each a length byte followed by that many bytes.
#include <algorithm>
#include <string>

#include "calls/answer_watch.h"
#include "fuzz_check.h"

namespace {

void CheckResult(std::string_view answer) {
  const auto result = tavlik::FindModemResult(answer);
  for (const tavlik::ResultWord& row : tavlik::ModemResultWords()) {
    if (answer.find(row.word) != std::string_view::npos) {
      FUZZ_CHECK(result && *result == row.result);
      // A failed try always tells the user why.
      FUZZ_CHECK(result->outcome != tavlik::DialOutcome::Redial ||
                 !result->message.empty());
      return;
    }
  }
  FUZZ_CHECK(!result);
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
    CheckResult(answer);
  }
  return 0;
}
