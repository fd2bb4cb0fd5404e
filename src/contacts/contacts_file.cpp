#include "contacts/contacts_file.h"

#include "base/text_rules.h"
#include "contacts/csv_reader.h"
#include "contacts/vcard_reader.h"

namespace tavlik::contacts {

ContactsFormat DetectContactsFormat(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  const std::size_t first = bytes.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return ContactsFormat::Unknown;
  bytes.remove_prefix(first);
  // Binary files (pictures, archives, UTF-16 text) are neither.
  if (bytes.substr(0, 4096).find('\0') != std::string_view::npos)
    return ContactsFormat::Unknown;
  std::string_view line = bytes.substr(0, bytes.find_first_of("\r\n"));
  const std::string head = InCapitals(line.substr(0, 11));
  if (head == "BEGIN:VCARD") return ContactsFormat::VCard;
  if (line.find_first_of(",;\t") != std::string_view::npos) return ContactsFormat::Csv;
  return ContactsFormat::Unknown;
}

ReadResult ReadContacts(std::string_view bytes) {
  switch (DetectContactsFormat(bytes)) {
    case ContactsFormat::VCard:
      return ParseVCards(bytes);
    case ContactsFormat::Csv:
      return ParseContactsCsv(bytes);
    case ContactsFormat::Unknown:
      break;
  }
  ReadResult result;
  result.error =
      "this is neither a vCard file (BEGIN:VCARD) nor a CSV file with a header row";
  return result;
}

}  // namespace tavlik::contacts
