// The file layer on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

#include "gamefolder/file_error.h"
#include "gamefolder/files.h"

namespace vosk {
namespace {

constexpr const char* kCannotRead = "Cannot read";
constexpr const char* kCannotWrite = "Cannot write";
constexpr const char* kNotRegular = "not a regular file";
constexpr int kMaxLinkHops = 40;  // as the system's own limit for a path

std::string TooLargeReason() {
  return "larger than " + std::to_string(kMaxWholeReadSize >> 20) +
         " MB, more than this program reads";
}

// Every system call of the layer, each asking the fault seam first. They return what the
// system call returns: -1 with errno set when the call (or the seam) fails.
class Calls {
 public:
  Calls(const std::string& file, bool writing) : file_(file), writing_(writing) {}

  int Open(const std::string& path, int flags, mode_t mode = 0) const {
    if (Faulted(FileCall::kOpen, path)) return -1;
    int fd;
    do {
      fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
  }
  int Fstat(int fd, const std::string& path, struct stat* info) const {
    return Faulted(FileCall::kStat, path) ? -1 : ::fstat(fd, info);
  }
  int Lstat(const std::string& path, struct stat* info) const {
    return Faulted(FileCall::kStat, path) ? -1 : ::lstat(path.c_str(), info);
  }
  ssize_t ReadLink(const std::string& path, char* buffer, std::size_t size) const {
    return Faulted(FileCall::kReadLink, path) ? -1 : ::readlink(path.c_str(), buffer, size);
  }
  // With the effective ids, as opening the file for writing would check.
  int MayWrite(const std::string& path) const {
    return Faulted(FileCall::kAccess, path) ? -1
                                            : ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS);
  }
  DIR* OpenFolder(const std::string& path) const {
    return Faulted(FileCall::kList, path) ? nullptr : ::opendir(path.c_str());
  }
  ssize_t Read(int fd, const std::string& path, char* buffer, std::size_t size) const {
    if (Faulted(FileCall::kRead, path)) return -1;
    ssize_t got;
    do {
      got = ::read(fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    return got;
  }
  ssize_t Pread(int fd, const std::string& path, char* buffer, std::size_t size,
                std::uint64_t offset) const {
    if (Faulted(FileCall::kRead, path)) return -1;
    ssize_t got;
    do {
      got = ::pread(fd, buffer, size, static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    return got;
  }
  ssize_t Write(int fd, const std::string& path, const char* bytes, std::size_t size) const {
    if (Faulted(FileCall::kWrite, path)) return -1;
    ssize_t written;
    do {
      written = ::write(fd, bytes, size);
    } while (written < 0 && errno == EINTR);
    return written;
  }
  ssize_t Pwrite(int fd, const std::string& path, const char* bytes, std::size_t size,
                 std::uint64_t offset) const {
    if (Faulted(FileCall::kWrite, path)) return -1;
    ssize_t written;
    do {
      written = ::pwrite(fd, bytes, size, static_cast<off_t>(offset));
    } while (written < 0 && errno == EINTR);
    return written;
  }
  int Sync(int fd, const std::string& path) const {
    return Faulted(FileCall::kSync, path) ? -1 : ::fsync(fd);
  }
  int Close(int fd, const std::string& path) const {
    if (Faulted(FileCall::kClose, path)) {
      const int error = errno;
      ::close(fd);
      errno = error;
      return -1;
    }
    return ::close(fd);
  }
  int Rename(const std::string& from, const std::string& to) const {
    return Faulted(FileCall::kRename, from) ? -1 : ::rename(from.c_str(), to.c_str());
  }
  int Unlink(const std::string& path) const {
    return Faulted(FileCall::kUnlink, path) ? -1 : ::unlink(path.c_str());
  }
  int Chmod(int fd, const std::string& path, mode_t mode) const {
    return Faulted(FileCall::kChmod, path) ? -1 : ::fchmod(fd, mode);
  }
  int Chown(int fd, const std::string& path, uid_t owner, gid_t group) const {
    return Faulted(FileCall::kChown, path) ? -1 : ::fchown(fd, owner, group);
  }
  int Truncate(int fd, const std::string& path, std::uint64_t size) const {
    return Faulted(FileCall::kTruncate, path) ? -1 : ::ftruncate(fd, static_cast<off_t>(size));
  }

 private:
  bool Faulted(FileCall call, const std::string& path) const {
    const int error = FileCallFault(call, path, file_, writing_);
    if (error == 0) return false;
    errno = error;
    return true;
  }

  const std::string& file_;
  bool writing_;
};

// An open descriptor, closed (through the seam) on every way out that did not close it.
class Descriptor {
 public:
  Descriptor(const Calls& calls, std::string path, int fd)
      : calls_(calls), path_(std::move(path)), fd_(fd) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // 0, or the errno of a failed close.
  int Close() {
    if (fd_ < 0) return 0;
    const int result = calls_.Close(fd_, path_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }
  // Hands the descriptor over, unclosed.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  const Calls& calls_;
  std::string path_;
  int fd_;
};

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Join(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// Writes all of `bytes`, retrying short writes. Returns 0 or an errno value.
int WriteAll(const Calls& calls, int fd, const std::string& path, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = calls.Write(fd, path, bytes.data(), bytes.size());
    if (written < 0) return errno;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// As WriteAll, at `offset`.
int PwriteAll(const Calls& calls, int fd, const std::string& path, std::string_view bytes,
              std::uint64_t offset) {
  while (!bytes.empty()) {
    const ssize_t written = calls.Pwrite(fd, path, bytes.data(), bytes.size(), offset);
    if (written < 0) return errno;
    bytes.remove_prefix(static_cast<std::size_t>(written));
    offset += static_cast<std::uint64_t>(written);
  }
  return 0;
}

// Opens a file for reading, refusing anything but a regular file (O_NONBLOCK: a FIFO must not
// wait for a writer; on a regular file it changes nothing). -1 when the file does not exist.
int OpenRegularForReading(const Calls& calls, const std::string& hostPath, struct stat* info) {
  const int fd = calls.Open(hostPath, O_RDONLY | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return -1;
    throw FileError(kCannotRead, hostPath, SystemReason(errno));
  }
  Descriptor file(calls, hostPath, fd);
  if (calls.Fstat(fd, hostPath, info) != 0) {
    throw FileError(kCannotRead, hostPath, SystemReason(errno));
  }
  if (S_ISDIR(info->st_mode)) throw FileError(kCannotRead, hostPath, SystemReason(EISDIR));
  if (!S_ISREG(info->st_mode)) throw FileError(kCannotRead, hostPath, kNotRegular);
  return file.Release();
}

std::uint64_t SizeOf(const struct stat& info) {
  return info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

// Reads the file from its start to its end: `begin(size)` once, then `sink(piece)` for each
// piece read. Throws FileError once more than `limit` bytes came. False for a missing file.
template <typename Begin, typename Sink>
bool ReadChunks(const std::string& hostPath, std::uint64_t limit, Begin begin, Sink sink) {
  const Calls calls(hostPath, false);
  struct stat info {};
  const int fd = OpenRegularForReading(calls, hostPath, &info);
  if (fd < 0) return false;
  Descriptor file(calls, hostPath, fd);
  const std::uint64_t size = SizeOf(info);
  if (size > limit) throw FileError(kCannotRead, hostPath, TooLargeReason());
  begin(size);
  // A small file takes one read into a buffer just past its size (the second read sees the
  // end); files of unknown size (/proc) or larger ones go in kReadChunkSize pieces.
  const std::size_t chunk =
      size > 0 && size < kReadChunkSize ? static_cast<std::size_t>(size) + 1 : kReadChunkSize;
  const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(chunk);
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t got = calls.Read(fd, hostPath, buffer.get(), chunk);
    if (got < 0) throw FileError(kCannotRead, hostPath, SystemReason(errno));
    if (got == 0) break;
    total += static_cast<std::uint64_t>(got);
    if (total > limit) throw FileError(kCannotRead, hostPath, TooLargeReason());
    sink(std::string_view(buffer.get(), static_cast<std::size_t>(got)));
  }
  file.Close();  // the bytes are in; a failing close of a reader loses nothing
  return true;
}

// ---- Atomic replace ----------------------------------------------------------------------

// The file a write through `hostPath` really changes: symlinks followed to their end.
struct Target {
  std::string path;
  bool exists = false;
  struct stat info {};
};

Target ResolveTarget(const Calls& calls, const std::string& hostPath) {
  Target target{hostPath};
  for (int hop = 0;; ++hop) {
    if (calls.Lstat(target.path, &target.info) != 0) {
      if (errno != ENOENT) throw FileError(kCannotWrite, hostPath, SystemReason(errno));
      return target;  // missing, or a dangling link's target: created as spelled
    }
    if (!S_ISLNK(target.info.st_mode)) {
      target.exists = true;
      return target;
    }
    if (hop == kMaxLinkHops) throw FileError(kCannotWrite, hostPath, SystemReason(ELOOP));
    std::vector<char> link(256);
    for (;;) {
      const ssize_t length = calls.ReadLink(target.path, link.data(), link.size());
      if (length < 0) throw FileError(kCannotWrite, hostPath, SystemReason(errno));
      if (static_cast<std::size_t>(length) < link.size()) {
        link.resize(static_cast<std::size_t>(length));
        break;
      }
      link.resize(link.size() * 2);
    }
    std::string next(link.begin(), link.end());
    target.path = !next.empty() && next[0] == '/' ? next : Join(FolderOf(target.path), next);
  }
}

// Refuses what writing in place would refuse, and what is not a plain file.
void RequireWritableFile(const Calls& calls, const std::string& hostPath, const Target& target) {
  if (!target.exists) return;
  if (S_ISDIR(target.info.st_mode)) throw FileError(kCannotWrite, hostPath, SystemReason(EISDIR));
  if (!S_ISREG(target.info.st_mode)) throw FileError(kCannotWrite, hostPath, kNotRegular);
  if (calls.MayWrite(target.path) != 0) {
    throw FileError(kCannotWrite, hostPath, SystemReason(errno));
  }
}

// ".NAME.voskedit-tmp-": every temporary of NAME starts so. Long names are cut so that the
// temporary's name stays within the system's limit.
std::string TemporaryPrefix(const std::string& name) {
  std::string prefix = ".";
  prefix.append(name, 0, std::min<std::size_t>(name.size(), 200));
  prefix.append(kTemporaryMark);
  return prefix;
}

// The writer's process id in a temporary's name ("PREFIX<pid>-<random>"), or 0.
pid_t WriterOf(std::string_view entry, std::string_view prefix) {
  if (!entry.starts_with(prefix)) return 0;
  entry.remove_prefix(prefix.size());
  const std::size_t dash = entry.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 9 || dash + 1 == entry.size()) {
    return 0;
  }
  pid_t pid = 0;
  for (const char c : entry.substr(0, dash)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  for (const char c : entry.substr(dash + 1)) {
    if (!(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'f')) return 0;
  }
  return pid;
}

// Removes the temporaries of a killed writer of this file. A temporary names its writer's
// process id; one whose process still runs (or this process: another thread) is being written
// and stays. Nothing here fails the write.
void RemoveLeftovers(const Calls& calls, const std::string& folder, const std::string& prefix) {
  DIR* listing = calls.OpenFolder(folder);
  if (!listing) return;
  std::vector<std::string> dead;
  while (const dirent* entry = ::readdir(listing)) {
    const pid_t writer = WriterOf(entry->d_name, prefix);
    if (writer <= 0 || writer == ::getpid()) continue;
    if (::kill(writer, 0) != 0 && errno == ESRCH) dead.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  for (const std::string& name : dead) calls.Unlink(Join(folder, name));
}

std::string RandomSuffix() {
  thread_local std::mt19937_64 random{std::random_device{}()};
  static constexpr char kHex[] = "0123456789abcdef";
  std::uint64_t bits = random();
  std::string suffix(12, '0');
  for (char& c : suffix) {
    c = kHex[bits & 15];
    bits >>= 4;
  }
  return suffix;
}

// One replacement of a file through a temporary beside it: the constructor checks the target
// and makes the temporary, Write adds bytes, Commit renames it over the target. Destroyed
// uncommitted, it removes the temporary.
class AtomicReplace {
 public:
  // `newMode`: the permissions of a file that does not exist yet (else the umask's default).
  AtomicReplace(const std::string& hostPath, std::optional<mode_t> newMode)
      : hostPath_(hostPath), calls_(hostPath_, true) {
    target_ = ResolveTarget(calls_, hostPath_);
    RequireWritableFile(calls_, hostPath_, target_);
    folder_ = FolderOf(target_.path);
    const std::string prefix = TemporaryPrefix(NameOf(target_.path));
    RemoveLeftovers(calls_, folder_, prefix);

    std::string pidPart = std::to_string(::getpid());
    pidPart += '-';
    // An existing file's bytes are never readable by others before its own mode is set.
    const mode_t createMode = target_.exists || newMode ? 0600 : 0666;
    for (int attempt = 0; fd_ < 0; ++attempt) {
      temporary_ = Join(folder_, prefix);
      temporary_ += pidPart;
      temporary_ += RandomSuffix();
      fd_ = calls_.Open(temporary_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, createMode);
      if (fd_ >= 0) break;
      if (errno == EEXIST && attempt < 100) continue;
      const int error = errno;
      temporary_.clear();
      if (target_.exists && (error == EACCES || error == EPERM)) {
        Fail(SystemReason(error) + " (no temporary file can be made in " + folder_ +
             ", and the file is never replaced without one)");
      }
      Fail(SystemReason(error));
    }
    if (target_.exists) {
      // Owner before mode: a change of owner may clear the set-id bits.
      if (calls_.Chown(fd_, temporary_, target_.info.st_uid, target_.info.st_gid) != 0) {
        const int error = errno;
        if (error == EPERM) {
          Fail(SystemReason(error) + " (a replacement could not keep the file's owner " +
               std::to_string(target_.info.st_uid) + ":" + std::to_string(target_.info.st_gid) +
               ")");
        }
        Fail(SystemReason(error));
      }
      if (calls_.Chmod(fd_, temporary_, target_.info.st_mode & 07777) != 0) Fail(errno);
    } else if (newMode) {
      if (calls_.Chmod(fd_, temporary_, *newMode) != 0) Fail(errno);
    }
  }

  ~AtomicReplace() { Abandon(); }
  AtomicReplace(const AtomicReplace&) = delete;
  AtomicReplace& operator=(const AtomicReplace&) = delete;

  void Write(std::string_view bytes) {
    if (const int error = WriteAll(calls_, fd_, temporary_, bytes)) Fail(error);
  }

  void Commit(bool sync = true) {
    if (sync && calls_.Sync(fd_, temporary_) != 0) Fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (calls_.Close(fd, temporary_) != 0) Fail(errno);
    if (calls_.Rename(temporary_, target_.path) != 0) Fail(errno);
    temporary_.clear();
    if (!sync) return;
    // Make the rename itself durable. The new content is in place already, and a folder
    // that cannot be synced is not a reason to call the write failed.
    const int folder = calls_.Open(folder_, O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
      calls_.Sync(folder, folder_);
      calls_.Close(folder, folder_);
    }
  }

 private:
  [[noreturn]] void Fail(int error) { Fail(SystemReason(error)); }
  [[noreturn]] void Fail(const std::string& reason) {
    Abandon();
    throw FileError(kCannotWrite, hostPath_, reason);
  }
  void Abandon() {
    if (fd_ >= 0) {
      calls_.Close(fd_, temporary_);
      fd_ = -1;
    }
    if (!temporary_.empty()) {
      calls_.Unlink(temporary_);
      temporary_.clear();
    }
  }

  const std::string& hostPath_;
  const Calls calls_;
  Target target_;
  std::string folder_;
  std::string temporary_;
  int fd_ = -1;
};

}  // namespace

std::optional<std::string> ReadFileIfExists(const std::string& hostPath) {
  // Reserved at the file's size and filled piece by piece: the whole is never zero-filled
  // first, and no second copy is held beside it.
  std::string bytes;
  const bool found = ReadChunks(
      hostPath, kMaxWholeReadSize,
      [&bytes](std::uint64_t size) { bytes.reserve(static_cast<std::size_t>(size)); },
      [&bytes](std::string_view piece) { bytes.append(piece); });
  if (!found) return std::nullopt;
  return bytes;
}

bool ReadFileChunksIfExists(const std::string& hostPath,
                            const std::function<void(std::string_view)>& sink) {
  return ReadChunks(
      hostPath, UINT64_MAX, [](std::uint64_t) {}, sink);
}

std::optional<FileSpan> ReadFileSpanIfExists(const std::string& hostPath, std::uint64_t offset,
                                             std::size_t count) {
  const Calls calls(hostPath, false);
  struct stat info {};
  const int fd = OpenRegularForReading(calls, hostPath, &info);
  if (fd < 0) return std::nullopt;
  Descriptor file(calls, hostPath, fd);
  FileSpan span;
  span.fileSize = SizeOf(info);
  if (offset >= span.fileSize) return span;
  if (count > span.fileSize - offset) count = static_cast<std::size_t>(span.fileSize - offset);
  if (count > kMaxWholeReadSize) throw FileError(kCannotRead, hostPath, TooLargeReason());
  span.bytes.resize(count);
  std::size_t filled = 0;
  while (filled < count) {
    const ssize_t got =
        calls.Pread(fd, hostPath, span.bytes.data() + filled, count - filled, offset + filled);
    if (got < 0) throw FileError(kCannotRead, hostPath, SystemReason(errno));
    if (got == 0) break;  // cut short meanwhile
    filled += static_cast<std::size_t>(got);
  }
  span.bytes.resize(filled);
  file.Close();
  return span;
}

void WriteFileAtomic(const std::string& hostPath, std::string_view bytes) {
  AtomicReplace replace(hostPath, std::nullopt);
  replace.Write(bytes);
  replace.Commit();
}

void WritePrivateFileAtomic(const std::string& hostPath, std::string_view bytes) {
  AtomicReplace replace(hostPath, static_cast<mode_t>(0600));
  replace.Write(bytes);
  replace.Commit(false);
}

void CopyFileAtomic(const std::string& sourceHostPath, const std::string& targetHostPath) {
  const Calls calls(sourceHostPath, false);
  struct stat info {};
  const int fd = OpenRegularForReading(calls, sourceHostPath, &info);
  if (fd < 0) throw FileError(kCannotRead, sourceHostPath, SystemReason(ENOENT));
  Descriptor source(calls, sourceHostPath, fd);
  AtomicReplace replace(targetHostPath, static_cast<mode_t>(info.st_mode & 0777));
  const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kReadChunkSize);
  for (;;) {
    const ssize_t got = calls.Read(fd, sourceHostPath, buffer.get(), kReadChunkSize);
    if (got < 0) throw FileError(kCannotRead, sourceHostPath, SystemReason(errno));
    if (got == 0) break;
    replace.Write(std::string_view(buffer.get(), static_cast<std::size_t>(got)));
  }
  source.Close();
  replace.Commit();
}

void PatchFileSpan(const std::string& hostPath, std::uint64_t offset, std::size_t size,
                   const std::function<void(std::string& span)>& edit) {
  const Calls calls(hostPath, true);
  const Target target = ResolveTarget(calls, hostPath);
  if (!target.exists) {
    // A new file is written whole and atomically, so that a kill never leaves it half made.
    if (offset > kMaxWholeReadSize) throw FileError(kCannotWrite, hostPath, SystemReason(EFBIG));
    std::string span(size, '\0');
    edit(span);
    if (span.size() != size) throw std::length_error("the span changed its length");
    std::string bytes(static_cast<std::size_t>(offset), '\0');
    bytes += span;
    WriteFileAtomic(hostPath, bytes);
    return;
  }
  if (S_ISDIR(target.info.st_mode)) throw FileError(kCannotWrite, hostPath, SystemReason(EISDIR));
  if (!S_ISREG(target.info.st_mode)) throw FileError(kCannotWrite, hostPath, kNotRegular);
  const int fd = calls.Open(target.path, O_RDWR | O_NOFOLLOW);
  if (fd < 0) throw FileError(kCannotWrite, hostPath, SystemReason(errno));
  Descriptor file(calls, target.path, fd);

  // After the span was written: the old span and the old length go back.
  std::string old;
  std::uint64_t oldSize = 0;
  bool written = false;
  const auto fail = [&](const std::string& reason) {
    if (written) {
      PwriteAll(calls, fd, target.path, old, offset);
      if (offset + size > oldSize) calls.Truncate(fd, target.path, oldSize);
      calls.Sync(fd, target.path);
    }
    throw FileError(kCannotWrite, hostPath, reason);
  };

  struct stat info {};
  if (calls.Fstat(fd, target.path, &info) != 0) fail(SystemReason(errno));
  if (!S_ISREG(info.st_mode)) fail(kNotRegular);
  oldSize = SizeOf(info);
  if (offset < oldSize) {
    old.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, oldSize - offset)));
    std::size_t filled = 0;
    while (filled < old.size()) {
      const ssize_t got =
          calls.Pread(fd, target.path, old.data() + filled, old.size() - filled, offset + filled);
      if (got < 0) fail(SystemReason(errno));
      if (got == 0) break;
      filled += static_cast<std::size_t>(got);
    }
    old.resize(filled);
  }
  std::string span = old;
  span.resize(size, '\0');
  edit(span);
  if (span.size() != size) throw std::length_error("the span changed its length");

  written = true;
  if (const int error = PwriteAll(calls, fd, target.path, span, offset)) {
    fail(SystemReason(error));
  }
  if (calls.Sync(fd, target.path) != 0) fail(SystemReason(errno));
  file.Close();  // synced: a failing close loses nothing
}

bool IsRegularFile(const std::string& hostPath) {
  struct stat info {};
  return !hostPath.empty() && ::stat(hostPath.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsDirectory(const std::string& hostPath) {
  struct stat info {};
  return !hostPath.empty() && ::stat(hostPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace vosk

// ---- Kinds, listings and checks for the start pages ------------------------------------------

namespace vosk {

PathKind PathKindOf(const std::string& hostPath) {
  struct stat info {};
  int error = FileCallFault(FileCall::kStat, hostPath, hostPath, false);
  if (error == 0 && ::stat(hostPath.c_str(), &info) != 0) error = errno;
  if (error == ENOENT || error == ENOTDIR) return PathKind::kMissing;
  if (error != 0) throw FileError(kCannotRead, hostPath, SystemReason(error));
  if (S_ISREG(info.st_mode)) return PathKind::kFile;
  if (S_ISDIR(info.st_mode)) return PathKind::kFolder;
  return PathKind::kOther;
}

std::vector<std::string> ListFolder(const std::string& hostPath) {
  const Calls calls(hostPath, false);
  DIR* listing = calls.OpenFolder(hostPath);
  if (!listing) throw FileError(kCannotRead, hostPath, SystemReason(errno));
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (!entry) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const int error = errno;
  ::closedir(listing);
  if (error != 0) throw FileError(kCannotRead, hostPath, SystemReason(error));
  std::sort(names.begin(), names.end());
  return names;
}

void RequireReplaceable(const std::string& hostPath) {
  const Calls calls(hostPath, true);
  const Target target = ResolveTarget(calls, hostPath);
  RequireWritableFile(calls, hostPath, target);
  if (!target.exists) return;
  const std::string folder = FolderOf(target.path);
  if (calls.MayWrite(folder) != 0) {
    throw FileError(kCannotWrite, hostPath,
                    SystemReason(errno) + " (no temporary file can be made in " + folder +
                        ", and the file is never replaced without one)");
  }
  const uid_t self = ::geteuid();
  if (self != 0 && target.info.st_uid != self) {
    throw FileError(kCannotWrite, hostPath,
                    SystemReason(EPERM) + " (a replacement could not keep the file's owner " +
                        std::to_string(target.info.st_uid) + ":" +
                        std::to_string(target.info.st_gid) + ")");
  }
}

void RemoveFile(const std::string& hostPath) {
  const Calls calls(hostPath, true);
  if (calls.Unlink(hostPath) != 0 && errno != ENOENT) {
    throw FileError(kCannotWrite, hostPath, SystemReason(errno));
  }
}

}  // namespace vosk
