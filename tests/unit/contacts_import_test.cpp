// Address book files to list entries: each vCard and CSV form of the files
// under tests/data/contacts, the mapping rules, the code page fallback and
// the list's limits.
#include <gtest/gtest.h>

#include <fstream>
#include <tuple>

#include "base/list_text.h"
#include "base/text_rules.h"
#include "contacts/contacts_file.h"
#include "contacts/entry_mapping.h"
#include "contacts/import_read.h"
#include "contacts/list_import.h"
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

std::vector<Row> Rows(const MappedEntries& mapped) {
  std::vector<Row> rows;
  for (const PhoneEntry& e : mapped.entries) rows.emplace_back(e.name, e.note, e.number);
  return rows;
}

struct FileCase {
  std::string file;
  std::vector<Row> entries;  // names and notes in CP437
  int withoutNumber = 0;
  int unreadable = 0;
  int unreadableNumbers = 0;
};

TEST(ContactsImport, EachFormOfTheFilesGivesItsEntries) {
  const std::vector<FileCase> cases = {
      // 2.1: quoted-printable with a soft line break, CHARSET=UTF-8 and
      // ISO-8859-1, bare TEL types, ORG components, a leading + and dots
      // and slashes in numbers; a contact with only a fax number gives none.
      {"v21_phone.vcf",
       {{"J. M. von der Lange-Strasse-H (cell)", "Acme GmbH, Vertrieb", "00491712345678"},
        {"J. M. von der Lange-Strasse-H (home)", "Acme GmbH, Vertrieb", "030123456"}}},
      // 3.0: folded FN, escapes, item1.TEL with its X-ABLabel, type=... twice.
      {"v30_apple.vcf",
       {{"Ada L. Countess of Lovelace (mobile)", "Analytical Engines; Ltd,",
         "00442079460001"},
        {"Ada L. Countess of Lovelace (lab)", "Analytical Engines; Ltd,", "02079460002"},
        {"Ada L. Countess of Lovelace (home)", "Analytical Engines; Ltd,",
         "02079460003"}},
       1},
      // 4.0: tel: URIs, TYPE="voice,cell", letters CP437 lacks, decomposed é,
      // a vanity number, a card with only an organization; RFC 6350's own
      // example keeps its extension, and a TEL that is no number is counted
      // though the contact has others. Post-dial digits follow as on a link
      // ("p" a pause); a subaddress, which no entry can dial, is counted.
      {"v40_mail.vcf",
       {{"Wojciech Lukasiewicz", "w@example.pl", "0048-22-555-0100"},
        {"Eros ?? Florist", "Ren\x82\x65's flowers", "1-800-3569377"},
        {"Only An Organisation", "Only An Organisation", "555-0199"},
        {"Jane Doe (home)", "", "001-555-555-5555~5555"},
        {"Jane Doe (work)", "", "001-418-656-9254~102"},
        {"Post Dial", "", "555-0101~~12"}},
       0,
       0,
       2},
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
      // quotes and a line break, CR LF and LF rows, an empty row; the note
      // comes before the e-mail.
      {"outlook.csv",
       {{"Edsger W. Dijkstra", "Goto \"considered\" harmful,  see EWD215",
         "0031405550100"},
        {"Barbara Liskov", "MIT", "617-555-0110"}}},
      // "Unicode" exports: UTF-16 with its byte order mark, both orders; a
      // letter beyond the 16 bits (a surrogate pair) is one character.
      {"utf16le_outlook.csv",
       {{"J\x81rgen M\x81ller", "", "5550101"},
        {"Zo\x89 \x8Fngstr\x94m", "", "5550102"}}},
      {"utf16be.vcf",
       {{"J\x81rgen M\x81ller", "", "5550201"}, {"Ada ? Lovelace", "", "5550202"}}},
      // Lines as phones wrote them: CR CR LF ends with a folded line and a
      // soft line break; a quoted-printable "=" just before END:VCARD; an
      // unindented base64 photo that ends at a blank line; NUL bytes.
      {"crcrlf.vcf",
       {{"Grace Hopper (cell)", "", "5550301"},
        {"Grace Hopper (home)", "", "5550302"},
        {"Alan Turing", "", "5550303"}}},
      {"qp_end.vcf", {{"Fran\x87ois", "", "5550401"}, {"After Him", "", "5550402"}}},
      {"photo_unindented.vcf",
       {{"With Photo", "", "5550501"}, {"No Photo", "", "5550502"}}},
      {"nul_vcard.vcf", {{"Nul Inside", "", "5550601"}}},
      // Our own export: call counts come back; macro letters only when asked
      // (below).
      {"own_export.csv",
       {{"  Leading Blanks", "Keeps them", "555-0001"},
        {"Macro, Dialer \"A\"", "note, with comma", "555~1T"}}},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.file);
    const ReadResult read = ReadContacts(DataFile(c.file));
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(read.unreadable, c.unreadable);
    const MappedEntries mapped = ContactsToEntries(read.contacts, {});
    EXPECT_EQ(mapped.withoutNumber, c.withoutNumber);
    EXPECT_EQ(mapped.unreadableNumbers, c.unreadableNumbers);
    EXPECT_EQ(Rows(mapped), c.entries);
  }
  const std::vector<Contact> ownExport =
      ReadContacts(DataFile("own_export.csv")).contacts;
  const MappedEntries own = ContactsToEntries(ownExport, {});
  ASSERT_EQ(own.entries.size(), 2u);
  EXPECT_EQ(own.entries[0].calls, 3);
  EXPECT_EQ(own.entries[1].calls, 32767);
  EXPECT_EQ(own.macrosLeftOff, 1);
  EXPECT_EQ(own.macrosKept, 0);
  MappingOptions keep;
  keep.keepMacros = true;
  const MappedEntries kept = ContactsToEntries(ownExport, keep);
  ASSERT_EQ(kept.entries.size(), 2u);
  EXPECT_EQ(kept.entries[1].number, "A555~1T");
  EXPECT_EQ(kept.macrosKept, 1);
  EXPECT_EQ(kept.macrosLeftOff, 0);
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

