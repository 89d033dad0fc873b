// Lock files: the one file the program holds open with a lock on it, so that two editors of one
// user take turns at an installation's files. The lock is the system's (flock on POSIX,
// LockFileEx on Windows): it goes with the open file, so a process that ends, however it ends,
// lets go of it. Every system call passes the file layer's fault seam.
#pragma once

#include <cstdint>
#include <string>

namespace vosk {

// Makes `folder` and every missing folder on the way to it, each for the user alone (0700; on
// Windows the folder as the system makes it). Folders that exist are left as they are, but
// `folder` itself must be a folder, not a link to one. Throws FileError naming the folder that
// could not be made ("Cannot make folder PATH: reason").
void MakePrivateFolders(const std::string& hostFolder);

// An open lock file. Opening makes a missing file for the user alone (0600) and never follows
// a link in the file's place. The lock is released when the object goes.
class LockFile {
 public:
  // Throws FileError ("Cannot open lock PATH: reason").
  explicit LockFile(std::string hostPath);
  ~LockFile();
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

  // Takes the lock unless another open of the file holds it (true when taken; true at once when
  // this object holds it already). Throws FileError for any other failure.
  bool TryLock();
  void Unlock();
  bool locked() const { return locked_; }

  // The holder's process id, written by the holder into the file (it stays readable while
  // locked). WriteHolder replaces the file's text with this process's id; ReadHolder gives the
  // id found, or 0 when the file holds none (a holder that has not written it yet).
  void WriteHolder();
  std::int64_t ReadHolder() const;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::intptr_t handle_;  // a descriptor on POSIX, a HANDLE on Windows
  bool locked_ = false;
};

// The separator between a host path's folders: '/' on POSIX, '\\' on Windows.
extern const char kHostFolderSeparator;

// This process's id.
std::int64_t CurrentProcessId();

}  // namespace vosk
