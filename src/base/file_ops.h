#pragma once
// File operations of the current directory. Names are matched without
// regard to case (MYLIST opens mylist.lst, MYLIST.lst or MyList.LST); a file
// that does not exist yet is created with its name in small letters.
// Every operation throws Failure when it fails.
#include <optional>
#include <string>
#include <string_view>

namespace tavlik {

// The name on disk of the ordinary file matching name, if one exists.
std::optional<std::string> FindFile(std::string_view name);
// The name to read or write: the existing file's, else name in small letters.
std::string DiskName(std::string_view name);
bool FileExists(std::string_view name);

// The whole file (name matched as above). Throws Failure when it is missing
// or cannot be read.
std::string ReadFile(std::string_view name);
// Replaces the file whole and atomically: a temporary file in the same
// directory, flushed, then renamed over the old one. A failure or a crash
// leaves the old file whole and no stray file behind.
void WriteFileAtomic(std::string_view name, std::string_view bytes);
// Appends and flushes; creates the file when missing.
void AppendFile(std::string_view name, std::string_view bytes);
// Copies source over target atomically.
void CopyFile(std::string_view source, std::string_view target);
// Deletes the file if it exists.
void DeleteFile(std::string_view name);

}  // namespace tavlik
