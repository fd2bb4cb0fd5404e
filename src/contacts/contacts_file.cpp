/*
 * Looks at the head of a byte source, picks the vCard or the CSV reader by it, and lets that
 * reader pull the decoded text and hand contacts to the sink. Detection and reading share one
 * TextSource. The overload for bytes in memory takes the same path and gathers the contacts in a
 * vector.
 */
#include "contacts/contacts_file.h"

#include <utility>

#include "base/text_rules.h"
#include "contacts/csv_reader.h"
#include "contacts/text_source.h"
#include "contacts/vcard_reader.h"

namespace tavlik::contacts {
namespace {

constexpr std::size_t kHeadBytes = 65536;

}  // namespace

ContactsFormat DetectContactsFormat(std::string_view head) {
  // Left in place, the byte order mark would count as the first line's start and BEGIN:VCARD would
  // not match.
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  const std::size_t first = head.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return ContactsFormat::Unknown;
  head.remove_prefix(first);
  // Without a line break the whole head is the line.
  std::string_view line = head.substr(0, head.find_first_of("\r\n"));
  // Only 11 characters are compared, so blanks after BEGIN:VCARD do no harm.
  if (InCapitals(line.substr(0, 11)) == "BEGIN:VCARD") return ContactsFormat::VCard;
  // Binary files (pictures, archives) are neither.
  if (head.substr(0, 4096).find('\0') != std::string_view::npos)
    return ContactsFormat::Unknown;
  if (line.find_first_of(",;\t") != std::string_view::npos) return ContactsFormat::Csv;
  return ContactsFormat::Unknown;
}

ReadSummary ReadContacts(const ByteSource& source, const ContactSink& sink) {
  TextSource text(source);
  const ContactsFormat format = DetectContactsFormat(text.Head(kHeadBytes));
  const ByteSource decoded = [&text](char* buffer, std::size_t size) {
    return text.Read(buffer, size);
  };
  switch (format) {
    case ContactsFormat::VCard:
      return ReadVCards(decoded, sink);
    case ContactsFormat::Csv:
      return ReadContactsCsv(decoded, sink);
    case ContactsFormat::Unknown:
      break;
  }
  ReadSummary result;
  // The sink has not been called on this path.
  result.error =
      "this is neither a vCard file (BEGIN:VCARD) nor a CSV file with a header row";
  return result;
}

ReadResult ReadContacts(std::string_view bytes) {
  ReadResult result;
  const ByteSource source = BytesOf(bytes);
  // Contacts pushed before an error turned up stay in the result, so error must be looked at
  // before contacts.
  ReadSummary summary = ReadContacts(
      source, [&result](Contact&& c) { result.contacts.push_back(std::move(c)); });
  result.unreadable = summary.unreadable;
  result.error = std::move(summary.error);
  return result;
}

}  // namespace tavlik::contacts
