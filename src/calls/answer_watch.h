#pragma once
// The watch on the modem's answer after a dial: what the modem has sent is
// kept as the answer text (its last kAnswerKept characters), and the result
// words are looked for in it. Pure, so that it is tested and fuzzed without
// a port.
#include <cstddef>
#include <string>
#include <string_view>

namespace tavlik {

inline constexpr std::size_t kAnswerKept = 100;

// Appends what the modem sent and keeps only the last kAnswerKept characters.
void AppendAnswer(std::string& answer, std::string_view received);

// The result word that decides the answer: "BUSY", "NO CARRIER",
// "NO DIALTONE" or "CONNECT", tested in this order, the first found anywhere
// (exact, upper case); empty when none occurs.
std::string_view ResultWord(std::string_view answer);

// What row 25 shows for a result word: "Busy!", "No answer.", "No dial
// tone."; empty for "CONNECT" (a connection, no message) and for no word.
std::string_view ResultMessage(std::string_view word);

}  // namespace tavlik
