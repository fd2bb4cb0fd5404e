#pragma once
// An address book's bytes as UTF-8 text, a piece at a time: a UTF-8 byte
// order mark is dropped, and UTF-16 that begins with its byte order mark
// (either order) is converted. Other bytes pass as they are.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/line_reader.h"

namespace tavlik::contacts {

class TextSource {
 public:
  // raw must outlive this.
  explicit TextSource(const ByteSource& raw) : raw_(raw) {}

  // Up to n bytes of the text from its start, read ahead; Read gives them
  // again. Only before the first Read.
  std::string_view Head(std::size_t n);
  // Up to size bytes of text into buffer; 0 at the end.
  std::size_t Read(char* buffer, std::size_t size);

 private:
  enum class Order { Unknown, Bytes, Little, Big };

  bool Fill();  // more text in text_; false at the end
  void DecodeUtf16(std::string_view bytes);
  void AddCodePoint(char32_t c);

  const ByteSource& raw_;
  Order order_ = Order::Unknown;
  std::string text_;  // decoded, from pos_ on not yet given out
  std::size_t pos_ = 0;
  std::string odd_;  // a UTF-16 byte waiting for its pair
  char32_t highSurrogate_ = 0;
  bool ended_ = false;
};

}  // namespace tavlik::contacts
