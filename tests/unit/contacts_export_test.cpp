// A list written out as vCard and CSV reads back through the import as the
// same entries; the call log comes out as CSV with its digits restored.
#include <gtest/gtest.h>

#include "calls/call_log.h"
#include "contacts/contacts_file.h"
#include "contacts/entry_mapping.h"
#include "contacts/list_export.h"
#include "contacts/list_import.h"
#include "contacts/log_export.h"
#include "phonelist/list_file.h"

namespace tavlik::contacts {
namespace {

// Entries that test the writers: separators and quotes of both formats,
// leading blanks, CP437 letters and pictures, macro letters and pauses in
// numbers, a name and note at their full widths, a negative count.
std::vector<PhoneEntry> AwkwardList() {
  return {
      MakeEntry("Ada Lovelace", "Analytical, Engines; \"Ltd\"", "0044-20-7946", 12),
      MakeEntry("  Leading", "back\\slash", "A555~1T", 0),
      MakeEntry("Caf\x82 \x10 M\x81ller", "", "*31#(0)555", 32767),
      MakeEntry(std::string(36, 'W'), std::string(60, '\xE9'), std::string(60, '9'), -3),
  };
}

// The import of an export, its macro letters kept as --keep-macros asks.
std::string ListOfImport(const std::string& exported) {
  const ReadResult read = ReadContacts(exported);
  EXPECT_EQ(read.error, "");
  EXPECT_EQ(read.unreadable, 0);
  MappingOptions options;
  options.keepMacros = true;
  const ImportOutcome outcome =
      ImportIntoList("", ContactsToEntries(read.contacts, options));
  return outcome.bytes;
}

TEST(ContactsExport, BothFormsReadBackAsTheSameEntries) {
  std::vector<PhoneEntry> list = AwkwardList();
  const std::string exportedVCard = FormatVCard(list);
  const std::string exportedCsv = FormatListCsv(list);
  // A picture of a control code (the ► of code 16) comes back as its
  // look-alike: no control byte reaches a list from outside.
  list[2] = MakeEntry("Caf\x82 > M\x81ller", "", "*31#(0)555", 32767);
  EXPECT_EQ(ListOfImport(exportedVCard), FormatListFile(list));
  EXPECT_EQ(ListOfImport(exportedCsv), FormatListFile(list));
}

TEST(ContactsExport, TheVCardIsVersionFourWithTelUrisWhereTheNumberIsOne) {
  const std::string card = FormatVCard({AwkwardList()[0], AwkwardList()[1]});
  EXPECT_EQ(card,
            "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ada Lovelace\r\n"
            "TEL;VALUE=uri:tel:0044-20-7946\r\n"
            "NOTE:Analytical\\, Engines\\; \"Ltd\"\r\nX-TAVLIK-CALLS:12\r\nEND:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:  Leading\r\nTEL;VALUE=text:A555~1T\r\n"
            "NOTE:back\\\\slash\r\nX-TAVLIK-CALLS:0\r\nEND:VCARD\r\n");
  // 60 two-byte letters make a NOTE line that is folded, never inside a letter.
  const std::string folded = FormatVCard({AwkwardList()[3]});
  const std::size_t note = folded.find("NOTE:");
  const std::size_t fold = folded.find("\r\n ", note);
  ASSERT_NE(fold, std::string::npos);
  EXPECT_LE(fold - note, 75u);
  EXPECT_EQ((fold - note - 5) % 2, 0u);
}

TEST(ContactsExport, TheCsvHasItsHeaderAndQuotesOnlyWhereNeeded) {
  EXPECT_EQ(FormatListCsv({AwkwardList()[0], AwkwardList()[1]}),
            "Name,Note,Number,Calls\r\n"
            "Ada Lovelace,\"Analytical, Engines; \"\"Ltd\"\"\",0044-20-7946,12\r\n"
            "\"  Leading\",back\\slash,A555~1T,0\r\n");
}

TEST(ContactsExport, TheLogComesOutWithDatesTimesAndSecondsAsDigits) {
  CallNotes noNotes;
  CallNotes notes;
  notes[0] = "Asked about the 10 o'clock train";
  notes[2] = "Call back, \"soon\"";
  const std::string log =
      LogHeader() +
      LogRecord("Office 2000", "01-05-2001", "09:05:07", "OO:1O:O5", notes) +
      LogRecord("Night Desk", "12-31-2000", "23:59:50", "OO:OO:3O", noNotes) +
      LogRecord("Midnight", "01-01-2001", "00:00:05", "O1:OO:OO", noNotes) +
      LogRecord("Noon", "07-04-1993", "12:30:00", "1OO:OO:O1", noNotes) +
      LogRecord("October", "10-03-2024", "13:02:03", "OO:OO:1O", noNotes);
  EXPECT_EQ(FormatLogCsv(log),
            "Name,Date,Start,Length,Notes\r\n"
            "Office 2000,2001-01-05,09:05:07,605,"
            "\"Asked about the 10 o'clock train\n\nCall back, \"\"soon\"\"\"\r\n"
            "Night Desk,2000-12-31,23:59:50,30,\r\n"
            "Midnight,2001-01-01,00:00:05,3600,\r\n"
            "Noon,1993-07-04,12:30:00,360001,\r\n"
            "October,2024-10-03,13:02:03,10,\r\n");
  // A name that begins with blanks is still a record; a line whose columns
  // are no date, time and length is a note of the record before it.
  CallNotes odd;
  odd[0] = "Room 101, 2nd floor";
  EXPECT_EQ(
      FormatLogCsv(LogRecord("  Indented", "01-05-2001", "09:05:07", "OO:OO:O5", odd) +
                   LogRecord("   Three", "01-05-2001", "10:00:00", "OO:OO:O1", noNotes) +
                   " Not a record line\r\n"),
      "Name,Date,Start,Length,Notes\r\n"
      "\"  Indented\",2001-01-05,09:05:07,5,\"Room 101, 2nd floor\"\r\n"
      "\"   Three\",2001-01-05,10:00:00,1,Not a record line\r\n");
  // LF line ends and a log without its header read the same.
  std::string lf = LogRecord("Noon", "07-04-1993", "12:30:00", "OO:OO:O1", noNotes);
  lf.erase(lf.find('\r'), 1);
  EXPECT_EQ(FormatLogCsv(lf),
            "Name,Date,Start,Length,Notes\r\nNoon,1993-07-04,12:30:00,1,\r\n");
}

// With a calls record, each log record gets the columns of the call that
// began when it did and was logged; a failed try in between is passed over,
// a record with no such call gets empty columns, and a damaged line of the
// record is passed over.
TEST(ContactsExport, TheCallsRecordAddsItsColumnsToTheLogsRecords) {
  CallNotes noNotes;
  CallNotes missed;
  missed[0] = "Missed call";
  const std::string log =
      LogHeader() +
      LogRecord("Far Phone", "01-03-2027", "14:05:07", "OO:O1:O5", noNotes) +
      LogRecord("Jane Roe", "01-03-2027", "14:09:00", "OO:OO:OO", missed) +
      LogRecord("Typed", "01-03-2027", "15:00:00", "OO:OO:O2", noNotes);
  const std::string record =
      "direction\tnumber\tname\tstart\tseconds\toutcome\n"
      "out\t5551234\tFar Phone\t2027-01-03T14:00:00+01:00\t0\tbusy\n"
      "out\t5551234\tFar Phone\t2027-01-03T14:05:07+01:00\t65\ttalked\n"
      "in\t+15557777\tJane Roe\t2027-01-03T14:09:00+01:00\tbroken\tmissed\n"
      "in\t+15557777\tJane Roe\t2027-01-03T14:09:00+01:00\t0\tmissed\n";
  EXPECT_EQ(FormatLogCsv(log, record),
            "Name,Date,Start,Length,Notes,Direction,Number,Started,Outcome\r\n"
            "Far Phone,2027-01-03,14:05:07,65,,dialled,5551234,"
            "2027-01-03T14:05:07+01:00,talked\r\n"
            "Jane Roe,2027-01-03,14:09:00,0,Missed call,missed,'+15557777,"
            "2027-01-03T14:09:00+01:00,missed\r\n"
            "Typed,2027-01-03,15:00:00,2,,,,,\r\n");
}

TEST(ContactsExport, CellsASpreadsheetWouldRunGetAnApostropheThatComesOffAgain) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"=1+1", "'=1+1"}, {"+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0"},
      {"-2+3", "'-2+3"}, {"@SUM(1+1)", "'@SUM(1+1)"},
      {"\tx", "'\tx"},   {"\rx", "'\rx"},
      {"'=x", "''=x"},  // else it would come back as "=x"
      {"''@", "'''@"},   {"'t Hooft", "'t Hooft"},
      {"a=b", "a=b"},    {"", ""},
  };
  for (const auto& [text, cell] : cases) {
    EXPECT_EQ(ToSpreadsheetCell(text), cell) << text;
    EXPECT_EQ(FromSpreadsheetCell(cell), text) << cell;
  }
}

}  // namespace
}  // namespace tavlik::contacts
