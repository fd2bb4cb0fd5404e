#pragma once
// What an in-place rewrite keeps first under the state folder, so that the
// next start can finish a rewrite that a kill cut short, and tell a torn
// file from one that another program changed since.
#include <optional>
#include <string>
#include <string_view>

namespace tavlik {

// The record: a heading, the path of the file, the old contents' size, the
// old contents, then the new ones to its end. (The records of earlier
// versions hold a fingerprint of the old contents in their place.)
struct KeptRewrite {
  std::string path;
  std::optional<std::string> old;  // none in an earlier version's record
  std::string oldMark;             // that record's size and fingerprint
  std::string fresh;               // the new contents
};

// The record's beginning; the new contents follow it.
std::string KeptRewriteHead(std::string_view path, std::string_view old);
std::optional<KeptRewrite> ParseKeptRewrite(std::string_view bytes);

// What a file holds beside the record of its rewrite.
enum class RewriteLeft {
  Finished,  // the new contents
  NotBegun,  // the old contents: nothing was written
  Torn,      // the new contents cut short, or written over the start of the old
  Changed,   // anything else (or no file): another program changed it since
};
// now is the file's contents, none when it is gone. A rewrite reserves the
// room of the new contents first (the old file then ends in zeros) and
// writes them from the start, so a kill leaves the new contents up to some
// point and the old (or the zeros) after it, as long as the longer of them.
RewriteLeft JudgeRewrite(const KeptRewrite& kept, const std::optional<std::string>& now);

// Where records are kept: $XDG_STATE_HOME/tavlik, else ~/.local/state/tavlik.
std::string StateFolder();

// The state folder opened. Only one that is the user's own and no one else
// can write is used; problem says why another is not.
struct StateDir {
  int fd = -1;  // -1: none
  std::string path;
  std::string problem;  // "" unless another user's or others may write it
};
// Made (mode 700) when make and it is not there.
StateDir OpenStateDir(bool make);
// The record named in the state folder, read when the folder and the record
// are the user's own and no one else can write them; problem set when it is
// there but not.
std::optional<std::string> ReadOwnRecord(const StateDir& dir, const std::string& name,
                                         std::string& problem);

// path with "~" for the home folder it lies in, as messages have little room.
std::string HomeShortened(const std::string& path);

// The name under the state folder of the record for the file at path.
std::string KeptRecordName(std::string_view path);
// "SIZE FINGERPRINT" of contents, as earlier records hold them.
std::string ContentsMark(std::string_view contents);

}  // namespace tavlik
