/*
 * Splits a descriptor's bytes into line pieces over one reused buffer. Next takes from the unread
 * range and calls Fill only when that range is empty, so a line longer than a chunk comes as
 * several pieces, the last with endsLine set. A held CR and the mark of a started line carry over
 * from chunk to chunk.
 */
#include "calls/log_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/failure.h"

namespace tavlik {

// A read of 0 bytes returns 0, which Fill takes for the end of the file, so the buffer holds at
// least 1.
LogReader::LogReader(int fd, std::size_t chunkSize)
    : fd_(fd), buffer_(chunkSize == 0 ? 1 : chunkSize) {}

bool LogReader::Fill() {
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) FailFromErrno("reading the log");
    begin_ = 0;
    end_ = static_cast<std::size_t>(got);
    return got > 0;
  }
}

bool LogReader::Next(Piece& piece) {
  static constexpr char kCr[] = "\r";
  if (begin_ == end_ && !atEnd_ && !Fill()) atEnd_ = true;
  if (atEnd_) {
    // A last line without its LF; a CR held back ends it.
    if (!lineStarted_ && !heldCr_) return false;
    piece = {{}, true};
    lineStarted_ = heldCr_ = false;
    return true;
  }
  const char* const chunk = buffer_.data() + begin_;
  const std::size_t size = end_ - begin_;
  if (heldCr_) {
    // The CR before this chunk was text unless an LF follows it.
    heldCr_ = false;
    // With 4-byte chunks "abc\r" gives "abc" and holds the CR; if "\nde" follows, the LF search
    // below ends the line with an empty piece.
    if (chunk[0] != '\n') {
      lineStarted_ = true;
      // The chunk that held the CR is overwritten by now, so the piece points at static text;
      // begin_ stays, and the next call reads this chunk.
      piece = {std::string_view(kCr, 1), false};
      return true;
    }
  }
  const void* lf = std::memchr(chunk, '\n', size);
  if (lf != nullptr) {
    const std::size_t length =
        static_cast<std::size_t>(static_cast<const char*>(lf) - chunk);
    begin_ += length + 1;
    std::string_view text(chunk, length);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    piece = {text, true};
    lineStarted_ = false;
    return true;
  }
  begin_ = end_;
  std::string_view text(chunk, size);
  if (text.back() == '\r') {
    text.remove_suffix(1);
    heldCr_ = true;
  }
  if (!text.empty()) lineStarted_ = true;
  piece = {text, false};
  return true;
}

}  // namespace tavlik
