// The log reader against the whole-file reading of lines it replaces: the
// same lines, whatever the size of its reads.
#include "calls/log_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/failure.h"

namespace tavlik {
namespace {

// The lines the reader gives for bytes, each put together from its pieces,
// read chunk bytes at a time. Pieces never exceed a chunk.
std::vector<std::string> LinesOf(const std::string& bytes, std::size_t chunk) {
  char path[] = "/tmp/log-reader-XXXXXX";
  const int fd = ::mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::lseek(fd, 0, SEEK_SET);
  ::unlink(path);
  LogReader reader(fd, chunk);
  LogReader::Piece piece;
  std::vector<std::string> lines;
  std::string line;
  while (reader.Next(piece)) {
    EXPECT_LE(piece.text.size(), chunk);
    line += piece.text;
    if (piece.endsLine) {
      lines.push_back(line);
      line.clear();
    }
  }
  EXPECT_TRUE(line.empty()) << "a line without its end: " << line;
  EXPECT_FALSE(reader.Next(piece)) << "the end stays the end";
  ::close(fd);
  return lines;
}

TEST(LogReader, GivesTheLinesWhateverTheSizeOfItsReads) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::string bytes;
    Lines lines;
  };
  const Case cases[] = {
      {"", {}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"lf only\nnext\n", {"lf only", "next"}},
      {"no end", {"no end"}},
      {"a\r\n\r\n\nb", {"a", "", "", "b"}},
      // Only a CR right before the LF (or the file's end) ends a line.
      {"in\rside\r\r\nx\r", {"in\rside\r", "x"}},
      {"\r", {""}},
      {"\n", {""}},
      {"\r\r", {"\r"}},
      {"tail\r\n\r", {"tail", ""}},
      {std::string("n\0l\r\n", 5), {std::string("n\0l", 3)}},
  };
  for (const Case& c : cases) {
    for (std::size_t chunk : {1u, 2u, 3u, 5u, 65536u}) {
      EXPECT_EQ(LinesOf(c.bytes, chunk), c.lines) << "chunk " << chunk;
    }
  }
}

TEST(LogReader, ALongLineComesInPiecesOfAChunk) {
  const std::string line(1000000, 'x');
  const std::vector<std::string> lines = LinesOf(line + "\r\nend\r\n", 4096);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], line);
  EXPECT_EQ(lines[1], "end");
}

TEST(LogReader, AFailedReadThrows) {
  LogReader reader(-1);
  LogReader::Piece piece;
  EXPECT_THROW(reader.Next(piece), Failure);
}

}  // namespace
}  // namespace tavlik
