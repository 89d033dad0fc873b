// One editor at a time per installation, among the editors of one user: a command-line run that
// writes holds the installation's lock from its read to its rename, and the window holds it for
// each save. Other users and other programs are not held back by it; the outside-change check
// covers them.
//
// The lock is STATE/locks/<id>.lock (STATE as DefaultStateFolder() gives, <id> as
// InstallationId), its folder for the user alone. It goes with the open file, so an editor that
// dies lets go of it; the file stays for the next editor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vosk {
class LockFile;
}

namespace vosk::session {

// How long a second editor waits for the lock before it gives up.
inline constexpr int kInstallLockWaitMs = 10000;
// Between two tries while waiting.
inline constexpr int kInstallLockPollMs = 50;
// The wait in milliseconds: VOSKEDIT_LOCK_WAIT_MS when it holds a number, else
// kInstallLockWaitMs.
int InstallLockWaitMs();

// Where the lock of the installation at `hostGameFolder` is kept.
std::string InstallLockPath(const std::string& stateFolder, std::string_view hostGameFolder);

class InstallLock {
 public:
  // Makes the lock's folder and opens (or makes) the lock file, without taking the lock. Throws
  // FileError naming the folder or file that could not be made.
  InstallLock(const std::string& stateFolder, std::string_view hostGameFolder);
  ~InstallLock();  // lets go of the lock
  InstallLock(const InstallLock&) = delete;
  InstallLock& operator=(const InstallLock&) = delete;

  // One try: true when the lock is now held (this process's id is then in the file), false
  // when another editor holds it (holder() then names it). Throws FileError.
  bool TryTake();
  // Tries until `waitMs` have passed, with short sleeps between; throws Refusal with
  // BusyMessage() when the lock is still held by another.
  void Take(int waitMs = InstallLockWaitMs());
  void Release();
  bool held() const;

  // The process id of the editor that held the lock at the last try that failed; 0 when it had
  // not written it yet.
  std::int64_t holder() const { return holder_; }
  // "another voskedit (process 1234) is saving to this installation; try again"
  std::string BusyMessage() const;
  const std::string& path() const;

 private:
  std::unique_ptr<LockFile> file_;
  std::int64_t holder_ = 0;
};

}  // namespace vosk::session
