#include "contacts/csv_rows.h"

#include <csv.h>

#include <algorithm>
#include <new>

namespace tavlik::contacts {
namespace {

void AddField(void* text, std::size_t size, void* data) {
  auto* rows = static_cast<CsvRows*>(data);
  if (rows->rows.empty()) rows->rows.emplace_back();
  rows->rows.back().emplace_back(static_cast<const char*>(text), size);
}

void EndRow(int, void* data) { static_cast<CsvRows*>(data)->rows.emplace_back(); }

int NoBlanks(unsigned char) { return 0; }

class Parser {
 public:
  explicit Parser(char delimiter) {
    if (csv_init(&parser_, 0) != 0) throw std::bad_alloc();
    csv_set_delim(&parser_, static_cast<unsigned char>(delimiter));
    csv_set_space_func(&parser_, NoBlanks);
  }
  ~Parser() { csv_free(&parser_); }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
  csv_parser* get() { return &parser_; }

 private:
  csv_parser parser_{};
};

}  // namespace

CsvRows ReadCsvRows(std::string_view bytes, char delimiter) {
  CsvRows rows;
  rows.rows.emplace_back();
  Parser parser(delimiter);
  if (csv_parse(parser.get(), bytes.data(), bytes.size(), AddField, EndRow, &rows) !=
      bytes.size()) {
    if (csv_error(parser.get()) == CSV_ENOMEM) throw std::bad_alloc();
  }
  csv_fini(parser.get(), AddField, EndRow, &rows);
  // Quotes come in pairs in a whole file (a doubled quote is two); an odd
  // count means a quoted field was never closed, so the file was cut short.
  rows.cutShort = std::count(bytes.begin(), bytes.end(), '"') % 2 != 0;
  std::erase_if(rows.rows,
                [](const std::vector<std::string>& row) { return row.empty(); });
  return rows;
}

char CsvDelimiter(std::string_view bytes) {
  int commas = 0, semicolons = 0, tabs = 0;
  bool quoted = false;
  for (const char c : bytes) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\r' || c == '\n') break;
    commas += c == ',';
    semicolons += c == ';';
    tabs += c == '\t';
  }
  if (commas == 0 && semicolons == 0 && tabs == 0) return '\0';
  if (commas >= semicolons && commas >= tabs) return ',';
  return semicolons >= tabs ? ';' : '\t';
}

}  // namespace tavlik::contacts
