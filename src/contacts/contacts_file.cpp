/*
 * Picks the reader for a contacts file from the start of its text and runs it over the decoded
 * stream. The streaming calls hand each contact to the caller's sink; the calls that take bytes
 * run such a read and gather the contacts in a ReadResult.
 */
#include "contacts/contacts_file.h"

#include <utility>

#include "contacts/text_source.h"

namespace tavlik::contacts {
namespace {

constexpr std::size_t kHeadBytes = 65536;

// The decoded text, a piece at a time, as the readers are fed it.
ByteSource Decoded(TextSource& text) {
  // Holds text by reference, so the TextSource must outlive the returned source.
  return [&text](char* buffer, std::size_t size) { return text.Read(buffer, size); };
}

}  // namespace

const ContactFormat* DetectContactsFormat(std::string_view head) {
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  const std::size_t first = head.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return nullptr;
  head.remove_prefix(first);
  // With no line end, substr takes the whole head; "\r\n BEGIN:VCARD\r\nFN:A" gives the first line
  // "BEGIN:VCARD".
  const FileHead fileHead{head, head.substr(0, head.find_first_of("\r\n"))};
  for (const ContactFormat& format : ContactFormats()) {
    if (format.recognises(fileHead)) return &format;
  }
  return nullptr;
}

ReadSummary ReadContacts(const ByteSource& source, const ContactSink& sink) {
  TextSource text(source);
  if (const ContactFormat* format = DetectContactsFormat(text.Head(kHeadBytes))) {
    const ByteSource decoded = Decoded(text);
    return format->read(decoded, sink);
  }
  ReadSummary result;
  // The sink has not been called here, and unreadable stays 0.
  result.error = "this is neither " + Listed(&ContactFormat::lookedFor, ", ", " nor ");
  return result;
}

ReadSummary ReadContactsAs(const ContactFormat& format, const ByteSource& source,
                           const ContactSink& sink) {
  TextSource text(source);
  const ByteSource decoded = Decoded(text);
  return format.read(decoded, sink);
}

ReadResult ReadAllContacts(std::string_view bytes, const ContactsRead& read) {
  ReadResult result;
  const ByteSource source = BytesOf(bytes);
  // Contacts handed on before a fatal error stay in result, so error must be checked before they
  // are used.
  ReadSummary summary =
      read(source, [&result](Contact&& c) { result.contacts.push_back(std::move(c)); });
  result.unreadable = summary.unreadable;
  result.error = std::move(summary.error);
  return result;
}

ReadResult ReadContacts(std::string_view bytes) {
  return ReadAllContacts(bytes, [](const ByteSource& source, const ContactSink& sink) {
    return ReadContacts(source, sink);
  });
}

}  // namespace tavlik::contacts
