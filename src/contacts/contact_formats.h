#pragma once
// The contact formats, one row each: its name, the test that tells a file
// of it by its first bytes, its reader and, where --export writes it, its
// writer. Detection, the import's refusal of a file of no format, the
// command line's export words and --help's words about formats all walk
// the table. Detection tries the rows in table order and the first whose
// test holds reads the file, so a row goes before any row whose test would
// also take its files (see contact_formats.cpp).
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/line_reader.h"
#include "contacts/contact.h"
#include "phonelist/phone_list.h"

namespace tavlik::contacts {

// The start of a file as a format's test sees it: UTF-8 text, a byte order
// mark dropped, from its first character that is no blank or line end.
struct FileHead {
  std::string_view text;       // the first 64 KiB, or the whole of a shorter file
  std::string_view firstLine;  // text up to its first CR or LF
};

// A reader is fed the file's text (UTF-8) a piece at a time and hands each
// contact to sink as it is read; a writer makes the whole export of a list.
using ContactsReader = ReadSummary (*)(const ByteSource& source, const ContactSink& sink);
using ListWriter = std::string (*)(const std::vector<PhoneEntry>& entries);

struct ContactFormat {
  std::string_view name;       // as --help and the messages name it: "vCard"
  std::string_view lookedFor;  // what a file of no format is said not to be
  bool (*recognises)(const FileHead& head);
  ContactsReader read;
  // A format that is only read leaves these out.
  std::string_view exportWord = "";  // the word of --export
  std::string_view writtenAs = "";   // what --help says --export writes
  ListWriter write = nullptr;
};

// The rows, in the order detection tries them.
std::span<const ContactFormat> ContactFormats();
// The rows that write a list, in table order.
std::vector<const ContactFormat*> ExportFormats();
// The row whose export word is word; none when no row has it.
const ContactFormat* ExportFormat(std::string_view word);

// One field of the rows that have it, in table order, as a list for a
// sentence: Listed(&ContactFormat::name, ", ", " or ") is "vCard or CSV",
// Listed(&ContactFormat::exportWord, "|", "|") is "vcf|csv".
std::string Listed(std::string_view ContactFormat::*field, std::string_view between,
                   std::string_view beforeLast);

}  // namespace tavlik::contacts
