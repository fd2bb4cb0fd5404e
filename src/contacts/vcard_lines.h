#pragma once
// The content lines of a vCard file: physical lines unfolded (a line that
// begins with a blank or tab continues the one before; a quoted-printable
// value that ends in "=" goes on in the next line), then split into group,
// name, parameters and value.
#include <string>
#include <string_view>
#include <vector>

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

std::vector<VCardLine> VCardContentLines(std::string_view bytes);

}  // namespace tavlik::contacts