// The first line that is not blank tells the format, the table's rows
// tried in order; what every writer makes is told as its own format.
TEST(ContactsImport, AFileIsToldByItsFirstLineInTheTablesOrder) {
  const struct {
    std::string head;
    std::string format;  // "": none
  } cases[] = {
      {"BEGIN:VCARD\r\nVERSION:3.0\r\n", "vCard"},
      {"\xEF\xBB\xBF\r\n  \n\tbegin:vcard\n", "vCard"},
      // A card's commas and semicolons do not make it CSV.
      {"BEGIN:VCARD;X=a,b\r\n", "vCard"},
      {"BEGIN:VCARD\r\n" + std::string(1, '\0'), "vCard"},
      {"Name;Number\r\nAda;555\r\n", "CSV"},
      {"Name\tNumber\n", "CSV"},
      {"\n\nFirst Name,Mobile Phone\n", "CSV"},
      // A separator later than the first line is none.
      {"Name\r\nAda,555\r\n", ""},
      {"Name,Number\r\n" + std::string(1, '\0'), ""},
      {" \r\n\t\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.head));
    const ContactFormat* format = DetectContactsFormat(c.head);
    EXPECT_EQ(format == nullptr ? "" : std::string(format->name), c.format);
  }
  for (const ContactFormat* writer : ExportFormats()) {
    EXPECT_EQ(DetectContactsFormat(
                  writer->write({MakeEntry("Ada, Countess", "n;o", "555", 1)})),
              writer)
        << writer->name;
  }
}

TEST(ContactsImport, NumbersDialTheContactAndNothingElse) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"+44 (20) 7946.0001", "00", "0044(20)79460001"},
      {"+1 555 0100", "011", "01115550100"},
      {"555/12 34", "00", "5551234"},
      {"*31#", "00", "*31#"},
      {"555 1234,,9", "00", "5551234~~9"},
      {"12+34", "00", "1234"},  // only a leading + is the international prefix
      {"(+49) 30 1234", "00", "(0049)301234"},
      // The trunk 0 in brackets after a country code is not dialled.
      {"+49 (0)30 123456", "00", "004930123456"},
      {"0049 (0)30 123456", "00", "004930123456"},
      {"(0)30 123456", "00", "(0)30123456"},  // no country code: left alone
      // Vanity letters only in a number that is otherwise digits.
      {"1-800-FLOWERS", "00", "1-800-3569377"},
      {"1-800-flowers", "00", "1-800-3569377"},
      {"+1 800 GOT JUNK", "00", "0018004685865"},
      // Extensions are a pause and their digits, never letters as digits.
      {"555-1234 x22", "00", "555-1234~22"},
      {"555-1234x22", "00", "555-1234~22"},
      {"555-1234 ext. 89", "00", "555-1234~89"},
      {"555-1234 Ext 89", "00", "555-1234~89"},
      {"555-1234 extension 7", "00", "555-1234~7"},
      {"555-1234;ext=89", "00", "555-1234~89"},
      {"1-800-FLOWERS x5", "00", "1-800-3569377~5"},
      {"5551234p22", "00", "5551234~22"},  // a phone's pause letter
      // Words and letters that are no number give none.
      {"unknown", "00", ""},
      {"n/a", "00", ""},
      {"N/A", "00", ""},
      {"none", "00", ""},
      {"-", "00", ""},
      {"+", "00", ""},
      {"Mobile 0171 1234567", "00", ""},
      {"555-1234 (office)", "00", ""},
      {"", "00", ""},
  };
  for (const auto& [number, plus, expected] : cases) {
    EXPECT_EQ(ListNumber(number, plus), expected) << number;
  }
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
      {"Gar\xE7on", "Gar\x87on"},  // a Latin-1 byte, not UTF-8
      {"\xC3\xB8ystein \xE2\x80\x93 J\xE2\x80\x99s", "oystein - J's"},  // ø – ’
      {"\xE2\x82\xAC 5", "? 5"},                                        // €
      // Pictures of control codes come as their look-alikes, so no control
      // byte reaches the list file: ◙ (10), ► (16), ← (27), • (7), ⌂ (127),
      // and the bullet as a Windows-1252 byte.
      {"\xE2\x97\x99\xE2\x96\xBA\xE2\x86\x90\xE2\x80\xA2\xE2\x8C\x82", "#><*^"},
      {"a\x95z", "a*z"},
      // Characters with nothing to show are left out: a zero-width space, a
      // byte order mark, a direction mark.
      {"a\xE2\x80\x8B\xEF\xBB\xBF\xE2\x80\x8Fz", "az"},
  };
  for (const auto& [utf8, cp437] : cases) EXPECT_EQ(ToListText(utf8), cp437) << utf8;
}

