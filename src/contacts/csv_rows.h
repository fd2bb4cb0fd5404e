#pragma once
// RFC 4180 rows through libcsv: quoted fields, doubled quotes, line breaks
// inside quotes, rows ended by CR LF or LF. Blanks around fields are kept.
#include <string>
#include <string_view>
#include <vector>

namespace tavlik::contacts {

struct CsvRows {
  std::vector<std::vector<std::string>> rows;  // empty lines left out
  bool cutShort = false;                       // a quoted field is never closed
};

CsvRows ReadCsvRows(std::string_view bytes, char delimiter);
// The delimiter the first line uses most outside quotes: ',', ';' or tab;
// '\0' when it holds none of them.
char CsvDelimiter(std::string_view bytes);

}  // namespace tavlik::contacts
