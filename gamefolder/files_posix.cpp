// The file layer's steps on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "gamefolder/file_error.h"
#include "gamefolder/files_platform.h"

namespace vosk::platform {
namespace {

constexpr int kMaxLinkHops = 40;  // as the system's own limit for a path

// True (with errno set) when the seam fails the call.
bool Faulted(const Io& io, FileCall call, const std::string& path) {
  return !Seam(io, call, path).ok();
}

Error ErrorOf(int error) {
  switch (error) {
    case ENOENT:
      return Error::kMissing;
    case EEXIST:
      return Error::kExists;
    case EACCES:
    case EPERM:
      return Error::kDenied;
    default:
      return Error::kOther;
  }
}

Status Failed(int error) {
  return SystemError(static_cast<unsigned long>(error));
}
Status Failed(std::string reason) {
  return {Error::kOther, std::move(reason)};
}

int FdOf(Handle file) {
  return static_cast<int>(file);
}

int OpenFd(const Io& io, const std::string& path, int flags, mode_t mode = 0) {
  if (Faulted(io, FileCall::kOpen, path)) return -1;
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int Fstat(const Io& io, int fd, const std::string& path, struct stat* info) {
  return Faulted(io, FileCall::kStat, path) ? -1 : ::fstat(fd, info);
}

std::uint64_t SizeOf(const struct stat& info) {
  return info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

// Refuses what is no regular file: a folder by its own reason.
Status RequireRegular(mode_t mode) {
  if (S_ISDIR(mode)) return Failed(EISDIR);
  if (!S_ISREG(mode)) return Failed(kNotRegular);
  return {};
}

// Opens and checks a file with `flags`; a failure closes it again.
Status OpenRegular(const Io& io, const std::string& path, int flags, Handle* file,
                   struct stat* info) {
  const int fd = OpenFd(io, path, flags);
  if (fd < 0) return LastError();
  Status status;
  if (Fstat(io, fd, path, info) != 0) {
    status = LastError();
  } else {
    status = RequireRegular(info->st_mode);
  }
  if (!status.ok()) {
    Close(io, fd, path);
    return status;
  }
  *file = fd;
  return {};
}

std::string UserName(uid_t uid) {
  std::vector<char> buffer(4096);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
    return found->pw_name;
  }
  return "user " + std::to_string(uid);
}

// A link is followed only when the user (or root) made it, and only to a file of the link's
// owner: otherwise another user who may write the folder could aim the write at any file the
// user may write.
void RequireFollowable(const std::string& hostPath, const std::string& link, uid_t linkOwner,
                       const struct stat* target) {
  const uid_t self = ::geteuid();
  const bool trusted = linkOwner == self || linkOwner == 0;
  if (trusted && (!target || target->st_uid == linkOwner)) return;
  std::string reason = (link == hostPath ? "it" : link) + " is a link owned by " +
                       UserName(linkOwner) + " (uid " + std::to_string(linkOwner) + ")";
  if (trusted) {
    reason += " and its target by " + UserName(target->st_uid) + " (uid " +
              std::to_string(target->st_uid) + "); a link is followed only to its owner's files";
  } else {
    reason += "; only links of " + UserName(self) + " or root are followed";
  }
  throw FileError(kCannotWrite, hostPath, reason);
}

bool InGroups(gid_t group) {
  if (group == ::getegid()) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = ::getgroups(count, groups.data());
  for (int i = 0; i < got; ++i) {
    if (groups[static_cast<std::size_t>(i)] == group) return true;
  }
  return false;
}

}  // namespace

Status Seam(const Io& io, FileCall call, const std::string& path) {
  const int error = FileCallFault(call, path, io.file, io.writing);
  if (error == 0) return {};
  errno = error;
  return Failed(error);
}

Status LastError() {
  return Failed(errno);
}

Status SystemError(unsigned long code) {
  const int error = static_cast<int>(code);
  return {ErrorOf(error), SystemReason(error), code};
}

Status OpenForReading(const Io& io, const std::string& path, Handle* file, std::uint64_t* size,
                      std::uint32_t* permissions) {
  // O_NONBLOCK: a FIFO must not wait for a writer; on a regular file it changes nothing.
  struct stat info {};
  const Status status = OpenRegular(io, path, O_RDONLY | O_NONBLOCK, file, &info);
  if (!status.ok()) return status;
  *size = SizeOf(info);
  *permissions = info.st_mode & 0777;
  return {};
}

Status OpenForPatch(const Io& io, const std::string& path, Handle* file, std::uint64_t* size) {
  struct stat info {};
  const Status status = OpenRegular(io, path, O_RDWR | O_NOFOLLOW, file, &info);
  if (status.ok()) *size = SizeOf(info);
  return status;
}

Status Read(const Io& io, Handle file, const std::string& path, char* buffer, std::size_t size,
            std::size_t* got, const std::uint64_t* offset) {
  if (Faulted(io, FileCall::kRead, path)) return LastError();
  ssize_t result;
  do {
    result = offset ? ::pread(FdOf(file), buffer, size, static_cast<off_t>(*offset))
                    : ::read(FdOf(file), buffer, size);
  } while (result < 0 && errno == EINTR);
  if (result < 0) return LastError();
  *got = static_cast<std::size_t>(result);
  return {};
}

Status Write(const Io& io, Handle file, const std::string& path, const char* bytes,
             std::size_t size, std::size_t* written, const std::uint64_t* offset) {
  if (Faulted(io, FileCall::kWrite, path)) return LastError();
  ssize_t result;
  do {
    result = offset ? ::pwrite(FdOf(file), bytes, size, static_cast<off_t>(*offset))
                    : ::write(FdOf(file), bytes, size);
  } while (result < 0 && errno == EINTR);
  if (result < 0) return LastError();
  *written = static_cast<std::size_t>(result);
  return {};
}

Status Sync(const Io& io, Handle file, const std::string& path) {
  if (Faulted(io, FileCall::kSync, path) || ::fsync(FdOf(file)) != 0) return LastError();
  return {};
}

void StartWriteback(Handle file) {
#ifdef __linux__
  ::sync_file_range(FdOf(file), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)file;
#endif
}

Status Close(const Io& io, Handle file, const std::string& path) {
  if (Faulted(io, FileCall::kClose, path)) {
    const int error = errno;
    ::close(FdOf(file));
    return Failed(error);
  }
  if (::close(FdOf(file)) != 0) return LastError();
  return {};
}

#ifdef __linux__
namespace {

// Local file systems whose files only this machine's programs change, each of them through the
// system, which a lease holds back.
bool LeasesHold(const struct statfs& fs) {
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
    case 0xF2F52010:  // f2fs
      return true;
    default:
      return false;
  }
}

}  // namespace
#endif

bool HoldMapped(const std::string& path, Held* held) {
#ifdef __linux__
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat info {};
  struct statfs fs {};
  // The lease is broken by a signal: SIGURG, which is ignored unless a program asks for it,
  // rather than SIGIO, which would end this one. A file already open for writing gets none.
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::fstatfs(fd, &fs) == 0 &&
            LeasesHold(fs) && ::fcntl(fd, F_SETSIG, SIGURG) == 0 &&
            ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
  const bool leased = ok;
  // Its size once held: a write that ended just before the lease counts.
  ok = ok && ::fstat(fd, &info) == 0 && info.st_size > 0 &&
       static_cast<std::uint64_t>(info.st_size) <= SIZE_MAX;
  void* data = MAP_FAILED;
  if (ok) {
    // Not populated here: the passes over a large file run in parts at once, and each part's
    // pages are mapped as it meets them, beside the others, rather than all first in one go.
    data = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  }
  if (data == MAP_FAILED) {
    if (leased) ::fcntl(fd, F_SETLEASE, F_UNLCK);
    ::close(fd);
    return false;
  }
  held->file = fd;
  held->data = static_cast<const char*>(data);
  held->size = static_cast<std::size_t>(info.st_size);
  held->device = static_cast<std::uint64_t>(info.st_dev);
  held->inode = static_cast<std::uint64_t>(info.st_ino);
  return true;
#else
  (void)path;
  (void)held;
  return false;
#endif
}

bool LeaseHeld(const Held& held) {
#ifdef __linux__
  return ::fcntl(FdOf(held.file), F_GETLEASE) == F_RDLCK;
#else
  (void)held;
  return false;
#endif
}

void ReleaseHeld(Held& held) {
  if (held.data) ::munmap(const_cast<char*>(held.data), held.size);
  if (held.file != kNoHandle) ::close(FdOf(held.file));  // the lease goes with the descriptor
  held = {};
}

bool NamesHeld(const std::string& path, const Held& held) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 &&
         static_cast<std::uint64_t>(info.st_dev) == held.device &&
         static_cast<std::uint64_t>(info.st_ino) == held.inode;
}

