#pragma once
// Which symbolic links the program follows. A link is followed only when it
// belongs to the user running the program, to root, or to the owner of what
// it leads to (the rule the kernel's protected_symlinks applies in shared
// folders): another user's link in a folder of theirs cannot make this
// program read or write a file that user could not reach.
#include <string>
#include <string_view>

namespace tavlik {

// "" when path is no symbolic link, or when every link on the way from it to
// the file it leads to may be followed; else one line naming the link that
// may not be followed and why.
std::string LinkNotToFollow(std::string_view path);
// Throws Failure (FailureKind::LinkRefused) with that line when path is a
// link that may not be followed.
void RefuseLinkNotToFollow(std::string_view path);

}  // namespace tavlik
