#include "base/line_reader.h"

#include <algorithm>
#include <cstring>

namespace tavlik {

ByteSource BytesOf(std::string_view bytes) {
  return [bytes](char* buffer, std::size_t size) mutable {
    const std::size_t n = std::min(size, bytes.size());
    std::copy_n(bytes.data(), n, buffer);
    bytes.remove_prefix(n);
    return n;
  };
}

LineReader::LineReader(const ByteSource& source, LineEnds ends, std::size_t expected)
    : source_(source),
      ends_(ends),
      // A byte more than expected: a file grown meanwhile is still read
      // whole in as few reads.
      room_(std::clamp(expected + 1, kBufferSize, kLargestBuffer)),
      buffer_(new char[room_]) {}

std::optional<char> LineReader::Peek() {
  if (!Fill()) return std::nullopt;
  return buffer_[pos_];
}

std::optional<std::string> LineReader::Next(std::size_t keep) {
  std::string line;
  if (!NextInto(line, keep)) return std::nullopt;
  return line;
}

bool LineReader::NextInto(std::string& line, std::size_t keep) {
  line.clear();
  if (!Fill()) return false;
  if (ends_ == LineEnds::CrLfOrLf) {
    NextEndedByLf(line, keep);
    return true;
  }
  for (;;) {
    const char* from = buffer_.get() + pos_;
    const std::size_t available = length_ - pos_;
    std::size_t n = 0;
    while (n < available && from[n] != '\r' && from[n] != '\n') ++n;
    if (line.size() < keep) line.append(from, std::min(n, keep - line.size()));
    pos_ += n;
    if (n < available) break;  // at the line end
    if (!Fill()) return true;  // the last line, without a line end
  }
  const char end = buffer_[pos_++];
  if (end == '\r' && ends_ == LineEnds::CrRunLfLfOrCr) {
    while (Fill() && buffer_[pos_] == '\r') ++pos_;
  }
  if (end == '\r' && Fill() && buffer_[pos_] == '\n') ++pos_;
  return true;
}

// Only LF ends the line; a CR right before it belongs to the line end. One
// byte more than `keep` is held, so that such a CR can be told and dropped.
void LineReader::NextEndedByLf(std::string& line, std::size_t keep) {
  const std::size_t hold = keep == std::string::npos ? keep : keep + 1;
  bool lastWasCr = false;
  std::size_t length = 0;  // bytes of the line before its LF
  for (;;) {
    const char* from = buffer_.get() + pos_;
    const std::size_t available = length_ - pos_;
    const auto* lf = static_cast<const char*>(std::memchr(from, '\n', available));
    const std::size_t n = lf == nullptr ? available : static_cast<std::size_t>(lf - from);
    if (line.size() < hold) line.append(from, std::min(n, hold - line.size()));
    if (n > 0) lastWasCr = from[n - 1] == '\r';
    length += n;
    pos_ += n;
    if (n < available) {
      ++pos_;  // the LF
      if (lastWasCr && line.size() == length) line.pop_back();
      break;
    }
    if (!Fill()) break;  // the last line, without a line end
  }
  if (line.size() > keep) line.resize(keep);
}

bool LineReader::Fill() {
  if (pos_ < length_) return true;
  if (ended_) return false;
  pos_ = 0;
  length_ = source_(buffer_.get(), room_);
  fetched_ += length_;
  ended_ = length_ == 0;
  return !ended_;
}

}  // namespace tavlik
