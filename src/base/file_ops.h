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

#include "base/failure.h"
#include "base/links.h"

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

// Which file a name led to, and how long it was: a file replaced or grown
// since shows a different one.
struct FileIdentity {
  unsigned long long device = 0, inode = 0, size = 0;
  bool operator==(const FileIdentity&) const = default;
};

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
  // The file's size when it was opened: how much room a whole read takes.
  std::size_t Size() const { return size_; }
  // The open file's device, inode and size now.
  FileIdentity Identity() const;

 private:
  FileReader(int fd, std::string what, std::size_t size)
      : fd_(fd), what_(std::move(what)), size_(size) {}
  int fd_;
  std::string what_;
  std::size_t size_;
};

// Thrown by a rewrite that was to make a new file when another program made
// one of that name meanwhile: nothing was written, and a save may begin
// again from reading the file.
struct FileAppeared : Failure {
  using Failure::Failure;
};

// Runs save (which reads a file, then rewrites it) again from the start
// while its rewrite meets a file that another program made meanwhile, a few
// times at most; what save returns.
template <class Save>
auto SavedAfresh(Save&& save) {
  constexpr int kTries = 5;
  for (int tries = 1;; ++tries) {
    try {
      return save();
    } catch (const FileAppeared&) {
      if (tries == kTries) throw;
    }
  }
}

// Replaces the file whole and atomically: a temporary file beside it (with a
// name of this process), flushed, then renamed over the old one, under the
// save lock (base/save_lock.h). A failure or a crash leaves the old file
// whole. A file that is not there yet is made only as long as there is still
// none: FileAppeared otherwise. A symbolic link stays: the file it points to
// gets the new contents, where the link may be followed (base/links.h;
// Failure of FailureKind::LinkRefused otherwise, as every operation here
// that follows a link gives). The old file's owner, group and mode are
// kept; a new file takes the owner and group of ownerOf (a file of the
// current directory), else of its folder. Where its directory takes no new
// file (or the owner could not be kept) but the file itself is writable, it
// is rewritten in place and flushed instead, after the new contents are kept
// flushed under the state folder (see MendInPlaceRewrites). A write-protected
// file, and anything but a regular file, is refused.
void WriteFileAtomic(std::string_view name, std::string_view bytes,
                     std::string_view ownerOf = {});
// Where a file must not be written: "" for a regular file or no file, else
// what it is ("a folder", "a FIFO", "a device", "a socket"); a symbolic
// link is followed.
std::string NotRegularFile(std::string_view name);
// LinkNotToFollow(DiskName(name)) (base/links.h), from one look where it
// can: where that look also told what NotRegularFile(name) would, kind is
// set to it.
std::string LinkRefusalAndKind(std::string_view name, std::optional<std::string>& kind);
// True when another process has the file open for writing (as an editor that
// rewrites a file in place does while it writes), as far as this user may
// see another process's files (root sees all, others their own processes).
bool FileOpenForWriting(std::string_view name);

// What became of an in-place rewrite of a file that a kill cut short.
struct MendOutcome {
  bool mended = false;  // the file was torn by it: the rewrite is finished now
  // Where its new contents are kept, when the file was changed since (or
  // still holds the old contents) and so was left as it is; "" otherwise.
  std::string keptAs;
};
// Finishes an in-place rewrite of name that a kill cut short, from what it
// kept under the state folder (base/kept_rewrite.h): only a file that holds
// the new contents cut short, or written over the start of the old ones, is
// mended. Any other file is left as it is, and the new contents are kept as
// a file of their own in the state folder. The record goes either way. A
// state folder or record that is not the user's alone is not used.
// One outcome a name, the state folder opened once for them all; a file
// that cannot be mended now (a Failure) is read as it is.
std::vector<MendOutcome> MendInPlaceRewrites(const std::vector<std::string>& names);
// Once per process, why the state folder (or a record in it) was not used,
// as found by a mend or an in-place rewrite; "" otherwise.
std::string TakeStateFolderNotice();
// The path a rewrite of name writes to: the file on disk (matched as above,
// or the name in small letters), or where it leads when it is a symbolic
// link.
std::string RewriteTarget(std::string_view name);
// PlaceFile (base/links.h) of a regular file by the name as given (doing
// and the name tell what for): one look where that is the file DiskName
// would find; none when it is not (no such file, not a regular one, not a
// plain name, or a failure of the look), so that the caller takes the way
// through DiskName, which tells why.
std::optional<PlacedFile> PlacedAsGiven(std::string_view name, Opening how,
                                        const std::string& doing);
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
