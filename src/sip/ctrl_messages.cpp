/*
 * Frames and parses the traffic on baresip's control connection. Going out, CommandJson quotes its
 * values through JsonString, and Netstring puts a length before a payload and a comma after it.
 * Coming in, NetstringReader::Feed cuts the byte stream into payloads, and ParseMessage walks one
 * payload with a JsonCursor to fill a flat map. The reader alone keeps state between calls: the
 * unfinished tail and a broken flag that is not cleared again. Text that cannot be parsed comes
 * back as nullopt.
 */
#include "sip/ctrl_messages.h"

#include <cstdio>

#include "base/text_rules.h"

namespace tavlik::sip {
namespace {

// A cursor over a JSON text; every read checks its bounds.
class JsonCursor {
 public:
  explicit JsonCursor(std::string_view text) : text_(text) {}

  void SkipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }
  // Consumes c only on a match, so a failed Take leaves the cursor at the first non-blank
  // character and the caller can try another.
  bool Take(char c) {
    SkipBlanks();
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  bool AtEnd() {
    SkipBlanks();
    return pos_ == text_.size();
  }
  // Yields '\0' at the end of the text; ParseMessage then falls through to Word, which finds
  // nothing and fails the message.
  char Peek() {
    SkipBlanks();
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }

  // A string literal, its escapes decoded (\u as UTF-8).
  std::optional<std::string> String() {
    if (!Take('"')) return std::nullopt;
    std::string out;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) return std::nullopt;
      if (!Escape(text_[pos_++], out)) return std::nullopt;
    }
    return std::nullopt;
  }

  // A number, true, false or null, as written.
  std::optional<std::string> Word() {
    SkipBlanks();
    const std::size_t start = pos_;
    while (pos_ < text_.size() &&
           std::string_view("+-.0123456789eEtruefalsn").find(text_[pos_]) !=
               std::string_view::npos) {
      ++pos_;
    }
    if (pos_ == start) return std::nullopt;
    return std::string(text_.substr(start, pos_ - start));
  }

  // Passes over a nested object or array, strings inside it included.
  bool SkipNested() {
    int depth = 0;
    SkipBlanks();
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '"') {
        if (!String()) return false;
        continue;
      }
      ++pos_;
      if (c == '{' || c == '[') ++depth;
      if ((c == '}' || c == ']') && --depth == 0) return true;
    }
    return false;
  }

 private:
  bool Escape(char c, std::string& out) {
    switch (c) {
      case '"':
      case '\\':
      case '/':
        out += c;
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u':
        return Unicode(out);
      default:
        return false;
    }
  }
  bool Unicode(std::string& out) {
    if (pos_ + 4 > text_.size()) return false;
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = text_[pos_++];
      const int digit = (h >= '0' && h <= '9')   ? h - '0'
                        : (h >= 'a' && h <= 'f') ? h - 'a' + 10
                        : (h >= 'A' && h <= 'F') ? h - 'A' + 10
                                                 : -1;
      if (digit < 0) return false;
      // Each digit shifts the earlier ones up by four bits: 00e9 gives 14, then 14 * 16 + 9 = 233,
      // which is written as é.
      value = value * 16 + static_cast<unsigned>(digit);
    }
    // A lone surrogate half carries no character of its own.
    AppendUtf8(out, value >= 0xD800 && value <= 0xDFFF ? U'\uFFFD'
                                                       : static_cast<char32_t>(value));
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::string Netstring(std::string_view payload) {
  return std::to_string(payload.size()) + ":" + std::string(payload) + ",";
}

std::vector<std::string> NetstringReader::Feed(std::string_view bytes) {
  std::vector<std::string> payloads;
  if (broken_) return payloads;
  // Bytes are joined to the tail of earlier calls, so a netstring may be split anywhere, even
  // inside its length.
  pending_ += bytes;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t colon = pending_.find(':', pos);
    if (colon == std::string::npos) {
      // No length yet: a long run of digits without ":" is no netstring.
      broken_ = pending_.size() - pos > 6;
      break;
    }
    std::size_t length = 0;
    for (std::size_t i = pos; i < colon; ++i) {
      const char c = pending_[i];
      // Six digits at most keep length far from overflowing. Payloads completed earlier in this
      // call are still returned when the stream breaks.
      if (c < '0' || c > '9' || colon - pos > 6) {
        broken_ = true;
        return payloads;
      }
      length = length * 10 + static_cast<std::size_t>(c - '0');
    }
    if (colon == pos || length > kLimit) {
      broken_ = true;
      return payloads;
    }
    // Wants the length, the colon, the payload and the comma. For "5:hello," colon is 1 and length
    // 5, so 8 bytes are needed and the comma sits at index 7.
    if (pending_.size() < colon + 1 + length + 1) break;  // not all here yet
    if (pending_[colon + 1 + length] != ',') {
      broken_ = true;
      return payloads;
    }
    payloads.push_back(pending_.substr(colon + 1, length));
    pos = colon + 1 + length + 1;
  }
  // Erased once after the loop, since pos indexes into pending_ while it runs; what stays is the
  // incomplete netstring.
  pending_.erase(0, pos);
  if (broken_) pending_.clear();
  return payloads;
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string CommandJson(std::string_view command, std::string_view params,
                        std::string_view token) {
  return "{\"command\":" + JsonString(command) + ",\"params\":" + JsonString(params) +
         ",\"token\":" + JsonString(token) + "}";
}

std::optional<Fields> ParseMessage(std::string_view json) {
  JsonCursor cursor(json);
  if (!cursor.Take('{')) return std::nullopt;
  Fields fields;
  if (cursor.Take('}')) return cursor.AtEnd() ? std::optional(fields) : std::nullopt;
  do {
    std::optional<std::string> key = cursor.String();
    if (!key || !cursor.Take(':')) return std::nullopt;
    const char next = cursor.Peek();
    std::optional<std::string> value;
    if (next == '"') {
      value = cursor.String();
    } else if (next == '{' || next == '[') {
      if (!cursor.SkipNested()) return std::nullopt;
      // In a do-while, continue jumps to the condition, so the comma after the nested value is
      // still taken and the next key read.
      continue;
    } else {
      value = cursor.Word();
    }
    if (!value) return std::nullopt;
    // When a key is repeated, the later string or word replaces the earlier one.
    fields.insert_or_assign(std::move(*key), std::move(*value));
  } while (cursor.Take(','));
  if (!cursor.Take('}') || !cursor.AtEnd()) return std::nullopt;
  return fields;
}

}  // namespace tavlik::sip
