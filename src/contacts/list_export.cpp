/*
 * Writes list entries as UTF-8 vCards or CSV rows. For a vCard, texts are converted, their
 * separators escaped and the lines folded; a CSV cell is converted, gets the apostrophe guard and
 * after that its quotes. Reading goes the other way: once the quotes are off, FromSpreadsheetCell
 * removes the one apostrophe that ToSpreadsheetCell added.
 */
#include "contacts/list_export.h"

#include "base/cp437.h"

namespace tavlik::contacts {
namespace {

std::string VCardText(std::string_view cp437) {
  std::string out;
  for (const char c : Cp437ToUtf8(cp437)) {
    if (c == '\\' || c == ',' || c == ';') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// Lines longer than 75 octets are folded, never inside a UTF-8 character.
std::string Folded(std::string_view line) {
  std::string out;
  std::size_t width = 75;
  while (line.size() > width) {
    // The cut moves left while the byte after it continues a character. If a two-byte character
    // fills bytes 74 and 75, counted from 0, the cut goes from 75 to 74 and the whole character
    // moves to the next line.
    std::size_t cut = width;
    while (cut > 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    out.append(line.substr(0, cut));
    out += "\r\n ";
    line.remove_prefix(cut);
    width = 74;  // the blank in front counts
  }
  out.append(line);
  return out + "\r\n";
}

// Apostrophes in front are skipped so that guarding can be undone: '=1 becomes ''=1 and reads back
// as '=1, while 'tis is neither guarded nor stripped.
bool NeedsGuard(std::string_view text) {
  while (text.starts_with('\'')) text.remove_prefix(1);
  return !text.empty() &&
         std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

bool IsTelUri(std::string_view number) {
  return !number.empty() &&
         number.find_first_not_of("0123456789-()*#") == std::string::npos;
}

}  // namespace

std::string CsvCell(std::string_view cp437) {
  // The guard has to come before the quoting, as it judges the first character of the text: =a,b
  // becomes '=a,b and then "'=a,b".
  return CsvField(ToSpreadsheetCell(Cp437ToUtf8(cp437)));
}

std::string FormatVCard(const std::vector<PhoneEntry>& entries) {
  std::string out;
  for (const PhoneEntry& entry : entries) {
    out += "BEGIN:VCARD\r\nVERSION:4.0\r\n";
    out += Folded("FN:" + VCardText(entry.name));
    out += Folded(IsTelUri(entry.number) ? "TEL;VALUE=uri:tel:" + entry.number
                                         : "TEL;VALUE=text:" + VCardText(entry.number));
    if (!entry.note.empty()) out += Folded("NOTE:" + VCardText(entry.note));
    out += "X-TAVLIK-CALLS:" + std::to_string(entry.calls) + "\r\nEND:VCARD\r\n";
  }
  return out;
}

std::string CsvField(std::string_view text) {
  const bool quoted = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                      (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quoted) return std::string(text);
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  return out + "\"";
}

std::string ToSpreadsheetCell(std::string_view text) {
  return NeedsGuard(text) ? "'" + std::string(text) : std::string(text);
}

std::string FromSpreadsheetCell(std::string_view cell) {
  if (cell.starts_with('\'') && NeedsGuard(cell.substr(1))) cell.remove_prefix(1);
  return std::string(cell);
}

std::string FormatListCsv(const std::vector<PhoneEntry>& entries) {
  std::string out = "Name,Note,Number,Calls\r\n";
  for (const PhoneEntry& entry : entries) {
    // The count is written without the guard, so a negative one stays a number.
    out += CsvCell(entry.name) + "," + CsvCell(entry.note) + "," + CsvCell(entry.number) +
           "," + std::to_string(entry.calls) + "\r\n";
  }
  return out;
}

}  // namespace tavlik::contacts