void PrepareForFill(char* data, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
  // Only whole pages within the range; an old kernel refuses the advice, which changes nothing.
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) / page * page;
  if (end > begin) {
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
  }
#else
  (void)data;
  (void)size;
#endif
}

Status Truncate(const Io& io, Handle file, const std::string& path, std::uint64_t size) {
  if (Faulted(io, FileCall::kTruncate, path) ||
      ::ftruncate(FdOf(file), static_cast<off_t>(size)) != 0) {
    return LastError();
  }
  return {};
}

Status ListNames(const Io& io, const std::string& folder, std::vector<std::string>* names) {
  if (Faulted(io, FileCall::kList, folder)) return LastError();
  DIR* listing = ::opendir(folder.c_str());
  if (!listing) return LastError();
  Status status;
  for (;;) {
    if (Faulted(io, FileCall::kList, folder)) {
      status = LastError();
      break;
    }
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (!entry) {
      if (errno != 0) status = LastError();
      break;
    }
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names->emplace_back(name);
  }
  ::closedir(listing);
  return status;
}

Status Remove(const Io& io, const std::string& path) {
  if (Faulted(io, FileCall::kUnlink, path) || ::unlink(path.c_str()) != 0) return LastError();
  return {};
}

PathKind KindOf(const Io& io, const std::string& path) {
  struct stat info {};
  if (Faulted(io, FileCall::kStat, path) || ::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return PathKind::kMissing;
    throw FileError(kCannotRead, path, SystemReason(errno));
  }
  if (S_ISREG(info.st_mode)) return PathKind::kFile;
  if (S_ISDIR(info.st_mode)) return PathKind::kFolder;
  return PathKind::kOther;
}

