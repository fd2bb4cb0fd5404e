/*
 * Turns the bytes of a CSV address book into contacts. The first piece tells the delimiter, then
 * goes through a CsvRowReader with the rest of the file. The first row builds a RowReader, which
 * gives each column a role from its header; later rows that are not blank become contacts by
 * column position and go straight to the sink. Errors are settled only after the reading, so the
 * sink may already hold contacts when the result carries one, and the caller must then drop them.
 */
#include "contacts/csv_reader.h"

#include <charconv>
#include <map>
#include <optional>
#include <utility>

#include "base/text_rules.h"
#include "contacts/csv_rows.h"
#include "contacts/list_export.h"

namespace tavlik::contacts {
namespace {

std::string Small(std::string_view text) { return InSmallLetters(text); }

std::string Trimmed(std::string_view text) {
  return std::string(TrimBlanksAndTabs(text));
}

// Runs of separators give no empty words: "phone 1 - value" becomes "phone", "1", "value". The
// clear after the move matters, since a moved-from string has no promised content.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text) {
    if (c == ' ' || c == '-' || c == '_' || c == '.') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

bool IsDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// None marks a column that is passed over. NumberType gives nothing to the contact itself, only
// the type of the number column with the same pair.
enum class Role {
  None,
  Name,
  NamePart,
  Organization,
  Email,
  Note,
  Number,
  NumberType,
  Calls
};

// An empty pair on a number column means that its type comes from the header, not from another
// column.
struct Column {
  Column() = default;
  Column(Role r, int o = 0, std::string t = "", std::string p = "")
      : role(r), order(o), type(std::move(t)), pair(std::move(p)) {}
  Role role = Role::None;
  int order = 0;     // name parts: 0 first, 1 middle, 2 last
  std::string type;  // numbers: the type the header gives
  std::string pair;  // "phone 1": a number and its type column share it
};

bool IsNumberWord(std::string_view word) {
  return word == "phone" || word == "telephone" || word == "tel" || word == "fax" ||
         word == "pager" || word == "mobile" || word == "cell" || word == "number";
}

// "Mobile Phone" -> "mobile", "Business Phone 2" -> "business", "Home Fax"
// -> "home fax", "Number" -> "".
std::string TypeFromHeader(const std::vector<std::string>& words) {
  // Words such as "fax" and "pager" stay in the type, because the entry mapping finds fax and
  // pager numbers by them.
  std::string type;
  for (const std::string& word : words) {
    if (word == "phone" || word == "telephone" || word == "tel" || word == "number" ||
        IsDigits(word))
      continue;
    type += (type.empty() ? "" : " ") + word;
  }
  return type;
}

// The columns known by their whole header.
std::optional<Column> NamedColumn(std::string_view text) {
  // Headers are compared whole and in small letters, so "Company Main Phone" does not match
  // "company" and goes on to the test for number words.
  static const struct {
    std::string_view header;
    Role role;
    int order;
  } kNamed[] = {
      {"name", Role::Name, 0},
      {"display name", Role::Name, 0},
      {"full name", Role::Name, 0},
      {"first name", Role::NamePart, 0},
      {"given name", Role::NamePart, 0},
      {"middle name", Role::NamePart, 1},
      {"additional name", Role::NamePart, 1},
      {"last name", Role::NamePart, 2},
      {"family name", Role::NamePart, 2},
      {"surname", Role::NamePart, 2},
      {"organization", Role::Organization, 0},
      {"organisation", Role::Organization, 0},
      {"company", Role::Organization, 0},
      {"organization name", Role::Organization, 0},
      {"organization 1 - name", Role::Organization, 0},
      {"company name", Role::Organization, 0},
      {"notes", Role::Note, 0},
      {"note", Role::Note, 0},
      {"calls", Role::Calls, 0},
  };
  for (const auto& named : kNamed) {
    if (text == named.header) return Column{named.role, named.order};
  }
  return std::nullopt;
}

// The order of the tests decides. Numbered phone columns come first, as "Phone 1 - Type" holds the
// word "phone" and would otherwise pass for a column of numbers. Mail is tested before the number
// words, so that "Mobile E-mail" is an address and not a number.
Column ColumnOf(std::string_view header) {
  const std::string text = Small(Trimmed(header));
  const std::vector<std::string> words = Words(text);
  if (words.empty()) return {};
  // "Phone 1 - Value" and its "Phone 1 - Type" / "- Label".
  if (words.size() == 3 && words[0] == "phone" && IsDigits(words[1])) {
    const std::string pair = words[0] + " " + words[1];
    if (words[2] == "value") return {Role::Number, 0, "", pair};
    if (words[2] == "type" || words[2] == "label") return {Role::NumberType, 0, "", pair};
    return {};
  }
  if (const std::optional<Column> named = NamedColumn(text)) return *named;
  const bool mail = text.find("mail") != std::string::npos;
  if (mail && words.back() != "type" && words.back() != "label" &&
      text.find("display") == std::string::npos)
    return {Role::Email};
  // A mail column that holds a label or a display name is dropped here, before a word such as
  // "mobile" in it could make it a number.
  if (mail) return {};
  for (const std::string& word : words) {
    if (IsNumberWord(word)) return {Role::Number, 0, TypeFromHeader(words), ""};
  }
  return {};
}

std::string TypeText(std::string_view label) {
  std::string text = Small(Trimmed(label));
  while (text.starts_with('*')) text = Trimmed(text.substr(1));  // Google's primary
  return text;
}

// Google puts several numbers of one kind in one field: "a ::: b".
std::vector<std::string> NumbersIn(std::string_view field) {
  std::vector<std::string> numbers;
  std::size_t start = 0;
  // The last round sets start past the size, which ends the loop. For "a ::: b" (7 bytes) the mark
  // is at 2, start becomes 5, the rest gives "b", and start becomes 10. After a mark at the very
  // end start equals the size, and the empty piece is dropped.
  while (start <= field.size()) {
    std::size_t end = field.find(":::", start);
    if (end == std::string_view::npos) end = field.size();
    std::string number = Trimmed(field.substr(start, end - start));
    if (!number.empty()) numbers.push_back(std::move(number));
    start = end + 3;
  }
  return numbers;
}

class RowReader {
 public:
  explicit RowReader(const std::vector<std::string>& header) {
    for (const std::string& name : header) columns_.push_back(ColumnOf(name));
    // Exactly these four columns in this order make an own export. Its cells then lose their
    // formula guard, its numbers are not split, and the mapping may keep macro letters.
    ownExport_ = header.size() == 4 && Small(Trimmed(header[0])) == "name" &&
                 Small(Trimmed(header[1])) == "note" &&
                 Small(Trimmed(header[2])) == "number" &&
                 Small(Trimmed(header[3])) == "calls";
  }

