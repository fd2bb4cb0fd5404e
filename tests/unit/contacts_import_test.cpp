// Address book files to list entries: each vCard and CSV form of the files
// under tests/data/contacts, the mapping rules, the code page fallback and
// the list's limits.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <tuple>

#include "contacts/contacts_file.h"
#include "contacts/entry_mapping.h"
#include "contacts/list_import.h"
#include "base/list_text.h"
#include "phonelist/list_file.h"

namespace tavlik::contacts {
namespace {

std::string DataFile(const std::string& name) {
  std::ifstream in(std::string(CONTACTS_DATA_DIR) + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

using Row = std::tuple<std::string, std::string, std::string>;  // name, note, number

struct FileCase {
  std::string file;
  std::vector<Row> entries;  // names and notes in CP437
  int withoutNumber = 0;
  int unreadable = 0;
};

TEST(ContactsImport, EachFormOfTheFilesGivesItsEntries) {
  const std::vector<FileCase> cases = {
      // 2.1: quoted-printable with a soft line break, CHARSET=UTF-8 and
      // ISO-8859-1, bare TEL types, ORG components, a leading + and dots
      // and slashes in numbers.
      {"v21_phone.vcf",
       {{"J\x81rgen M\x81ller von der Lange-S (cell)", "Acme GmbH, Vertrieb",
         "00491712345678"},
        {"J\x81rgen M\x81ller von der Lange-S (home)", "Acme GmbH, Vertrieb",
         "030123456"},
        {"Fran\x87ois Gar\x87on", "Caf\x82 au lait", "5550101"}}},
      // 3.0: folded FN, escapes, item1.TEL with its X-ABLabel, type=... twice.
      {"v30_apple.vcf",
       {{"Ada Lovelace, Countess of L (mobile)", "Analytical Engines; Ltd,",
         "00442079460001"},
        {"Ada Lovelace, Countess of Love (lab)", "Analytical Engines; Ltd,",
         "02079460002"},
        {"Ada Lovelace, Countess of Lov (home)", "Analytical Engines; Ltd,",
         "02079460003"}},
       1},
      // 4.0: tel: URIs, TYPE="voice,cell", letters CP437 lacks, decomposed é,
      // a vanity number, a card with only an organization.
      {"v40_mail.vcf",
       {{"Wojciech Lukasiewicz", "w@example.pl", "0048-22-555-0100"},
        {"Eros ?? Florist", "Ren\x82\x65?s flowers", "1-800-3569377"},
        {"Only An Organisation", "Only An Organisation", "555-0199"}}},
      {"v30_malformed_cards.vcf",
       {{"Good One", "", "555-0001"}, {"Good Two", "", "555-0004"}},
       0,
       2},
      // Google: Phone N - Type/Value pairs, " ::: " and "* Mobile".
      {"google.csv",
       {{"Grace Hopper (mobile)", "US Navy", "0012025550143"},
        {"Grace Hopper (mobile)", "US Navy", "0012025550144"},
        {"Grace Hopper (work)", "US Navy", "(202)555-0150"},
        {"Alan M. Turing", "", "00441615550123"}}},
      // Outlook: a byte order mark, name parts, quoted fields with doubled
      // quotes and a line break, CR LF and LF rows, an empty row.
      {"outlook.csv",
       {{"Edsger W. Dijkstra", "ewd@example.nl", "0031405550100"},
        {"Barbara Liskov", "MIT", "617-555-0110"}}},
      // Our own export: numbers with macro letters and call counts come back.
      {"own_export.csv",
       {{"  Leading Blanks", "Keeps them", "555-0001"},
        {"Macro, Dialer \"A\"", "note, with comma", "A555~1T"}}},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.file);
    const ReadResult read = ReadContacts(DataFile(c.file));
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(read.unreadable, c.unreadable);
    const MappedEntries mapped = ContactsToEntries(read.contacts, {});
    EXPECT_EQ(mapped.withoutNumber, c.withoutNumber);
    std::vector<Row> rows;
    for (const PhoneEntry& e : mapped.entries)
      rows.emplace_back(e.name, e.note, e.number);
    EXPECT_EQ(rows, c.entries);
  }
  const MappedEntries own =
      ContactsToEntries(ReadContacts(DataFile("own_export.csv")).contacts, {});
  ASSERT_EQ(own.entries.size(), 2u);
  EXPECT_EQ(own.entries[0].calls, 3);
  EXPECT_EQ(own.entries[1].calls, 32767);
}

TEST(ContactsImport, FilesThatCannotBeUsedAreRefusedWhole) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"truncated.vcf", "has no END:VCARD"},
      {"picture.png", "neither a vCard file"},
      {"plain.txt", "neither a vCard file"},
      {"no_header.csv", "names no column of telephone numbers"},
      {"cut_short.csv", "cut short"},
  };
  for (const auto& [file, message] : cases) {
    SCOPED_TRACE(file);
    const ReadResult read = ReadContacts(DataFile(file));
    EXPECT_NE(read.error.find(message), std::string::npos) << read.error;
  }
  EXPECT_NE(ReadContacts("").error, "");
}

