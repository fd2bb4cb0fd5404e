#include "contacts/contact_formats.h"

#include <algorithm>
#include <iterator>

#include "base/text_rules.h"
#include "contacts/csv_reader.h"
#include "contacts/list_export.h"
#include "contacts/vcard_reader.h"

namespace tavlik::contacts {
namespace {

bool BeginsWithACard(const FileHead& head) {
  return InCapitals(head.firstLine.substr(0, 11)) == "BEGIN:VCARD";
}

// A first line with a separator in it: the header row. Binary files
// (pictures, archives) are no CSV, whatever their first bytes hold.
bool BeginsWithAHeaderRow(const FileHead& head) {
  if (head.text.substr(0, 4096).find('\0') != std::string_view::npos) return false;
  return head.firstLine.find_first_of(",;\t") != std::string_view::npos;
}

// In the order detection tries them. CSV's test takes nearly any text
// whose first line holds a comma, semicolon or tab (an LDIF file's
// "dn: cn=A,o=B" too), so CSV stays the last row: a format told by its
// own first line goes before it.
constexpr ContactFormat kFormats[] = {
    {.name = "vCard",
     .lookedFor = "a vCard file (BEGIN:VCARD)",
     .recognises = BeginsWithACard,
     .read = ReadVCards,
     .exportWord = "vcf",
     .writtenAs = "vCard 4.0",
     .write = FormatVCard},
    {.name = "CSV",
     .lookedFor = "a CSV file with a header row",
     .recognises = BeginsWithAHeaderRow,
     .read = ReadContactsCsv,
     .exportWord = "csv",
     .writtenAs = "CSV",
     .write = FormatListCsv},
};

// --help says what each word of --export writes. (That a row with a word
// has a writer is a test's: a function's address is no constant to the
// sanitizers' build.)
constexpr bool EachExportWordIsTold() {
  return std::all_of(std::begin(kFormats), std::end(kFormats), [](const auto& f) {
    return f.writtenAs.empty() == f.exportWord.empty();
  });
}
static_assert(EachExportWordIsTold());

}  // namespace

std::span<const ContactFormat> ContactFormats() { return kFormats; }

std::vector<const ContactFormat*> ExportFormats() {
  std::vector<const ContactFormat*> formats;
  for (const ContactFormat& format : kFormats) {
    if (format.write != nullptr) formats.push_back(&format);
  }
  return formats;
}

const ContactFormat* ExportFormat(std::string_view word) {
  const std::vector<const ContactFormat*> formats = ExportFormats();
  const auto found = std::find_if(formats.begin(), formats.end(), [word](const auto* f) {
    return f->exportWord == word;
  });
  return found == formats.end() ? nullptr : *found;
}

std::string Listed(std::string_view ContactFormat::*field, std::string_view between,
                   std::string_view beforeLast) {
  std::vector<std::string_view> items;
  for (const ContactFormat& format : kFormats) {
    if (!(format.*field).empty()) items.push_back(format.*field);
  }
  return ListedText(items, between, beforeLast);
}

}  // namespace tavlik::contacts