  bool Usable() const {
    for (const Column& c : columns_) {
      if (c.role == Role::Number) return true;
    }
    return false;
  }

  // Types are gathered in a first pass because a type column may stand after its number. Fields
  // past the header's columns are ignored, and a short row leaves the rest of the contact unset.
  Contact Read(const std::vector<std::string>& row) const {
    Contact contact;
    contact.ownExport = ownExport_;
    std::map<std::string, std::string> pairTypes;
    std::string parts[3];
    for (std::size_t i = 0; i < columns_.size() && i < row.size(); ++i) {
      if (columns_[i].role == Role::NumberType)
        pairTypes[columns_[i].pair] = TypeText(row[i]);
    }
    for (std::size_t i = 0; i < columns_.size() && i < row.size(); ++i) {
      // Our own export guards cells a spreadsheet would take as formulas.
      const std::string field = ownExport_ ? FromSpreadsheetCell(row[i]) : row[i];
      Take(columns_[i], field, pairTypes, parts, contact);
    }
    // The parts come out as first, middle, last whatever the order of the columns, without the
    // empty ones.
    for (std::string& part : parts) {
      if (!part.empty()) contact.nameParts.push_back(std::move(part));
    }
    return contact;
  }

 private:
  // One field of a row into the contact, as its column says.
  void Take(const Column& column, const std::string& field,
            std::map<std::string, std::string>& pairTypes, std::string (&parts)[3],
            Contact& contact) const {
    switch (column.role) {
      case Role::Name:
        // Left untrimmed, as the mapping takes an own export's name and note with their blanks.
        contact.formattedName = field;
        break;
      case Role::NamePart:
        parts[column.order] = Trimmed(field);
        break;
      case Role::Organization:
        // The first organization column that is not blank wins.
        if (contact.organization.empty()) contact.organization = Trimmed(field);
        break;
      case Role::Email:
        if (!Trimmed(field).empty()) contact.AddEmail(Trimmed(field));
        break;
      case Role::Note:
        contact.note = field;
        break;
      case Role::Calls:
        contact.calls = CallsIn(field);
        break;
      case Role::Number:
        // A pair without a type column gets an empty type: the lookup adds one to the map.
        TakeNumber(field, column.pair.empty() ? column.type : pairTypes[column.pair],
                   contact);
        break;
      case Role::NumberType:
      case Role::None:
        break;
    }
  }