TEST(ContactsImport, NumbersKeepWhatTheNumberFieldHolds) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"+44 (20) 7946.0001", "00", "0044(20)79460001"},
      {"+1 555 0100", "011", "01115550100"},
      {"555/12 34", "00", "5551234"},
      {"1-800-FLOWERS", "00", "1-800-3569377"},
      {"1-800-flowers", "00", "1-800-3569377"},
      {"*31#", "00", "*31#"},
      {"555 1234,,9", "00", "5551234~~9"},
      {"12+34", "00", "1234"},  // only a leading + is the international prefix
      {"", "00", ""},
  };
  for (const auto& [number, plus, expected] : cases) {
    EXPECT_EQ(ListNumber(number, plus), expected) << number;
  }
  EXPECT_EQ(ListNumber(std::string(70, '5'), "00").size(), 60u);
}

TEST(ContactsImport, TextGoesIntoTheCodePageWithItsClosestPlainLetter) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Caf\xC3\xA9", "Caf\x82"},  // é is in CP437
      {"\xC5\x81\xC3\xB3\x64\xC5\xBA",
       "L\xA2"
       "dz"},                              // Łódź: ó kept, Ł ź plain
      {"\xC5\x90rs", "Ors"},               // Ő
      {"Rene\xCC\x81", "Ren\x82"},         // e + combining acute composes
      {"Ha\xCC\x8C", "Ha"},                // a mark CP437 has no letter for
      {"\xE6\x97\xA5\xE6\x9C\xAC", "??"},  // no plain letter at all
      {"two\nlines\tand tab", "two lines and tab"},
      {"\xE2\x97\x99", "?"},       // ◙ is code 10, a line end in the file
      {"\xE2\x96\xBA", "\x10"},    // ► stays the tag picture
      {"Gar\xE7on", "Gar\x87on"},  // a Latin-1 byte, not UTF-8
  };
  for (const auto& [utf8, cp437] : cases) EXPECT_EQ(ToListText(utf8), cp437) << utf8;
}

Contact MakeContact(std::string formatted, std::vector<std::string> parts,
                    std::string organization, std::vector<std::string> emails,
                    std::string note, std::vector<ContactPhone> phones) {
  Contact c;
  c.formattedName = std::move(formatted);
  c.nameParts = std::move(parts);
  c.organization = std::move(organization);
  c.emails = std::move(emails);
  c.note = std::move(note);
  c.phones = std::move(phones);
  return c;
}

