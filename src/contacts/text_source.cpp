/*
 * Turns a source's raw bytes into UTF-8 text that callers take in portions. Fill reads one piece,
 * settles the byte order on its first call and appends the result to text_, converting UTF-16 on
 * the way; Head and Read both draw on text_, but only Read moves pos_. A UTF-16 unit or surrogate
 * pair cut by a piece's end waits in odd_ or highSurrogate_ for the next piece.
 */
#include "contacts/text_source.h"

#include <algorithm>

#include "base/text_rules.h"

namespace tavlik::contacts {
namespace {

constexpr std::size_t kPieceSize = 65536;
constexpr char32_t kReplacement = 0xFFFD;

bool StartsWith(std::string_view bytes, std::string_view mark) {
  return bytes.substr(0, mark.size()) == mark;
}

}  // namespace

std::string_view TextSource::Head(std::size_t n) {
  while (text_.size() - pos_ < n && Fill()) {
  }
  // A view into text_: the next Read or a longer Head may change the string under it, so use it
  // before then.
  return std::string_view(text_).substr(pos_, n);
}

std::size_t TextSource::Read(char* buffer, std::size_t size) {
  if (pos_ == text_.size()) {
    text_.clear();
    pos_ = 0;
    // A loop, since a piece may add no text: a byte order mark alone, or half a UTF-16 unit.
    while (text_.empty() && Fill()) {
    }
  }
  const std::size_t n = std::min(size, text_.size() - pos_);
  std::copy_n(text_.data() + pos_, n, buffer);
  pos_ += n;
  return n;
}

bool TextSource::Fill() {
  if (ended_) return false;
  std::string piece(kPieceSize, '\0');
  std::size_t got = raw_(piece.data(), piece.size());
  if (order_ == Order::Unknown) {
    // The byte order mark may come in more than one read (a pipe).
    while (got > 0 && got < 3) {
      const std::size_t more = raw_(piece.data() + got, piece.size() - got);
      if (more == 0) break;
      got += more;
    }
    piece.resize(got);
    order_ = Order::Bytes;
    if (StartsWith(piece, "\xEF\xBB\xBF")) {
      piece.erase(0, 3);
    } else if (StartsWith(piece, "\xFF\xFE")) {
      order_ = Order::Little;
      piece.erase(0, 2);
    } else if (StartsWith(piece, "\xFE\xFF")) {
      order_ = Order::Big;
      piece.erase(0, 2);
    }
  } else {
    piece.resize(got);
  }
  if (got == 0) {
    ended_ = true;
    // Input that ends inside a pair gets one U+FFFD, even when both a byte and a high half are
    // left over.
    if (!odd_.empty() || highSurrogate_ != 0) AddCodePoint(kReplacement);
    odd_.clear();
    highSurrogate_ = 0;
    return pos_ < text_.size();
  }
  if (order_ == Order::Bytes) {
    text_ += piece;
  } else {
    DecodeUtf16(piece);
  }
  return true;
}

void TextSource::DecodeUtf16(std::string_view bytes) {
  std::string units = odd_ + std::string(bytes);
  const std::size_t whole = units.size() & ~std::size_t{1};
  odd_ = units.substr(whole);
  for (std::size_t i = 0; i < whole; i += 2) {
    const auto first = static_cast<unsigned char>(units[i]);
    const auto second = static_cast<unsigned char>(units[i + 1]);
    const char32_t unit =
        order_ == Order::Little ? first | (second << 8) : (first << 8) | second;
    if (highSurrogate_ != 0) {
      const char32_t high = highSurrogate_;
      highSurrogate_ = 0;
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        AddCodePoint(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
        continue;
      }
      AddCodePoint(kReplacement);  // a high half with no low half after it
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      highSurrogate_ = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      AddCodePoint(kReplacement);
    } else {
      AddCodePoint(unit);
    }
  }
}

void TextSource::AddCodePoint(char32_t c) { AppendUtf8(text_, c); }

}  // namespace tavlik::contacts
