#include "base/line_reader.h"

#include <algorithm>

namespace tavlik {

ByteSource BytesOf(std::string_view bytes) {
  return [bytes](char* buffer, std::size_t size) mutable {
    const std::size_t n = std::min(size, bytes.size());
    std::copy_n(bytes.data(), n, buffer);
    bytes.remove_prefix(n);
    return n;
  };
}

LineReader::LineReader(const ByteSource& source)
    : source_(source), buffer_(new char[kBufferSize]) {}

std::optional<char> LineReader::Peek() {
  if (!Fill()) return std::nullopt;
  return buffer_[pos_];
}

std::optional<std::string> LineReader::Next(std::size_t keep) {
  if (!Fill()) return std::nullopt;
  std::string line;
  for (;;) {
    const char* from = buffer_.get() + pos_;
    const std::size_t available = length_ - pos_;
    std::size_t n = 0;
    while (n < available && from[n] != '\r' && from[n] != '\n') ++n;
    if (line.size() < keep) line.append(from, std::min(n, keep - line.size()));
    pos_ += n;
    if (n < available) break;  // at the line end
    if (!Fill()) return line;  // the last line, without a line end
  }
  const char end = buffer_[pos_++];
  if (end == '\r' && Fill() && buffer_[pos_] == '\n') ++pos_;
  return line;
}

bool LineReader::Fill() {
  if (pos_ < length_) return true;
  if (ended_) return false;
  pos_ = 0;
  length_ = source_(buffer_.get(), kBufferSize);
  fetched_ += length_;
  ended_ = length_ == 0;
  return !ended_;
}

}  // namespace tavlik