TEST(ContactsImport, NamesFallBackAndTypesShowOnlyForSeveralNumbers) {
  const Contact named =
      MakeContact("Ada", {"A", "Lovelace"}, "Org", {"a@x"}, "note", {{"1", "cell"}});
  const Contact parts =
      MakeContact("", {"Ada", "Lovelace"}, "", {}, "just a note", {{"1", ""}, {"2", ""}});
  const Contact organization =
      MakeContact("", {}, "Acme", {"e@x", "f@x"}, "", {{"3", "work"}, {"4", "fax"}});
  const Contact nameless = MakeContact("", {}, "", {}, "", {{"+1 5", ""}});
  const Contact sameNumberTwice =
      MakeContact("Twice", {}, "", {}, "", {{"55 5", "home"}, {"555", "cell"}});
  const Contact longName =
      MakeContact(std::string(40, 'x'), {}, "", {}, std::string(70, 'n'),
                  {{"1", "cell"}, {"2", "a type far too long to keep whole"}});
  const MappedEntries mapped = ContactsToEntries(
      {named, parts, organization, nameless, sameNumberTwice, longName}, {});
  std::vector<Row> rows;
  for (const PhoneEntry& e : mapped.entries) rows.emplace_back(e.name, e.note, e.number);
  const std::vector<Row> expected = {
      {"Ada", "Org", "1"},
      {"Ada Lovelace (1)", "just a note", "1"},
      {"Ada Lovelace (2)", "just a note", "2"},
      {"Acme (work)", "Acme", "3"},
      {"Acme (fax)", "Acme", "4"},
      {"0015", "", "0015"},
      {"Twice", "", "555"},
      {std::string(29, 'x') + " (cell)", std::string(60, 'n'), "1"},
      {(std::string(40, 'x') + " (a type").substr(0, 36), std::string(60, 'n'), "2"},
  };
  EXPECT_EQ(rows, expected);
}

std::vector<PhoneEntry> Entries(int count, const std::string& prefix) {
  std::vector<PhoneEntry> entries;
  for (int i = 1; i <= count; ++i)
    entries.push_back(
        MakeEntry(prefix + std::to_string(i), "", std::to_string(1000 + i)));
  return entries;
}

TEST(ContactsImport, ExistingEntriesKeepTheirBytesAndDuplicatesAreSkipped) {
  // LF line ends, a count of 2.5 and a last line without its line end: a
  // save would rewrite all of these; the import leaves them as they are.
  const std::string existing =
      "Kept As It Is                         2.5\n"
      "a note with \"quotes\", commas\n"
      "555-0001";
  MappedEntries mapped;
  mapped.entries = {MakeEntry("Kept As It Is", "other note", "555-0001"),
                    MakeEntry("Kept As It Is", "", "555-0002"),
                    MakeEntry("New", "", "555-0003"), MakeEntry("New", "", "555-0003")};
  const ImportOutcome outcome = ImportIntoList(existing, mapped);
  ASSERT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.added, 2);
  EXPECT_EQ(outcome.duplicates, 2);
  EXPECT_EQ(outcome.leftOut, 0);
  EXPECT_EQ(outcome.bytes,
            existing + "\r\n" + FormatListFile({mapped.entries[1], mapped.entries[2]}));
}

TEST(ContactsImport, TheImportStopsAtThreeHundredEntries) {
  const std::string existing = FormatListFile(Entries(297, "Old "));
  MappedEntries mapped;
  mapped.entries = Entries(6, "New ");
  mapped.entries.insert(mapped.entries.begin(), Entries(1, "Old ")[0]);  // a duplicate
  const ImportOutcome outcome = ImportIntoList(existing, mapped);
  EXPECT_EQ(outcome.added, 3);
  EXPECT_EQ(outcome.duplicates, 1);
  EXPECT_EQ(outcome.leftOut, 3);
  const ListFileContents list = ParseListFile(outcome.bytes);
  ASSERT_EQ(list.entries.size(), 300u);
  EXPECT_EQ(list.entries.back().name, "New 3");
  EXPECT_EQ(outcome.bytes.substr(0, existing.size()), existing);

  const ImportOutcome full = ImportIntoList(outcome.bytes, mapped);
  EXPECT_EQ(full.added, 0);
  EXPECT_EQ(full.bytes, "");  // nothing to write
}

TEST(ContactsImport, ADamagedListIsLeftAlone) {
  const std::string damaged = FormatListFile(Entries(2, "E ")) + "Half an entry\r\n";
  MappedEntries mapped;
  mapped.entries = Entries(1, "New ");
  const ImportOutcome outcome = ImportIntoList(damaged, mapped);
  EXPECT_NE(outcome.error, "");
  EXPECT_EQ(outcome.added, 0);
}

}  // namespace
}  // namespace tavlik::contacts