TEST(ContactsImport, NoCharacterBecomesAControlByte) {
  std::string all;
  for (char32_t ch = 1; ch < 0x30000; ++ch) {
    if (ch < 0xD800 || ch > 0xDFFF) AppendUtf8(all, ch);
  }
  for (int b = 0x80; b < 0x100; ++b) all.push_back(static_cast<char>(b));  // Latin-1
  const std::string text = ToListText(all);
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    ASSERT_TRUE(code >= 32 && code != 127) << "code " << int(code);
  }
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
  const std::vector<Row> expected = {
      {"Ada", "Org", "1"},
      {"Ada Lovelace (1)", "just a note", "1"},
      {"Ada Lovelace (2)", "just a note", "2"},
      {"Acme", "Acme", "3"},  // the fax is left out, so one number and no type
      {"0015", "", "0015"},
      {"Twice", "", "555"},
      {std::string(29, 'x') + " (cell)", std::string(60, 'n'), "1"},
      {(std::string(40, 'x') + " (a type").substr(0, 36), std::string(60, 'n'), "2"},
  };
  EXPECT_EQ(Rows(mapped), expected);
}

TEST(ContactsImport, NumbersThatCannotBeEntriesAreCounted) {
  const std::string longNumber(61, '5');
  const std::vector<Contact> contacts = {
      MakeContact("Long", {}, "", {}, "", {{longNumber, ""}}),
      MakeContact("Long And Short", {}, "", {}, "",
                  {{longNumber, "home"}, {"555", "cell"}}),
      MakeContact("Word", {}, "", {}, "", {{"unknown", ""}}),
      MakeContact("Word And Number", {}, "", {}, "", {{"n/a", "home"}, {"5553", "cell"}}),
      MakeContact("Blank", {}, "", {}, "", {{"  ", ""}}),
      MakeContact("Fax Only", {}, "", {}, "", {{"5550", "work fax"}}),
      MakeContact("Pager", {}, "", {}, "", {{"5551", "pager"}, {"5552", "cell"}}),
  };
  const MappedEntries mapped = ContactsToEntries(contacts, {});
  std::vector<std::string> numbers;
  for (const PhoneEntry& e : mapped.entries) numbers.push_back(e.number);
  EXPECT_EQ(numbers, (std::vector<std::string>{"555", "5553", "5552"}));
  EXPECT_EQ(mapped.tooLong, 2);  // skipped, never cut to a number of no one
  EXPECT_EQ(mapped.faxOrPager, 2);
  // Each TEL that is no number, also beside one that is.
  EXPECT_EQ(mapped.unreadableNumbers, 2);
  EXPECT_EQ(mapped.withoutNumber, 1);  // the blank one; the others say why

  MappingOptions withFax;
  withFax.withFax = true;
  const MappedEntries all = ContactsToEntries(contacts, withFax);
  EXPECT_EQ(all.entries.size(), 5u);
  EXPECT_EQ(all.faxOrPager, 0);
}

