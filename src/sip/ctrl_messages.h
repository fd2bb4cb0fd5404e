#pragma once
// The messages of baresip's control connection (its ctrl_tcp module):
// netstrings ("LEN:BYTES,") carrying JSON objects both ways. We send
// commands ({"command":"dial","params":"...","token":"7"}) and read replies
// and events, flat objects of strings, numbers and booleans; only their
// top-level string and boolean fields are kept.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlik::sip {

// A netstring around payload.
std::string Netstring(std::string_view payload);

// Splits what the connection gives into netstrings, across reads. A length
// that is no number or beyond kLimit, or a netstring not closed by ",",
// breaks the stream for good: the connection is to be given up.
class NetstringReader {
 public:
  static constexpr std::size_t kLimit = std::size_t{64} * 1024;
  // The payloads complete so far; nothing more once broken.
  std::vector<std::string> Feed(std::string_view bytes);
  bool broken() const { return broken_; }

 private:
  std::string pending_;
  bool broken_ = false;
};

// A JSON string literal of text (quotes and escapes included).
std::string JsonString(std::string_view text);
// {"command":COMMAND,"params":PARAMS,"token":TOKEN}
std::string CommandJson(std::string_view command, std::string_view params,
                        std::string_view token);

// A message read: its top-level fields, strings as their text and booleans
// and numbers as written ("true", "486"); nested objects and arrays are
// passed over. nullopt for a text that is no JSON object.
using Fields = std::map<std::string, std::string, std::less<>>;
std::optional<Fields> ParseMessage(std::string_view json);

}  // namespace tavlik::sip