Target ResolveWriteTarget(const Io& io, const std::string& hostPath, bool followLinks) {
  Target target{hostPath};
  // The last link on the way, whose owner the target must have.
  std::optional<std::pair<std::string, uid_t>> link;
  for (int hop = 0;; ++hop) {
    struct stat info {};
    if (Faulted(io, FileCall::kStat, target.path) || ::lstat(target.path.c_str(), &info) != 0) {
      if (errno != ENOENT) throw FileError(kCannotWrite, hostPath, SystemReason(errno));
      // Missing, or a dangling link's target: created as spelled, by the user.
      if (link) RequireFollowable(hostPath, link->first, link->second, nullptr);
      return target;
    }
    if (!S_ISLNK(info.st_mode)) {
      if (link) RequireFollowable(hostPath, link->first, link->second, &info);
      const Status regular = RequireRegular(info.st_mode);
      if (!regular.ok()) throw FileError(kCannotWrite, hostPath, regular.reason);
      target.exists = true;
      target.mode = info.st_mode;
      target.owner = info.st_uid;
      target.group = info.st_gid;
      return target;
    }
    if (!followLinks) return target;  // replaced by the rename, as a missing file is made
    RequireFollowable(hostPath, target.path, info.st_uid, nullptr);
    if (link) RequireFollowable(hostPath, link->first, link->second, &info);
    link.emplace(target.path, info.st_uid);
    if (hop == kMaxLinkHops) throw FileError(kCannotWrite, hostPath, SystemReason(ELOOP));
    std::vector<char> text(256);
    for (;;) {
      if (Faulted(io, FileCall::kReadLink, target.path)) {
        throw FileError(kCannotWrite, hostPath, SystemReason(errno));
      }
      const ssize_t length = ::readlink(target.path.c_str(), text.data(), text.size());
      if (length < 0) throw FileError(kCannotWrite, hostPath, SystemReason(errno));
      if (static_cast<std::size_t>(length) < text.size()) {
        text.resize(static_cast<std::size_t>(length));
        break;
      }
      text.resize(text.size() * 2);
    }
    std::string next(text.begin(), text.end());
    target.path = !next.empty() && next[0] == '/' ? next : Join(FolderOf(target.path), next);
  }
}

