#pragma once
// The rules that turn a file name or a typed name into a list name.
#include <string>

namespace tavlik {

// A list file's name (UTF-8, as file names are) as a list name: cut before
// its first "." (unless the name begins with it), then to 8 characters,
// trailing blanks removed.
std::string ListNameOfFile(std::string fileName);

enum class NameCheck {
  Abandon,    // begins with ".": the create screen is left
  TypeAgain,  // holds "*", "?" or "/": the name stays in the field
  Accepted,
};

// Checks a name typed on the create screen and cuts it to the name used: an
// extension is dropped, trailing blanks go.
NameCheck CheckListName(std::string& name);

}  // namespace tavlik
