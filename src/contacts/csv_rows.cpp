/*
 * Turns CSV bytes, given in pieces of any size, into rows by driving libcsv. Feed passes each
 * piece to the parser, whose callbacks AddField and EndRow reach the reader through the data
 * pointer, gather fields in row_ and hand each finished row to the sink. Finish has to follow the
 * last piece, or a last row without a line end stays unseen.
 */
#include "contacts/csv_rows.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>

namespace tavlik::contacts {
namespace {

// By default libcsv drops blanks and tabs around unquoted fields; calling no character a blank
// keeps them.
int NoBlanks(unsigned char) { return 0; }

// libcsv grows one buffer for the field it is reading; past the longest
// field we take, it is refused, which stops the parse.
void* BoundedRealloc(void* block, std::size_t size) {
  if (size > CsvRowReader::kMostFieldBytes + 64) return nullptr;
  return std::realloc(block, size);  // NOLINT(cppcoreguidelines-no-malloc)
}

}  // namespace

CsvRowReader::CsvRowReader(char delimiter, RowSink sink) : sink_(std::move(sink)) {
  if (csv_init(&parser_, 0) != 0) throw std::bad_alloc();
  csv_set_delim(&parser_, static_cast<unsigned char>(delimiter));
  csv_set_space_func(&parser_, NoBlanks);
  csv_set_realloc_func(&parser_, BoundedRealloc);
  csv_set_blk_size(&parser_, 4096);
}

CsvRowReader::~CsvRowReader() { csv_free(&parser_); }

bool CsvRowReader::Feed(std::string_view bytes) {
  if (tooLong_) return false;
  quotes_ += static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '"'));
  if (csv_parse(&parser_, bytes.data(), bytes.size(), AddField, EndRow, this) !=
      bytes.size()) {
    // libcsv reports a refused growth and real memory exhaustion alike as CSV_ENOMEM, so the
    // buffer's size tells them apart: past 512 KiB it counts as a field too long, otherwise
    // std::bad_alloc is thrown.
    const bool refused = parser_.entry_size > kMostFieldBytes / 2;
    if (csv_error(&parser_) == CSV_ENOMEM && !refused) throw std::bad_alloc();
    tooLong_ = true;
    return false;
  }
  return true;
}

void CsvRowReader::Finish() {
  if (tooLong_) return;
  csv_fini(&parser_, AddField, EndRow, this);
  if (!row_.empty()) sink_(std::exchange(row_, {}));
}

void CsvRowReader::AddField(void* text, std::size_t size, void* data) {
  auto* reader = static_cast<CsvRowReader*>(data);
  if (reader->row_.size() < kMostFields)
    reader->row_.emplace_back(static_cast<const char*>(text), size);
}

void CsvRowReader::EndRow(int, void* data) {
  auto* reader = static_cast<CsvRowReader*>(data);
  if (!reader->row_.empty()) reader->sink_(std::exchange(reader->row_, {}));
}

CsvRows ReadCsvRows(std::string_view bytes, char delimiter) {
  CsvRows rows;
  CsvRowReader reader(delimiter,
                      [&rows](CsvRow&& row) { rows.rows.push_back(std::move(row)); });
  reader.Feed(bytes);
  reader.Finish();
  rows.cutShort = reader.CutShort();
  return rows;
}

char CsvDelimiter(std::string_view bytes) {
  int commas = 0, semicolons = 0, tabs = 0;
  bool quoted = false;
  for (const char c : bytes) {
    // A doubled quote flips the state twice and so changes nothing. In Name;"a,b";Phone the comma
    // is skipped and two semicolons give ';'.
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\r' || c == '\n') break;
    commas += c == ',';
    semicolons += c == ';';
    tabs += c == '\t';
  }
  if (commas == 0 && semicolons == 0 && tabs == 0) return '\0';
  // Ties go to the comma, then to the semicolon.
  if (commas >= semicolons && commas >= tabs) return ',';
  return semicolons >= tabs ? ';' : '\t';
}

}  // namespace tavlik::contacts
