#pragma once
// The folder that holds the lists, settings and logs: --dir on the command
// line, else TAVLIK_DIR, else a remembered --dir, else the current folder;
// with --use-data-dir (the desktop's link handler, started in "/") the last
// is $XDG_DATA_HOME/tavlik (~/.local/share/tavlik), made on first use. The
// program works in that folder: it changes into it before anything else.
#include <string>

#include "program/command_line.h"

namespace tavlik {

struct FolderChoice {
  std::string path;    // "": stay in the current folder
  bool make = false;   // the data folder: made when missing
  std::string from{};  // "FILE line N" when the options file named it
};

// The environment's values are null when unset.
FolderChoice ChooseListsFolder(const Options& options, const char* tavlikDir,
                               const char* xdgDataHome, const char* home);

// Files named relative to the folder the program started in (an import's
// file, a modem device) made absolute, so that they still name the same file
// from the lists folder.
void AnchorRelativePaths(Options& options, const std::string& startFolder);

// Changes into the folder (making it first where asked); the message when
// that fails, or "". A symbolic link on the way is followed only as the
// links of the list are (base/links.h): another user's link to what is not
// theirs is refused in the words the list's own link is.
std::string EnterListsFolder(const FolderChoice& choice);

}  // namespace tavlik
