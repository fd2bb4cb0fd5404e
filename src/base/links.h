#pragma once
// Which symbolic links the program follows, and the one way it opens a file
// through them. A link is followed only when it belongs to the user running
// the program, to root, or to the owner of what it leads to (the rule the
// kernel's protected_symlinks applies in shared folders): another user's
// link in a folder of theirs cannot make this program read or write a file
// that user could not reach. The links are resolved here, one step at a
// time, and no step of a path is ever opened through a link, so a link
// swapped in between the check and the open is never followed either.
#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/descriptor.h"

namespace tavlik {

// What a placed file is opened for.
enum class Opening {
  Look,    // only named by a descriptor (O_PATH), to look at it
  Read,    // for reading
  Append,  // for appending; made (0666 less the umask) when it is not there
};

// The file a path leads to, every link on the way resolved by the rule.
struct PlacedFile {
  // The folder it is in, or would be made in (O_PATH; AT_FDCWD: the
  // current folder).
  Descriptor folder{-1};
  std::string name;  // its name in that folder
  // Where it is: the path given when no link led elsewhere, else the real
  // path of its folder and its name.
  std::string path;
  Descriptor file{-1};  // the file as opened; -1 when it is not there
  struct stat info {};  // the file's, when it is there
  bool made = false;    // made by Append

  bool there() const { return file.get() >= 0; }
  bool regular() const { return !there() || S_ISREG(info.st_mode); }
};

// Places path (relative to the current folder, or absolute) and opens it as
// asked. Anything but a regular file is only looked at, never opened to
// read or write nor made. Throws Failure of FailureKind::LinkRefused, with
// the line LinkNotToFollow gives, for a link that may not be followed, and
// Failure (what and the errno's text) when the path cannot be walked or the
// file cannot be opened; a file that is not there is no failure.
PlacedFile PlaceFile(std::string_view path, Opening how, const std::string& what);
// As PlaceFile (to look at, unless said), but none where path cannot be
// walked or the file opened; a link that may not be followed still throws.
std::optional<PlacedFile> TryPlaceFile(std::string_view path,
                                       Opening how = Opening::Look);
// The placed file opened anew with flags (O_RDONLY, O_WRONLY...): the very
// file placed, whatever is at its name now; -1 and errno when it cannot be
// opened. Only for a file that is there.
int OpenPlaced(const PlacedFile& file, int flags);
// The absolute path of the placed file: its folder's real path and its name.
std::string RealPathOf(const PlacedFile& file);

// "" when path is no symbolic link, or when every link on the way from it to
// the file it leads to may be followed; else one line naming the link that
// may not be followed and why.
std::string LinkNotToFollow(std::string_view path);

}  // namespace tavlik
