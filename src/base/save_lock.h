#pragma once
// The lock that makes the saves of several processes (dialers, an import,
// the sort, the settings) follow one another.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace tavlik {

// An open-file-description write lock on the file a rewrite of name goes to
// (a symbolic link followed as the rewrite follows it). Only a process that
// may write the file can open it for writing and so take the lock, so no
// one else can hold a save up. A save holds it across its re-read, check and
// rename; the rewrite locks its new file before the rename, so the lock goes
// on with the name. It is held per process (a second lock on the same file
// only counts) and ends with the process however that ends.
//
// No lock is taken, and the save goes on without, where none is to be had:
// no file yet (a new file is made only where none is, see WriteFileAtomic),
// a file this process may not write (the rewrite then fails by itself), a
// file system without locks, or a file that only others' read locks keep
// (readers hold up nothing). While another saver holds it, the notice in
// force is told once; throws Failure (FailureKind::SaveHeldUp) when the file
// stays locked for half a minute without a save of another going through.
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

}  // namespace tavlik
