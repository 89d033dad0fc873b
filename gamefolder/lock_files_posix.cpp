// Lock files on POSIX systems: flock on a file opened without following links.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "gamefolder/file_error.h"
#include "gamefolder/files.h"
#include "gamefolder/files_platform.h"
#include "gamefolder/lock_files.h"

namespace vosk {
namespace {

// The errno the fault seam asks for (0: let the call run). A lock file is written.
int Fault(FileCall call, const std::string& path, const std::string& file, bool writing = true) {
  return static_cast<int>(platform::Seam({file, writing}, call, path).code);
}

[[noreturn]] void Fail(const char* action, const std::string& path, int error) {
  throw FileError(action, path, SystemReason(error));
}

}  // namespace

void MakePrivateFolders(const std::string& hostFolder) {
  std::string part;
  std::size_t at = 0;
  while (at <= hostFolder.size()) {
    std::size_t slash = hostFolder.find('/', at);
    if (slash == std::string::npos) slash = hostFolder.size();
    part = hostFolder.substr(0, slash);
    at = slash + 1;
    if (part.empty() || part.back() == '/' || part.ends_with("/.") || part == ".") continue;
    const bool last =
        at > hostFolder.size() || hostFolder.find_first_not_of('/', at) == std::string::npos;
    struct stat info {};
    int error = Fault(FileCall::kStat, part, hostFolder, false);
    // The folders on the way may be links (a home folder often is); the last may not.
    if (error == 0)
      error = (last ? ::lstat(part.c_str(), &info) : ::stat(part.c_str(), &info)) == 0 ? 0 : errno;
    if (error == 0) {
      if (!S_ISDIR(info.st_mode))
        Fail(platform::kCannotMakeFolder, part, S_ISLNK(info.st_mode) ? ELOOP : ENOTDIR);
      if (last) return;
      continue;
    }
    if (error != ENOENT) Fail(platform::kCannotMakeFolder, part, error);
    error = Fault(FileCall::kMakeFolder, part, hostFolder);
    if (error == 0) error = ::mkdir(part.c_str(), 0700) == 0 ? 0 : errno;
    if (error == EEXIST && ::lstat(part.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      if (last) return;  // made meanwhile by another process
      continue;
    }
    if (error != 0) Fail(platform::kCannotMakeFolder, part, error);
    // Only a folder made here is given to the user alone, whatever the umask left of 0700.
    error = Fault(FileCall::kChmod, part, hostFolder);
    if (error == 0) error = ::chmod(part.c_str(), 0700) == 0 ? 0 : errno;
    if (error != 0) Fail(platform::kCannotMakeFolder, part, error);
    if (last) return;
  }
}

LockFile::LockFile(std::string hostPath) : path_(std::move(hostPath)), handle_(-1) {
  int error = Fault(FileCall::kOpen, path_, path_);
  int fd = -1;
  if (error == 0) {
    do {
      fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                  0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) error = errno;
  }
  if (error != 0) Fail(platform::kCannotOpenLock, path_, error);
  struct stat info {};
  error = Fault(FileCall::kStat, path_, path_);
  if (error == 0 && ::fstat(fd, &info) != 0) error = errno;
  if (error == 0 && !S_ISREG(info.st_mode)) error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
  if (error != 0) {
    ::close(fd);
    if (error == EINVAL) throw FileError(platform::kCannotOpenLock, path_, "not a regular file");
    Fail(platform::kCannotOpenLock, path_, error);
  }
  handle_ = fd;
}

LockFile::~LockFile() {
  // Closing the last descriptor of the open file lets go of the lock.
  ::close(static_cast<int>(handle_));
}

bool LockFile::TryLock() {
  if (locked_) return true;
  int error = Fault(FileCall::kLock, path_, path_);
  if (error == 0) {
    int result;
    do {
      result = ::flock(static_cast<int>(handle_), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) error = errno;
  }
  if (error == EWOULDBLOCK || error == EAGAIN) return false;
  if (error != 0) Fail(platform::kCannotLock, path_, error);
  locked_ = true;
  return true;
}

void LockFile::Unlock() {
  if (!locked_) return;
  locked_ = false;
  if (Fault(FileCall::kLock, path_, path_) == 0) ::flock(static_cast<int>(handle_), LOCK_UN);
}

void LockFile::WriteHolder() {
  const int fd = static_cast<int>(handle_);
  const std::string text = std::to_string(CurrentProcessId()) + "\n";
  // The id is written over the old one and the file cut only when the old one was longer.
  // Cutting a file that has bytes waits on the journal on some filesystems (ext4 puts the
  // inode on its orphan list), and would cost every save a few milliseconds; ids mostly have
  // the same number of digits from one run to the next. A reader between the two calls still
  // finds this id on the first line.
  int error = Fault(FileCall::kWrite, path_, path_);
  if (error == 0) {
    ssize_t written;
    do {
      written = ::pwrite(fd, text.data(), text.size(), 0);
    } while (written < 0 && errno == EINTR);
    if (written < 0)
      error = errno;
    else if (static_cast<std::size_t>(written) != text.size())
      error = ENOSPC;
  }
  struct stat info {};
  if (error == 0) error = Fault(FileCall::kStat, path_, path_);
  if (error == 0 && ::fstat(fd, &info) != 0) error = errno;
  if (error == 0 && info.st_size > static_cast<off_t>(text.size())) {
    error = Fault(FileCall::kTruncate, path_, path_);
    if (error == 0 && ::ftruncate(fd, static_cast<off_t>(text.size())) != 0) error = errno;
  }
  if (error != 0) Fail(platform::kCannotWrite, path_, error);
}

std::int64_t LockFile::ReadHolder() const {
  if (Fault(FileCall::kRead, path_, path_, false) != 0) return 0;
  char text[32];
  ssize_t got;
  do {
    got = ::pread(static_cast<int>(handle_), text, sizeof text, 0);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return 0;
  return platform::ProcessIdIn(std::string_view(text, static_cast<std::size_t>(got)));
}

const char kHostFolderSeparator = '/';

}  // namespace vosk
