#pragma once
// Tells a program that another one of this user's has the same file open.
// The mark is a shared lock (an open file description lock) on one byte of
// this user's own lock file in the state folder, the byte that stands for
// the file (see OwnLockByte): no other user can open that file, so no one
// else can make or fake the mark. It leaves nothing in the file's folder,
// stays with the name when the file is replaced by a rewrite, and goes with
// the program however the program ends (a kill included).
#include <string>
#include <string_view>

namespace tavlik {

class InUseMark {
 public:
  InUseMark() = default;
  InUseMark(const InUseMark&) = delete;
  InUseMark& operator=(const InUseMark&) = delete;
  ~InUseMark();

  // Marks the file that a rewrite of name would write (a symbolic link is
  // followed) and drops the mark on any file marked before. True when the
  // file was not marked by this program before and another program of this
  // user's holds a mark on it. Marking is best effort: where locks or the
  // state folder are not available it marks nothing and returns false.
  bool Mark(std::string_view name);

 private:
  void Drop();
  int lockFd_ = -1;
  std::string marked_;  // the folder's identity and the name in small letters
};

}  // namespace tavlik