// A contact's SIP addresses (IMPP:sip:, X-SIP with or without its scheme,
// a TEL that is one) become entries only for a line that calls them, each
// once, checked as a typed one is; without it the same file gives what it
// gave before they were read.
TEST(ContactsImport, SipAddressesComeInOnlyForALineThatCallsThem) {
  const std::string card =
      "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ada\r\nTEL;TYPE=cell:555 0100\r\n"
      "IMPP;TYPE=work:sip:ada@example.org\r\nIMPP:xmpp:ada@example.org\r\n"
      "IMPP:SIP:Ada@EXAMPLE.org\r\nX-SIP:ada2@example.org\r\n"
      "IMPP:sip:ada smith@example.org\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bob\r\nX-SIP:sip:bob\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Cy\r\nTEL;VALUE=text:sip:cy@example.org\r\n"
      "END:VCARD\r\n";
  const ReadResult read = ReadContacts(card);
  ASSERT_EQ(read.error, "");
  MappingOptions sip;
  sip.sipAddresses = true;
  const MappedEntries mapped = ContactsToEntries(read.contacts, sip);
  const std::vector<Row> expected = {
      {"Ada (cell)", "", "5550100"},
      {"Ada (sip)", "", "sip:ada@example.org"},
      {"Ada (sip)", "", "sip:ada2@example.org"},
      {"Bob", "", "sip:bob"},
      {"Cy", "", "sip:cy@example.org"},
  };
  EXPECT_EQ(Rows(mapped), expected);
  // The blank in ada smith; SIP:Ada@EXAMPLE.org is ada@example.org again.
  EXPECT_EQ(mapped.unreadableNumbers, 1);

  const MappedEntries without = ContactsToEntries(read.contacts, {});
  ASSERT_EQ(without.entries.size(), 1u);
  EXPECT_EQ(without.entries[0].number, "5550100");
  EXPECT_EQ(without.entries[0].name, "Ada");
  EXPECT_EQ(without.withoutNumber, 1);      // Bob
  EXPECT_EQ(without.unreadableNumbers, 1);  // Cy's TEL, as it always was
}

TEST(ContactsImport, ALongNameKeepsItsSurname) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"Malgorzata Katarzyna Kowalczyk", "cell", "Malgorzata K. Kowalczyk (cell)"},
      {"Malgorzata Katarzyna Kowalczyk", "", "Malgorzata Katarzyna Kowalczyk"},  // fits
      {"Anna Maria Luisa Theresia Schmidt", "mobile",
       "Anna M. L. Theresia Schmidt (mobile)"},
      {"Maximilian Alexander Bartholomew Featherstonehaugh", "home",
       "M. A. B. Featherstonehaugh (home)"},
      {"Juergen Mueller von der Lange-Hausen", "cell",
       "J. M. von der Lange-Hausen (cell)"},
      {"Dr. Anna Maria Schmidt-Mueller-Hausen", "work",
       "Dr. A. M. Schmidt-Mueller-Hau (work)"},  // a title is no given name to shorten
      {"Bartholomew Featherstonehaugh-Cholmondeley", "work",
       "B. Featherstonehaugh-Cholmond (work)"},  // cut only when initials are not enough
      {"Abcdefghijklmnopqrstuvwxyzabcdefghijklmn", "",
       "Abcdefghijklmnopqrstuvwxyzabcdefghij"},  // one word: cut
  };
  for (const auto& [name, type, expected] : cases) {
    const std::string shortened = ShortenedName(name, type);
    EXPECT_EQ(shortened, expected) << name;
    EXPECT_LE(shortened.size(), 36u);
  }
}

