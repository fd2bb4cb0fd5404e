// Where each kind of line end ends a line, whatever pieces the bytes come
// in: a CR LF cut between two reads is still one line end.
#include "base/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tavlik {
namespace {

std::vector<std::string> LinesOf(std::string_view bytes, LineEnds ends,
                                 std::size_t piece) {
  const ByteSource source = [bytes, piece](char* buffer, std::size_t size) mutable {
    const std::size_t n = std::min({size, bytes.size(), piece});
    std::copy_n(bytes.data(), n, buffer);
    bytes.remove_prefix(n);
    return n;
  };
  LineReader reader(source, ends);
  std::vector<std::string> lines;
  while (std::optional<std::string> line = reader.Next()) lines.push_back(*line);
  return lines;
}

TEST(LineReader, EachKindOfLineEndEndsLinesWhereItSays) {
  using Lines = std::vector<std::string>;
  const struct {
    LineEnds ends;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {LineEnds::CrLfLfOrCr, "a\r\nb\nc\rd", Lines{"a", "b", "c", "d"}},
      {LineEnds::CrLfLfOrCr, "a\r\r\nb\n\nc\r", Lines{"a", "", "b", "", "c"}},
      {LineEnds::CrLfOrLf, "a\r\nb\rc\n\r\n", Lines{"a", "b\rc", ""}},
      {LineEnds::CrLfOrLf, "a\r\r\nb\r", Lines{"a\r", "b\r"}},
      // A run of CRs with its LF is one line end; an LF alone still ends
      // one line, so a blank line stays.
      {LineEnds::CrRunLfLfOrCr, "a\r\r\nb\r\r\r\nc\rd", Lines{"a", "b", "c", "d"}},
      {LineEnds::CrRunLfLfOrCr, "a\r\r\n\r\nb\n\nc\r\r", Lines{"a", "", "b", "", "c"}},
  };
  for (const auto& c : cases) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{4096}}) {
      SCOPED_TRACE(::testing::PrintToString(c.bytes) + " in pieces of " +
                   std::to_string(piece));
      EXPECT_EQ(LinesOf(c.bytes, c.ends, piece), c.lines);
    }
  }
}

}  // namespace
}  // namespace tavlik