void RequireReplaceableTarget(const Io& io, const std::string& hostPath, Target& target) {
  const std::string folder = FolderOf(target.path);
  // With the effective ids, as opening the file for writing would check.
  const auto mayWrite = [&io](const std::string& path, int mode) {
    return !Faulted(io, FileCall::kAccess, path) &&
           ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
  };
  if (target.exists && !mayWrite(target.path, W_OK)) {
    throw FileError(kCannotWrite, hostPath, SystemReason(errno));
  }
  if (!mayWrite(folder, W_OK | X_OK)) {
    const int error = errno;
    std::string reason = SystemReason(error);
    if (target.exists && ErrorOf(error) == Error::kDenied) {
      reason += " (no temporary file can be made in " + folder +
                ", and the file is never replaced without one)";
    }
    throw FileError(kCannotWrite, hostPath, reason);
  }
  if (target.exists && ::geteuid() != 0 &&
      (target.owner != ::geteuid() || !InGroups(static_cast<gid_t>(target.group)))) {
    throw FileError(kCannotWrite, hostPath,
                    SystemReason(EPERM) + " (a replacement could not keep the file's owner " +
                        std::to_string(target.owner) + ":" + std::to_string(target.group) + ")");
  }
}

Status CreateTemporary(const Io& io, const std::string& temporary, const Target& target,
                       const std::optional<std::uint32_t>& permissions, Handle* file) {
  // An existing file's bytes are never readable by others before its own mode is set.
  const mode_t mode = target.exists || permissions ? 0600 : 0666;
  const int fd = OpenFd(io, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
  if (fd < 0) return LastError();
  *file = fd;
  return {};
}

Status PrepareTemporary(const Io& io, Handle file, const std::string& temporary,
                        const Target& target, const std::optional<std::uint32_t>& permissions) {
  const int fd = FdOf(file);
  if (target.exists) {
    // Owner before mode: a change of owner may clear the set-id bits.
    if (Faulted(io, FileCall::kChown, temporary) ||
        ::fchown(fd, static_cast<uid_t>(target.owner), static_cast<gid_t>(target.group)) != 0) {
      const int error = errno;
      if (error != EPERM) return Failed(error);
      return Failed(SystemReason(error) + " (a replacement could not keep the file's owner " +
                    std::to_string(target.owner) + ":" + std::to_string(target.group) + ")");
    }
    if (Faulted(io, FileCall::kChmod, temporary) || ::fchmod(fd, target.mode & 07777) != 0) {
      return LastError();
    }
  } else if (permissions) {
    if (Faulted(io, FileCall::kChmod, temporary) || ::fchmod(fd, *permissions) != 0) {
      return LastError();
    }
  }
  return {};
}

Status Install(const Io& io, const std::string& temporary, const Target& target,
               const std::optional<std::uint32_t>&) {
  if (Faulted(io, FileCall::kRename, temporary) ||
      ::rename(temporary.c_str(), target.path.c_str()) != 0) {
    return LastError();
  }
  return {};
}

Status SyncFolder(const Io& io, const std::string& folder) {
  const int fd = OpenFd(io, folder, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return LastError();
  const Status synced = Sync(io, fd, folder);
  Close(io, fd, folder);
  return synced;
}

std::optional<std::uint32_t> PrivatePermissions() {
  return 0600;
}

std::uint64_t ProcessId() {
  return static_cast<std::uint64_t>(::getpid());
}

bool ProcessRuns(std::uint64_t pid) {
  if (pid > static_cast<std::uint64_t>(INT32_MAX)) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

const std::string_view kSeparators = "/";
const char kSeparator = '/';
const bool kDriveRoots = false;

}  // namespace vosk::platform
