#pragma once
// The address book of an import, read a piece at a time and mapped to
// entries as it is read. Only what a list could ever take is kept: at most
// twice a list's capacity of different entries (the list may already hold
// up to one capacity of them); the rest is counted, not kept, so memory
// follows the list, not the file.
#include <string>

#include "base/line_reader.h"
#include "contacts/entry_mapping.h"

namespace tavlik::contacts {

struct ImportRead {
  std::string error;     // non-empty: nothing of the file is to be used
  MappedEntries mapped;  // the entries kept, in file order
  int unreadable = 0;    // cards or rows that could not be read
  int pastCapacity = 0;  // entries past what any list could take
};

ImportRead ReadImport(const ByteSource& source, const MappingOptions& options);

// FILE ("-": standard input) as a source; throws Failure when it cannot be
// opened or read, or once it holds more than 64 MiB.
class ImportFile {
 public:
  explicit ImportFile(const std::string& file);
  ~ImportFile();
  ImportFile(const ImportFile&) = delete;
  ImportFile& operator=(const ImportFile&) = delete;
  std::size_t Read(char* buffer, std::size_t size);

 private:
  std::string file_;
  int fd_;
  std::size_t total_ = 0;
};

}  // namespace tavlik::contacts