  void TakeNumber(const std::string& field, const std::string& type,
                  Contact& contact) const {
    if (ownExport_) {
      if (!Trimmed(field).empty()) contact.AddPhone({field, type});
    } else {
      for (std::string& n : NumbersIn(field)) contact.AddPhone({std::move(n), type});
    }
  }

  // The whole trimmed field must be a number that fits a long: "12" gives 12, while "12x", an
  // empty field or an overflow gives no count.
  static std::optional<long> CallsIn(std::string_view field) {
    const std::string text = Trimmed(field);
    long calls = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), calls);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
      return std::nullopt;
    return calls;
  }

  std::vector<Column> columns_;
  bool ownExport_ = false;
};

constexpr std::size_t kPieceSize = 65536;

// A row of delimiters only, such as ",,,", would otherwise be counted as a contact without a
// number.
bool IsBlankRow(const std::vector<std::string>& row) {
  for (const std::string& field : row) {
    if (!Trimmed(field).empty()) return false;
  }
  return true;
}

}  // namespace

ReadSummary ReadContactsCsv(const ByteSource& source, const ContactSink& sink) {
  ReadSummary result;
  // The first piece tells the delimiter (its first line).
  std::string head(kPieceSize, '\0');
  std::size_t got = 0;
  // The source may give fewer bytes than asked for, so only 0 means its end.
  while (got < head.size()) {
    const std::size_t more = source(head.data() + got, head.size() - got);
    if (more == 0) break;
    got += more;
  }
  head.resize(got);
  // Left in place, the mark would become part of the first header, which would then match no known
  // name.
  if (head.starts_with("\xEF\xBB\xBF")) head.erase(0, 3);  // a byte order mark
  const char delimiter = CsvDelimiter(head);
  std::optional<RowReader> reader;
  bool usable = true;
  // Without a delimiter in the first line the file has a single column, and a comma serves.
  CsvRowReader rows(delimiter == '\0' ? ',' : delimiter, [&](CsvRow&& row) {
    if (!reader) {
      reader.emplace(row);
      usable = reader->Usable();
    } else if (usable && !IsBlankRow(row)) {
      sink(reader->Read(row));
    }
  });
  bool more = rows.Feed(head);
  std::string piece(kPieceSize, '\0');
  // Stops early at a field that is too long or a header without numbers; rows still left in the
  // piece are then ignored by the callback.
  while (more && usable) {
    const std::size_t n = source(piece.data(), piece.size());
    if (n == 0) break;
    more = rows.Feed(std::string_view(piece).substr(0, n));
  }
  if (usable) rows.Finish();
  // A field too long may stop the reading before the header row ends, so it is told before a
  // missing header. The quote count means something only for a file read to its end, so it comes
  // last.
  if (rows.FieldTooLong()) {
    result.error = "a field of the CSV file is longer than 1 MiB: it is no address book";
  } else if (!reader || !reader->Usable()) {
    result.error =
        "the CSV file's first row names no column of telephone numbers (such as "
        "\"Number\", \"Mobile Phone\" or \"Phone 1 - Value\")";
  } else if (rows.CutShort()) {
    result.error = "the CSV file ends inside a quoted field: it looks cut short";
  }
  return result;
}

}  // namespace tavlik::contacts
