// Faults at the file layer's system calls, for one test at a time, in the manner of a failing
// device: ScopedFileFault installs a fault and removes it when it goes out of scope.
#pragma once

#include <cerrno>
#include <functional>
#include <string>
#include <utility>

#include "gamefolder/files.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace vosk::testing {

class ScopedFileFault {
 public:
  explicit ScopedFileFault(FileFault fault) { SetFileFaultForTesting(std::move(fault)); }
  ~ScopedFileFault() { SetFileFaultForTesting({}); }
  ScopedFileFault(const ScopedFileFault&) = delete;
  ScopedFileFault& operator=(const ScopedFileFault&) = delete;

  // The layer's calls since the fault was installed.
  int calls() const { return FileCallCountForTesting(); }
};

// Every call that reads (`writing` false) or writes `file` fails with `error`; an empty `file`
// stands for every file.
inline FileFault FailFile(bool writing, int error, std::string file = {}) {
  return [writing, error, file = std::move(file)](const FileCallInfo& call) {
    return call.writing == writing && (file.empty() || call.file == file) ? error : 0;
  };
}
inline FileFault FailReads(int error, std::string file = {}) {
  return FailFile(false, error, std::move(file));
}
inline FileFault FailWrites(int error, std::string file = {}) {
  return FailFile(true, error, std::move(file));
}

// The first call of kind `kind` (of any file) fails with `error`.
inline FileFault FailFirst(FileCall kind, int error) {
  return [kind, error, failed = false](const FileCallInfo& call) mutable {
    if (failed || call.call != kind) return 0;
    failed = true;
    return error;
  };
}

// Only the `n`th call fails, with `error`.
inline FileFault FailCall(int n, int error) {
  return [n, error](const FileCallInfo& call) { return call.index == n ? error : 0; };
}

#ifndef _WIN32
// Runs `work` in a child process that is killed (SIGKILL) just before its `n`th call of the
// file layer. True when the kill came; false when `work` completed first (exit status 0) or
// threw (exit status 2: the caller's expectations tell which is wrong).
inline bool KilledAtCall(int n, const std::function<void()>& work, int* exitStatus = nullptr) {
  const pid_t child = ::fork();
  if (child < 0) std::abort();
  if (child == 0) {
    SetFileFaultForTesting([n](const FileCallInfo& call) {
      if (call.index == n) ::raise(SIGKILL);
      return 0;
    });
    try {
      work();
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(0);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return true;
  if (exitStatus) *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return false;
}
#endif

}  // namespace vosk::testing
