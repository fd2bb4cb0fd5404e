#pragma once
// The watch on a Hayes modem's answer after a dial: what the modem has sent
// is kept as the answer text (its last kAnswerKept characters), and the
// result words of one table are looked for in it. Pure, so that it is tested
// and fuzzed without a port.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "calls/dial_result.h"

namespace tavlik {

inline constexpr std::size_t kAnswerKept = 100;

// Appends what the modem sent and keeps only the last kAnswerKept characters.
void AppendAnswer(std::string& answer, std::string_view received);

// A word a modem may answer a dial with, and what it means.
struct ResultWord {
  std::string_view word;
  DialResult result;
};

// Every result word, in the order in which they are looked for.
std::span<const ResultWord> ModemResultWords();

// The result of the first word of the table that occurs anywhere in the
// answer (exact, upper case); none while no word occurs.
std::optional<DialResult> FindModemResult(std::string_view answer);

// True once what a modem sent after a command holds the command's final
// result: "OK", "ERROR" or "NO CARRIER" as a line of its own (a modem that
// took the command's first character as the end of a dial answers the
// latter).
bool CommandAnswered(std::string_view received);

}  // namespace tavlik
