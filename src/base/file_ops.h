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

// An advisory lock (flock) on the folder of the file a rewrite of name goes
// to. Every rewrite takes it, and a save holds it across its re-read, check
// and rename, so the saves of several processes follow one another. It is
// held per process (a second lock on the same folder only counts) and ends
// with the process however that ends. Throws Failure when another process
// keeps it for more than half a minute.
class SaveLock {
 public:
  explicit SaveLock(std::string_view name);
  SaveLock(const SaveLock&) = delete;
  SaveLock& operator=(const SaveLock&) = delete;
  ~SaveLock();

 private:
  int slot_ = -1;
};

// Replaces the file whole and atomically: a temporary file beside it (with a
// name of this process), flushed, then renamed over the old one. A failure
// or a crash leaves the old file whole. A symbolic link stays: the file it
// points to gets the new contents. The old file's owner, group and mode are
// kept; a new file takes the owner and group of ownerOf (a file of the
// current directory), else of its folder. Where its directory takes no new
// file (or the owner could not be kept) but the file itself is writable, it
// is rewritten in place and flushed instead, after the new contents are kept
// flushed under the state folder (see MendInPlaceRewrite). A write-protected
// file, and anything but a regular file, is refused.
void WriteFileAtomic(std::string_view name, std::string_view bytes,
                     std::string_view ownerOf = {});
// Where a file must not be written: "" for a regular file or no file, else
// what it is ("a folder", "a FIFO", "a device", "a socket"); a symbolic
// link is followed.
std::string NotRegularFile(std::string_view name);
// True when some process has the file open for writing (as an editor that
// rewrites a file in place does while it writes). False when that cannot be
// told: a file of another owner without the right to a lease.
bool FileOpenForWriting(std::string_view name);
// The folder that keeps the new contents of in-place rewrites:
// $XDG_STATE_HOME/tavlik, else ~/.local/state/tavlik.
std::string StateFolder();
// Finishes an in-place rewrite of name that a kill cut short: when the file
// holds neither its old contents nor the new ones kept under the state
// folder, the new ones are written back and true comes back. The kept copy
// goes once the file is whole.
bool MendInPlaceRewrite(std::string_view name);
// The path a rewrite of name writes to: the file on disk (matched as above,
// or the name in small letters), or where it leads when it is a symbolic
// link.
std::string RewriteTarget(std::string_view name);
// Appends and flushes; creates the file when missing (owner and group as
// WriteFileAtomic gives a new file). Anything but a regular file is refused.
void AppendFile(std::string_view name, std::string_view bytes,
                std::string_view ownerOf = {});
// Copies source over target as WriteFileAtomic writes, piece by piece; the
// copy gets the source's owner, group and mode.
void CopyFile(std::string_view source, std::string_view target);
// Deletes the file if it exists.
void DeleteFile(std::string_view name);

}  // namespace tavlik
