#pragma once
// File operations of the current directory. Names are matched without
// regard to case (MYLIST opens mylist.lst, MYLIST.lst or MyList.LST); a file
// that does not exist yet is created with its name in small letters.
// Every operation throws Failure when it fails.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavlik {

// The names of the ordinary files of the current directory (symbolic links
// followed), sorted.
std::vector<std::string> OrdinaryFileNames();
// The name on disk of the ordinary file matching name, if one exists.
std::optional<std::string> FindFile(std::string_view name);
// The name to read or write: the existing file's, else name in small letters.
std::string DiskName(std::string_view name);
bool FileExists(std::string_view name);

// The whole file (name matched as above). Throws Failure when it is missing
// or cannot be read.
std::string ReadFile(std::string_view name);
// The same, but a missing file is none rather than a failure.
std::optional<std::string> ReadFileIfPresent(std::string_view name);

// An existing file read piece by piece, so that only what the reader keeps
// is held in memory.
class FileReader {
 public:
  // The ordinary file named (matched as above), or none when there is no
  // such file. Throws Failure when it exists but cannot be opened.
  static std::optional<FileReader> Open(std::string_view name);
  FileReader(FileReader&& other) noexcept;
  FileReader& operator=(FileReader&&) = delete;
  FileReader(const FileReader&) = delete;
  ~FileReader();
  // Up to size bytes into buffer; 0 at the end. Throws Failure when reading
  // fails (an I/O error, no memory).
  std::size_t Read(char* buffer, std::size_t size);

 private:
  FileReader(int fd, std::string what) : fd_(fd), what_(std::move(what)) {}
  int fd_;
  std::string what_;
};

// Replaces the file whole and atomically: a temporary file beside it,
// flushed, then renamed over the old one. A failure or a crash leaves the
// old file whole and no stray file behind. A symbolic link stays: the file
// it points to gets the new contents. The old file's owner, group and mode
// are kept; where its directory takes no new file (or the owner could not
// be kept) but the file itself is writable, it is rewritten in place and
// flushed instead. A write-protected file is refused.
void WriteFileAtomic(std::string_view name, std::string_view bytes);
// The path a rewrite of name writes to: the file on disk (matched as above,
// or the name in small letters), or where it leads when it is a symbolic
// link.
std::string RewriteTarget(std::string_view name);
// Appends and flushes; creates the file when missing.
void AppendFile(std::string_view name, std::string_view bytes);
// Copies source over target as WriteFileAtomic writes, piece by piece.
void CopyFile(std::string_view source, std::string_view target);
// Deletes the file if it exists.
void DeleteFile(std::string_view name);

}  // namespace tavlik