TEST(ContactsImport, OnePersonOneNumberOnce) {
  // The same person from a phone ("(cell)") and from a webmail address
  // book, and the same contact twice in one file.
  const std::vector<Contact> contacts = {
      MakeContact("J\xC3\xBCrgen M\xC3\xBCller", {}, "", {}, "",
                  {{"+49 171 2345678", "cell"}, {"030 123456", "home"}}),
      MakeContact("J\xC3\xBCrgen M\xC3\xBCller", {}, "", {}, "",
                  {{"0049-171-2345678", ""}}),
      MakeContact("Other Person", {}, "", {}, "", {{"0049 171 2345678", ""}}),
  };
  const MappedEntries mapped = ContactsToEntries(contacts, {});
  ASSERT_EQ(mapped.entries.size(), 3u);
  EXPECT_EQ(mapped.entries[0].name, "J\x81rgen M\x81ller (cell)");
  EXPECT_EQ(mapped.entries[2].name, "Other Person");  // another name: another entry
  EXPECT_EQ(mapped.repeated, 1);

  // Already in the list under the name without its type, written otherwise.
  const std::string list =
      FormatListFile({MakeEntry("J\x81rgen M\x81ller", "", "030/123 456")});
  const ImportOutcome outcome = ImportIntoList(list, mapped);
  EXPECT_EQ(outcome.added, 2);
  EXPECT_EQ(outcome.duplicates, 1);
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

// Read as it goes: twice a list's 300 different entries are kept, a repeat
// of one of them is counted as such, and the rest is counted, not kept.
TEST(ContactsImport, TheReadKeepsOnlyWhatAListCouldTake) {
  std::string cards;
  const auto card = [&cards](int i) {
    cards += "BEGIN:VCARD\r\nFN:P" + std::to_string(i) +
             "\r\nTEL:" + std::to_string(1000 + i) + "\r\nEND:VCARD\r\n";
  };
  for (int i = 1; i <= 700; ++i) card(i);
  for (int i = 1; i <= 5; ++i) card(i);
  cards += "BEGIN:VCARD\r\nFN:No Number\r\nEND:VCARD\r\n";
  const ByteSource source = BytesOf(cards);
  const ImportRead read = ReadImport(source, {});
  ASSERT_EQ(read.error, "");
  ASSERT_EQ(read.mapped.entries.size(), 600u);
  EXPECT_EQ(read.mapped.entries.back().name, "P600");
  EXPECT_EQ(read.pastCapacity, 100);
  EXPECT_EQ(read.mapped.repeated, 5);
  EXPECT_EQ(read.mapped.withoutNumber, 1);

  // One card with more numbers than any list takes: the same.
  std::string many = "BEGIN:VCARD\r\nFN:Many\r\n";
  for (int i = 1; i <= 650; ++i) many += "TEL:" + std::to_string(1000 + i) + "\r\n";
  many += "END:VCARD\r\n";
  const ByteSource manySource = BytesOf(many);
  const ImportRead one = ReadImport(manySource, {});
  EXPECT_EQ(one.mapped.entries.size(), 600u);
  EXPECT_EQ(one.pastCapacity, 50);

  // A file the reader refuses keeps nothing.
  const std::string cut = cards + "BEGIN:VCARD\r\nFN:Cut\r\n";
  const ByteSource cutSource = BytesOf(cut);
  const ImportRead refused = ReadImport(cutSource, {});
  EXPECT_NE(refused.error.find("has no END:VCARD"), std::string::npos);
  EXPECT_TRUE(refused.mapped.entries.empty());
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
