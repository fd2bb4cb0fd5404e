// The calls record's reader, fed any lines after its header: it never
// fails, and every call it takes is written back as a line that reads as
// the same call, with no tab or line end inside a field.
//
// Input: the record's lines, split at LF.
#include <optional>
#include <string>
#include <string_view>

#include "calls/call_history.h"
#include "fuzz_check.h"

namespace {

using tavlik::history::Call;
using tavlik::history::CallReader;

bool SameCall(const Call& a, const Call& b) {
  return a.direction == b.direction && a.outcome == b.outcome && a.number == b.number &&
         a.name == b.name && a.start == b.start && a.seconds == b.seconds;
}

void CheckWrittenBack(const Call& call) {
  const std::string line = tavlik::history::CallLine(call);
  FUZZ_CHECK(!line.empty() && line.back() == '\n');
  const std::string_view body(line.data(), line.size() - 1);
  FUZZ_CHECK(body.find('\n') == std::string_view::npos);
  FUZZ_CHECK(body.find('\r') == std::string_view::npos);
  CallReader again;
  const std::string header = tavlik::history::HeaderLine();
  FUZZ_CHECK(!again.Take(std::string_view(header).substr(0, header.size() - 1)));
  const std::optional<Call> back = again.Take(body);
  FUZZ_CHECK(back && SameCall(*back, call));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = tavlik::fuzz::AsText(data, size);
  CallReader reader;
  while (!input.empty()) {
    const std::size_t end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    if (line.size() > CallReader::kMostLineBytes) continue;
    if (const std::optional<Call> call = reader.Take(line)) CheckWrittenBack(*call);
  }
  return 0;
}
