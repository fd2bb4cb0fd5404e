#pragma once
// RFC 4180 rows through libcsv: quoted fields, doubled quotes, line breaks
// inside quotes, rows ended by CR LF or LF. Blanks around fields are kept.
#include <csv.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlik::contacts {

using CsvRow = std::vector<std::string>;

// Rows of bytes fed a piece at a time, each handed on as it ends; empty
// lines are left out. A row keeps at most kMostFields fields, and a field
// longer than kMostFieldBytes stops the reading (FieldTooLong): no address
// book holds such a thing, and memory stays bounded.
class CsvRowReader {
 public:
  static constexpr std::size_t kMostFields = 4096;
  static constexpr std::size_t kMostFieldBytes = std::size_t{1} << 20;
  using RowSink = std::function<void(CsvRow&&)>;

  CsvRowReader(char delimiter, RowSink sink);
  ~CsvRowReader();
  CsvRowReader(const CsvRowReader&) = delete;
  CsvRowReader& operator=(const CsvRowReader&) = delete;

  // Throws std::bad_alloc when memory runs out. False once a field was too
  // long; nothing more is read then.
  bool Feed(std::string_view bytes);
  void Finish();
  bool FieldTooLong() const { return tooLong_; }
  // A quoted field was never closed: quotes come in pairs in a whole file
  // (a doubled quote is two), so an odd count means the file was cut short.
  bool CutShort() const { return quotes_ % 2 != 0; }

 private:
  static void AddField(void* text, std::size_t size, void* data);
  static void EndRow(int, void* data);

  csv_parser parser_{};
  RowSink sink_;
  CsvRow row_;
  std::size_t quotes_ = 0;
  bool tooLong_ = false;
};

struct CsvRows {
  std::vector<CsvRow> rows;  // empty lines left out
  bool cutShort = false;     // a quoted field is never closed
};

CsvRows ReadCsvRows(std::string_view bytes, char delimiter);
// The delimiter the first line uses most outside quotes: ',', ';' or tab;
// '\0' when it holds none of them.
char CsvDelimiter(std::string_view bytes);

}  // namespace tavlik::contacts
