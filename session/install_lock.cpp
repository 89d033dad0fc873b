/*
 * Turns a state folder and a game folder into one lock file and polls it until this process holds
 * it. The constructor prepares the folder and the LockFile, which carries the locked state for the
 * later calls. TryTake makes a single attempt and Take repeats it up to a deadline. A failed
 * attempt leaves the other process's id in holder_, which BusyMessage puts into the refusal that
 * Take throws.
 */
#include "session/install_lock.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "gamefolder/file_error.h"
#include "gamefolder/lock_files.h"
#include "gamefolder/store_files.h"
#include "session/history.h"

namespace vosk::session {
namespace {

std::string LocksFolder(const std::string& stateFolder) {
  std::string folder = stateFolder;
  // Either separator at the end is accepted, so "state/" gives "state/locks"; an empty folder
  // gives the relative "locks".
  if (!folder.empty() && folder.back() != '/' && folder.back() != kHostFolderSeparator) {
    folder += kHostFolderSeparator;
  }
  return folder + "locks";
}

}  // namespace

int InstallLockWaitMs() {
  if (const char* text = std::getenv("VOSKEDIT_LOCK_WAIT_MS")) {
    const std::string_view value(text);
    int wait = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), wait);
    // The whole text must be a number that fits an int: "500" is taken, while "5s", "-1" and an
    // empty text fall through to the default.
    if (error == std::errc() && end == value.data() + value.size() && wait >= 0) return wait;
  }
  return kInstallLockWaitMs;
}

std::string InstallLockPath(const std::string& stateFolder, std::string_view hostGameFolder) {
  return LocksFolder(stateFolder) + kHostFolderSeparator + InstallationId(hostGameFolder) + ".lock";
}

InstallLock::InstallLock(const std::string& stateFolder, std::string_view hostGameFolder) {
  // No state folder (no HOME): the lock would land in the current folder. UserStateBase says
  // which variable is missing.
  if (stateFolder.empty()) UserStateBase();
  MakePrivateFolders(LocksFolder(stateFolder));
  file_ = std::make_unique<LockFile>(InstallLockPath(stateFolder, hostGameFolder));
}

InstallLock::~InstallLock() = default;

bool InstallLock::TryTake() {
  if (file_->locked()) return true;
  if (!file_->TryLock()) {
    // An id of 0 is not stored, so holder_ keeps what an earlier failed try found.
    if (const std::int64_t pid = file_->ReadHolder()) holder_ = pid;
    return false;
  }
  try {
    file_->WriteHolder();
  } catch (...) {
    // Without its holder written the lock is given back, so a throw does not leave it held.
    file_->Unlock();
    throw;
  }
  return true;
}

void InstallLock::Take(int waitMs) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  while (!TryTake()) {
    const Clock::time_point now = Clock::now();
    // Tested after the try, so a wait of 0 still makes one. The sleep is cut to the time left:
    // with 20 ms to go it asks for 20, not 50.
    if (now >= deadline) throw Refusal(BusyMessage());
    std::this_thread::sleep_for(
        std::min<Clock::duration>(std::chrono::milliseconds(kInstallLockPollMs), deadline - now));
  }
}

void InstallLock::Release() {
  file_->Unlock();
}

bool InstallLock::held() const {
  return file_->locked();
}

std::string InstallLock::BusyMessage() const {
  const std::string who = holder_ > 0 ? "another voskedit (process " + std::to_string(holder_) + ")"
                                      : std::string("another voskedit");
  return who + " is saving to this installation; try again";
}

const std::string& InstallLock::path() const {
  return file_->path();
}

}  // namespace vosk::session
