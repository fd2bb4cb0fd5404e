/*
 * Joins physical lines into content lines and splits each into its parts. Next takes a first line,
 * then looks at the one after it through Upcoming and takes it only if it continues the value;
 * otherwise it stays as the lookahead for the following call. What counts as a continuation
 * depends on the encoding named before the first colon.
 */
#include "contacts/vcard_lines.h"

#include <optional>
#include <utility>

#include "base/text_rules.h"

namespace tavlik::contacts {
namespace {

std::string Capitals(std::string_view text) { return InCapitals(text); }

// The position of the first c outside double quotes, from start.
std::size_t FindOutsideQuotes(std::string_view text, char c, std::size_t start = 0) {
  // The search takes start to lie outside quotes, so callers pass 0 or the place after a separator
  // found here. A quote that is never closed hides the rest of the text.
  bool quoted = false;
  for (std::size_t i = start; i < text.size(); ++i) {
    if (text[i] == '"') quoted = !quoted;
    if (!quoted && text[i] == c) return i;
  }
  return std::string_view::npos;
}

std::string Unquoted(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c != '"') out.push_back(c);
  }
  return out;
}

VCardParameter ReadParameter(std::string_view text) {
  const std::size_t equals = FindOutsideQuotes(text, '=');
  if (equals == std::string_view::npos) return {"", Unquoted(text)};
  return {Capitals(text.substr(0, equals)), Unquoted(text.substr(equals + 1))};
}

// Where the value begins: after the first colon outside a quoted parameter.
std::optional<std::size_t> ValueStart(std::string_view line) {
  const std::size_t colon = FindOutsideQuotes(line, ':');
  if (colon == std::string_view::npos) return std::nullopt;
  return colon;
}

// "item1.TEL;TYPE=cell;PREF:123" gives group ITEM1, name TEL, the parameters TYPE with "cell" and
// an unnamed "PREF", and the value "123". Without a colon only the line number is set and valid
// stays false.
VCardLine SplitLine(std::string_view text, int lineNumber) {
  VCardLine line;
  line.lineNumber = lineNumber;
  const auto colon = ValueStart(text);
  if (!colon) return line;
  // Parameters are looked for in head alone, so semicolons in the value do not count.
  std::string_view head = text.substr(0, *colon);
  line.value = std::string(text.substr(*colon + 1));
  std::size_t semicolon = FindOutsideQuotes(head, ';');
  std::string_view name = head.substr(0, semicolon);
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos) {
    line.group = Capitals(name.substr(0, dot));
    name.remove_prefix(dot + 1);
  }
  line.name = Capitals(name);
  while (semicolon != std::string_view::npos) {
    const std::size_t next = FindOutsideQuotes(head, ';', semicolon + 1);
    const std::string_view parameter =
        head.substr(semicolon + 1, next == std::string_view::npos ? std::string_view::npos
                                                                  : next - semicolon - 1);
    if (!parameter.empty()) line.parameters.push_back(ReadParameter(parameter));
    semicolon = next;
  }
  line.valid = !line.name.empty() && line.name.find_first_of(" \t") == std::string::npos;
  return line;
}

bool IsQuotedPrintable(std::string_view head) {
  // The whole head is searched, as the word may stand alone or after "ENCODING=".
  const std::string capitals = Capitals(head);
  return capitals.find("QUOTED-PRINTABLE") != std::string::npos;
}

bool IsBase64(const VCardLine& line) {
  for (const VCardParameter& p : line.parameters) {
    const std::string value = Capitals(p.value);
    if ((p.name == "ENCODING" || p.name.empty()) && value == "BASE64") return true;
    if (p.name == "ENCODING" && value == "B") return true;
  }
  return false;
}

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t") == std::string_view::npos;
}

// A line of base64 data: what a 2.1 base64 value goes on with, unindented.
bool IsBase64Data(std::string_view text) {
  // A colon is not in the set, so a following property such as "END:VCARD" ends the data.
  for (const char c : text) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '+' && c != '/' && c != '=' && c != ' ' && c != '\t')
      return false;
  }
  return true;
}

bool EndsCard(std::string_view text) {
  return Capitals(TrimBlanksAndTabs(text)) == "END:VCARD";
}

}  // namespace

VCardLineReader::VCardLineReader(const ByteSource& source)
    : lines_(source, LineEnds::CrRunLfLfOrCr) {}

std::optional<VCardLine> VCardLineReader::Next() {
  std::optional<std::string> first;
  do {
    first = Take();
    if (!first) return std::nullopt;
  } while (IsBlank(*first));
  // Read before any continuation is taken, as Take raises the count with each physical line.
  const int lineNumber = taken_;
  std::string text = std::move(*first);
  const auto colon = ValueStart(text);
  const bool quotedPrintable = colon && IsQuotedPrintable(text.substr(0, *colon));
  const bool base64 = colon && IsBase64(SplitLine(text, lineNumber));
  bool softBreak = quotedPrintable && text.ends_with('=');
  while (const std::string* next = Upcoming()) {
    // Tested before the fold, so a blank that begins the next line is kept as part of the value.
    // "one=" and "two" become "onetwo".
    if (softBreak) {
      text.pop_back();             // a soft line break of quoted-printable
      // The end mark is not taken here; the next call returns it as a line of its own.
      if (EndsCard(*next)) break;  // ... at the value's very end
      Append(text, *next);
      softBreak = next->ends_with('=');
    } else if (!next->empty() && ((*next)[0] == ' ' || (*next)[0] == '\t')) {
      // Only the first blank belongs to the fold: "ab" and then two blanks with "cd" give "ab cd".
      Append(text, std::string_view(*next).substr(1));  // a folded line
      softBreak = quotedPrintable && text.ends_with('=');
    } else if (base64 && IsBlank(*next)) {
      Take();  // the blank line that ends a 2.1 base64 value
      break;
    } else if (base64 && IsBase64Data(*next)) {
      Append(text, *next);
    } else {
      break;
    }
    // Only now, as next points into the lookahead that Take empties.
    Take();
  }
  return SplitLine(text, lineNumber);
}

void VCardLineReader::Append(std::string& text, std::string_view more) const {
  // Bytes past the limit are dropped, though their line is still consumed: with 8190 bytes held, a
  // piece of 5 adds 2.
  if (text.size() < kMostLineBytes)
    text.append(more.substr(0, kMostLineBytes - text.size()));
}

std::optional<std::string> VCardLineReader::Take() {
  if (!lookahead_) lookahead_ = lines_.Next(kMostLineBytes);
  std::optional<std::string> line = std::move(lookahead_);
  // A moved-from optional still counts as holding a value, so without the reset the next call
  // would return an emptied line.
  lookahead_.reset();
  if (line) ++taken_;
  return line;
}

const std::string* VCardLineReader::Upcoming() {
  // Peeks without counting the line, and gives the same one until Take is called. The pointer
  // holds only until then.
  if (!lookahead_) lookahead_ = lines_.Next(kMostLineBytes);
  return lookahead_ ? &*lookahead_ : nullptr;
}

}  // namespace tavlik::contacts
