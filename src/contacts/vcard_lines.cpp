#include "contacts/vcard_lines.h"

#include <optional>
#include <utility>

#include "base/line_reader.h"
#include "base/text_rules.h"

namespace tavlik::contacts {
namespace {

std::string Capitals(std::string_view text) { return InCapitals(text); }

// Physical lines; a line ends at CR LF, LF or CR.
std::vector<std::string> PhysicalLines(std::string_view bytes) {
  const ByteSource source = BytesOf(bytes);
  LineReader reader(source);
  std::vector<std::string> lines;
  while (std::optional<std::string> line = reader.Next())
    lines.push_back(std::move(*line));
  return lines;
}

// The position of the first c outside double quotes, from start.
std::size_t FindOutsideQuotes(std::string_view text, char c, std::size_t start = 0) {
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

VCardLine SplitLine(std::string_view text, int lineNumber) {
  VCardLine line;
  line.lineNumber = lineNumber;
  const auto colon = ValueStart(text);
  if (!colon) return line;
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
  const std::string capitals = Capitals(head);
  return capitals.find("QUOTED-PRINTABLE") != std::string::npos;
}

}  // namespace

std::vector<VCardLine> VCardContentLines(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);  // a byte order mark
  const std::vector<std::string> physical = PhysicalLines(bytes);
  std::vector<VCardLine> lines;
  std::size_t i = 0;
  while (i < physical.size()) {
    const int lineNumber = static_cast<int>(i) + 1;
    std::string text(physical[i++]);
    if (text.find_first_not_of(" \t") == std::string::npos) continue;
    const auto colon = ValueStart(text);
    const bool quotedPrintable = colon && IsQuotedPrintable(text.substr(0, *colon));
    while (i < physical.size()) {
      const std::string_view next = physical[i];
      if (quotedPrintable && text.ends_with('=')) {
        text.pop_back();  // a soft line break of quoted-printable
        text.append(next);
      } else if (!next.empty() && (next[0] == ' ' || next[0] == '\t')) {
        text.append(next.substr(1));  // a folded line
      } else {
        break;
      }
      ++i;
    }
    lines.push_back(SplitLine(text, lineNumber));
  }
  return lines;
}

}  // namespace tavlik::contacts
