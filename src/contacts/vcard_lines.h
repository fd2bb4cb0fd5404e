#pragma once
// The content lines of a vCard file: physical lines unfolded (a line that
// begins with a blank or tab continues the one before; a quoted-printable
// value that ends in "=" goes on in the next line, unless that line ends
// the card; a 2.1 base64 value goes on in the lines of base64 after it, up
// to a blank line), then split into group, name, parameters and value.
// A physical line ends at LF, at CR LF (CR CR LF too, as some phones write
// it) or at CR alone.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/line_reader.h"

namespace tavlik::contacts {

struct VCardParameter {
  std::string name;   // in capitals; "" for a bare 2.1 parameter (TEL;CELL)
  std::string value;  // double quotes removed
};

struct VCardLine {
  int lineNumber = 0;  // of its first physical line, from 1
  bool valid = false;  // false: no "name:" in front of a value
  std::string group;   // "item1" of item1.TEL; "" when none
  std::string name;    // in capitals
  std::vector<VCardParameter> parameters;
  std::string value;  // raw: escapes and encodings still in place
};

// Content lines read a piece at a time: of a line, only its first
// kMostLineBytes are kept (no field of a list comes near), so memory stays
// the same whatever the file's size or the length of its lines.
class VCardLineReader {
 public:
  static constexpr std::size_t kMostLineBytes = 8192;

  explicit VCardLineReader(const ByteSource& source);
  std::optional<VCardLine> Next();

 private:
  std::optional<std::string> Take();  // the lookahead line, then the next
  const std::string* Upcoming();      // the line Take gives next
  void Append(std::string& text, std::string_view more) const;

  LineReader lines_;
  std::optional<std::string> lookahead_;
  int taken_ = 0;  // physical lines taken so far
};

}  // namespace tavlik::contacts
