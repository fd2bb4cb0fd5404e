#pragma once
// Reads a log forward in pieces of a bounded size, so that a log of any
// length is paged without being held: memory is one buffer, whatever the
// file or its longest line.
#include <cstddef>
#include <string_view>
#include <vector>

namespace tavlik {

class LogReader {
 public:
  // fd stays the caller's; reads go chunkSize bytes at a time.
  explicit LogReader(int fd, std::size_t chunkSize = std::size_t{64} * 1024);

  struct Piece {
    std::string_view text;  // valid until the next call
    bool endsLine = false;  // the line ends after text
  };
  // The next piece of the current line. A line ends at LF (a CR right
  // before it is dropped) or at the end of the file when bytes are left
  // after the last LF. False at the end of the file. Throws Failure when a
  // read fails.
  bool Next(Piece& piece);

 private:
  bool Fill();  // false at the end of the file

  int fd_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;  // unread part of buffer_
  std::size_t end_ = 0;
  bool heldCr_ = false;       // a CR that ended a chunk, not yet known to end a line
  bool lineStarted_ = false;  // bytes of the current line were given out
  bool atEnd_ = false;
};

}  // namespace tavlik
