#pragma once
// The lock that makes the saves of several processes (dialers, an import,
// the sort, the settings) follow one another.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "base/links.h"

namespace tavlik {

// The locks of a save of name (a symbolic link followed as the rewrite
// follows it). First this user's own: an open-file-description write lock
// on the list's byte of a file in the state folder that only this user's
// processes can open, so that this user's saves (dialers, imports) follow
// one another whatever others do. Then a write lock of the same kind on the
// file itself, opened for writing, for the savers of other users who may
// write it; only a process that may write the file can take that one. A
// save holds them across its re-read, check and rename; the rewrite locks
// its new file before the rename, so the lock goes on with the name. They
// are held per process (a second lock on the same file only counts) and end
// with the process however that ends.
//
// No lock on the file is taken, and the save goes on under this user's own,
// where none is to be had: no file yet (a new file is made only where none
// is, see WriteFileAtomic), a file this process may not write (the rewrite
// then fails by itself), or a file system without locks. A file that only
// read locks keep from the write lock (a reader's, of any user, or another
// save's mark) gets the save's mark instead: a read lock on one byte of the
// file (the same for every process that sees it), which readers' locks do
// not bar; a program that takes a read lock on just that byte is waited for
// as a save. The save goes on when /proc/locks shows no other mark there and
// waits as for a saver when it does, so readers hold up no save and the
// saves of several users beside a reader still follow one another; where
// /proc/locks cannot tell, it goes on under this user's own lock, or waits
// without one. While another saver holds a lock, the notice in force is
// told once; throws Failure (FailureKind::SaveHeldUp) when the locks stay
// held for half a minute without a save of another going through.
class SaveLock {
 public:
  explicit SaveLock(std::string_view name);
  SaveLock(const SaveLock&) = delete;
  SaveLock& operator=(const SaveLock&) = delete;
  ~SaveLock();

 private:
  int slot_ = -1;
};

// What a save that waits for another's tells, with the file's name, once it
// has waited for after; in force while this lives (the latest one made).
class SaveWaitNotice {
 public:
  explicit SaveWaitNotice(
      std::function<void(const std::string& file)> tell,
      std::chrono::milliseconds after = std::chrono::milliseconds(300));
  SaveWaitNotice(const SaveWaitNotice&) = delete;
  SaveWaitNotice& operator=(const SaveWaitNotice&) = delete;
  ~SaveWaitNotice();
};

// Locks fd, the new file that is about to be renamed over target (or given
// its name), for the save lock this process holds on target, so that the
// lock is not let go between the rename and the end of the save.
void PassSaveLock(const std::string& target, int fd);
// True when the save lock this process holds on target was taken when there
// was no file to lock, and the save has not made one since: a file there
// now was made by another program meanwhile (see FileAppeared).
bool SaveLockFoundNoFile(const std::string& target);
// True when this process holds the save lock on the file at target itself
// (not only a SaveLock that went on without one).
bool HoldsSaveLock(const std::string& target);

// A descriptor (open for reading and writing) of the file whose bytes this
// user's processes lock for their lists: in the state folder, mode 600, so
// that no other user can open it; -1 where the state folder is not this
// user's alone or cannot be made.
int OpenOwnLockFile();
// The byte of that file that stands for the file placed (its folder and its
// name in any case), for a purpose ("save", "open").
off_t OwnLockByte(const PlacedFile& file, std::string_view purpose);
// Takes a lock of type (F_RDLCK, F_WRLCK) on the byte at of the file open at
// fd, for its open file description; false (errno set) when it is not had.
bool LockOwnByte(int fd, off_t at, short type);
// True when another description holds a lock on that byte that one of type
// would meet.
bool OwnByteHeld(int fd, off_t at, short type);

}  // namespace tavlik
