// The store's file calls on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "gamefolder/file_error.h"
#include "gamefolder/files.h"
#include "gamefolder/files_platform.h"
#include "gamefolder/store_files.h"

namespace vosk {
namespace {

using platform::kCannotRead;
using platform::kCannotWrite;

// Asks the fault seam first; false with errno set when the call is to fail.
bool Allowed(FileCall call, const std::string& path, bool writing) {
  return platform::Seam({path, writing}, call, path).ok();
}

// Asks the seam once, then repeats the call itself for as long as a signal interrupts it.
// O_CLOEXEC keeps the descriptor out of programs started later, and O_NOCTTY keeps a terminal
// opened by path from becoming the controlling one.
int Open(const std::string& path, int flags, bool writing, mode_t mode = 0) {
  if (!Allowed(FileCall::kOpen, path, writing)) return -1;
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// A link is reported as itself, never as its target. A fault from the seam looks like a failed
// lstat, -1 with errno set, so callers need one check for both.
int Lstat(const std::string& path, struct stat* info, bool writing) {
  return Allowed(FileCall::kStat, path, writing) ? ::lstat(path.c_str(), info) : -1;
}

int Fstat(int fd, const std::string& path, struct stat* info, bool writing) {
  return Allowed(FileCall::kStat, path, writing) ? ::fstat(fd, info) : -1;
}

int Close(int fd, const std::string& path, bool writing) {
  if (!Allowed(FileCall::kClose, path, writing)) {
    // The descriptor is closed for real even when the seam orders a failure, so a simulated fault
    // leaks nothing. The seam's errno is kept aside because this close may overwrite it.
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return ::close(fd);
}

int Unlink(const std::string& path) {
  return Allowed(FileCall::kUnlink, path, true) ? ::unlink(path.c_str()) : -1;
}

// Closed on every way out.
class Fd {
 public:
  Fd(std::string path, int fd, bool writing) : path_(std::move(path)), fd_(fd), writing_(writing) {}
  ~Fd() { Close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Gives 0 or the errno of the failed close. A second call, or the destructor after an explicit
  // call, finds fd_ at -1 and does nothing.
  int Close() {
    if (fd_ < 0) return 0;
    const int result = vosk::Close(fd_, path_, writing_);
    // Forgotten even when the close failed: the system may already have given the number to
    // another file, which a second close would hit.
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  std::string path_;
  int fd_;
  bool writing_;
};

// Expects a mode from a call that does not follow links; otherwise kLink could not come out.
// Pipes, sockets and devices end up as kOther.
EntryKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kFile;
  if (S_ISDIR(mode)) return EntryKind::kFolder;
  if (S_ISLNK(mode)) return EntryKind::kLink;
  return EntryKind::kOther;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

}  // namespace

// Links in the part of the path that exists are resolved and the rest is only tidied, so a folder
// not made yet has a name too. With /games linked to /data, "/games/new" becomes "/data/new".
std::string StableFolderName(const std::string& path) {
  std::error_code ec;
  // The links are looked at as a stat would: through the fault seam. A path that cannot be
  // looked at is named by its text alone.
  std::filesystem::path folder;
  if (Allowed(FileCall::kStat, path, false)) {
    folder = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  } else {
    // Sets the same error flag a failed resolution would, so both cases share the fallback below.
    // That one works on text alone: "a/./b/../c" becomes "a/c" and stays relative.
    ec = std::make_error_code(std::errc::io_error);
  }
  if (ec) folder = std::filesystem::path(path).lexically_normal();
  return folder.generic_string();
}

// No value means there is no such folder, an empty list means a folder without entries, and any
// other trouble throws. Entries come in the order the system hands them out, unsorted.
std::optional<std::vector<FolderEntry>> ListFolderEntries(const std::string& folder) {
  if (!Allowed(FileCall::kList, folder, false)) {
    throw FileError(kCannotRead, folder, SystemReason(errno));
  }
  const int fd = Open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW, false);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    // Opening a link with O_NOFOLLOW can fail with ELOOP, whose text speaks of too many links. The
    // message says instead that this is not a folder.
    throw FileError(kCannotRead, folder, SystemReason(errno == ELOOP ? ENOTDIR : errno));
  }
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    // Only a successful fdopendir takes over the descriptor, so after a failure it is still ours
    // to close. From the next step on, closedir closes both.
    const int error = errno;
    ::close(fd);
    throw FileError(kCannotRead, folder, SystemReason(error));
  }
  const std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, ::closedir);
  std::vector<FolderEntry> entries;
  for (;;) {
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared on each round because the calls below may have left a value in it.
    errno = 0;
    const dirent* item = ::readdir(dir);
    if (!item) {
      if (errno != 0) throw FileError(kCannotRead, folder, SystemReason(errno));
      break;
    }
    const std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    FolderEntry entry{name};
    struct stat info {};
    const std::string path = JoinPath(folder, name);
    // Looks the name up relative to the open folder, so the entry belongs to the folder being
    // listed even if that one is renamed meanwhile. The joined path serves the seam and the
    // messages.
    if (!Allowed(FileCall::kStat, path, false) ||
        ::fstatat(::dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // gone meanwhile
      throw FileError(kCannotRead, path, SystemReason(errno));
    }
    entry.kind = KindOf(info.st_mode);
    // Only a regular file gets its size; for the other kinds the entry keeps its default.
    if (entry.kind == EntryKind::kFile) entry.size = static_cast<std::uint64_t>(info.st_size);
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Only ENOENT counts as absent. A path that leads through a regular file fails with ENOTDIR and
// throws.
std::optional<EntryKind> EntryKindOf(const std::string& path) {
  struct stat info {};
  if (Lstat(path, &info, false) != 0) {
    if (errno == ENOENT) return std::nullopt;
    throw FileError(kCannotRead, path, SystemReason(errno));
  }
  return KindOf(info.st_mode);
}

std::optional<std::string> ReadFileNoFollow(const std::string& path) {
  // Without O_NONBLOCK, opening a pipe that nobody writes to would wait for a writer. This way the
  // open returns and the check for a regular file below turns the pipe down.
  const int fd = Open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK, false);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw FileError(kCannotRead, path,
                    errno == ELOOP ? "a link, which is not followed" : SystemReason(errno));
  }
  Fd file(path, fd, false);
  struct stat info {};
  // Asks about the open descriptor, not the path, so kind and size belong to the very file that is
  // read even if the name is given to another one meanwhile.
  if (Fstat(fd, path, &info, false) != 0) throw FileError(kCannotRead, path, SystemReason(errno));
  if (!S_ISREG(info.st_mode)) throw FileError(kCannotRead, path, "not a regular file");
  if (static_cast<std::uint64_t>(info.st_size) > kMaxWholeReadSize) {
    throw FileError(kCannotRead, path, "larger than this program reads");
  }
  std::string bytes;
  // The spare byte lets the end show without growing the buffer: for 10 bytes the buffer is 11,
  // the first read brings 10, the second asks for 1 and gets 0. A file that reports size 0 but has
  // content starts at 1 byte and doubles.
  bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
  std::size_t have = 0;
  for (;;) {
    if (have == bytes.size()) bytes.resize(bytes.size() * 2);
    if (!Allowed(FileCall::kRead, path, false)) {
      throw FileError(kCannotRead, path, SystemReason(errno));
    }
    ssize_t got;
    do {
      got = ::read(fd, bytes.data() + have, bytes.size() - have);
    } while (got < 0 && errno == EINTR);
    if (got < 0) throw FileError(kCannotRead, path, SystemReason(errno));
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
    // The size was checked before reading, but the file may grow during it. Checking after each
    // read keeps the buffer from growing without bound.
    if (have > kMaxWholeReadSize) throw FileError(kCannotRead, path, "larger than it was");
  }
  bytes.resize(have);
  file.Close();
  return bytes;
}

// True when this call made the folder, false when a folder was already there. Owner and mode of an
// existing one are not looked at here; RequirePrivateFolder does that.
bool MakePrivateFolder(const std::string& path) {
  if (Allowed(FileCall::kOpen, path, true) && ::mkdir(path.c_str(), 0700) == 0) {
    // The umask may have taken bits; the folder is the user's alone, no more and no less.
    const int fd = Open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW, true);
    if (fd < 0) throw FileError(kCannotWrite, path, SystemReason(errno));
    Fd folder(path, fd, true);
    // With a umask of 0200, mkdir would leave 0500; this puts 0700 back. It goes through the open
    // descriptor, so it changes the folder that was opened, whatever the path names by now.
    if (!Allowed(FileCall::kChmod, path, true) || ::fchmod(fd, 0700) != 0) {
      throw FileError(kCannotWrite, path, SystemReason(errno));
    }
    return true;
  }
  // errno comes from the seam or from mkdir. EEXIST says only that the name is taken, by an entry
  // of whatever kind, even a link that leads nowhere, so the kind is looked up next.
  if (errno != EEXIST) throw FileError(kCannotWrite, path, SystemReason(errno));
  struct stat info {};
  if (Lstat(path, &info, true) != 0) throw FileError(kCannotWrite, path, SystemReason(errno));
  if (S_ISLNK(info.st_mode)) {
    throw Refusal(path + " is a link; the editor keeps its history only in folders it made.");
  }
  if (!S_ISDIR(info.st_mode)) throw FileError(kCannotWrite, path, SystemReason(ENOTDIR));
  return false;
}

// Returns quietly only for a real folder that the effective user owns and that neither group nor
// others may write. A missing one is an error, not a refusal.
void RequirePrivateFolder(const std::string& path) {
  struct stat info {};
  if (Lstat(path, &info, false) != 0) throw FileError(kCannotRead, path, SystemReason(errno));
  if (S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode)) {
    throw Refusal(path + " is not a folder of the editor's (" +
                  (S_ISLNK(info.st_mode) ? "a link" : "not a folder") + ").");
  }
  if (info.st_uid != ::geteuid()) {
    throw Refusal(path + " belongs to another user (uid " + std::to_string(info.st_uid) +
                  "); the editor keeps its history only in folders of its user's.");
  }
  // Only the write bits count: 0755 passes, since 0755 & 0022 is 0, while 0775 leaves 0020 and is
  // refused.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    throw Refusal(path +
                  " may be written by other users; the editor keeps its history only in "
                  "folders its user alone may write.");
  }
}

// Works from the far end back to the first folder that exists, then creates on the way out. For
// "/a/b/c" with only "/a" present, it makes "/a/b" and then "/a/b/c".
void MakeFolderTree(const std::string& path) {
  if (path.empty()) return;
  struct stat info {};
  if (Lstat(path, &info, true) == 0) {
    if (S_ISDIR(info.st_mode)) return;
    // Unlike the private folders, a link to a folder will do here. stat overwrites info with the
    // target's data, so the second test is about the target; a link leading nowhere fails stat and
    // throws.
    if (S_ISLNK(info.st_mode) && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return;
    throw FileError(kCannotWrite, path, SystemReason(ENOTDIR));
  }
  if (errno != ENOENT) throw FileError(kCannotWrite, path, SystemReason(errno));
  const std::string parent = ParentFolder(path);
  // An empty parent, or one equal to the path itself, ends the recursion.
  if (!parent.empty() && parent != path) MakeFolderTree(parent);
  // EEXIST counts as success, because another process may have made the folder since the look
  // above. The mode 0777 leaves the permissions to the umask.
  if (!Allowed(FileCall::kOpen, path, true) ||
      (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)) {
    throw FileError(kCannotWrite, path, SystemReason(errno));
  }
}

// A file that is already gone counts as removed, so a clean-up can be repeated.
void RemoveStoreFile(const std::string& path) {
  if (Unlink(path) != 0 && errno != ENOENT) {
    throw FileError("Cannot remove", path, SystemReason(errno));
  }
}

// A mere hint to the system, so every failure is passed over in silence. Offset 0 with length 0
// means the whole file.
void LetGoOfCachedBytes(const std::string& path) {
  if (!Allowed(FileCall::kOpen, path, false)) return;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

bool RemoveEmptyFolder(const std::string& path) {
  if (Allowed(FileCall::kUnlink, path, true) && ::rmdir(path.c_str()) == 0) return true;
  // Systems may report a folder that still has entries as either ENOTEMPTY or EEXIST. Together
  // with a missing folder these give false; anything else throws.
  if (errno == ENOENT || errno == ENOTEMPTY || errno == EEXIST) return false;
  throw FileError("Cannot remove", path, SystemReason(errno));
}

// False means a hard link cannot be had here: another file system, one without hard links, or a
// file with its full number of links. A newName already taken throws and is not overwritten.
bool HardLinkFile(const std::string& existing, const std::string& newName) {
  if (Allowed(FileCall::kOpen, newName, true) && ::link(existing.c_str(), newName.c_str()) == 0) {
    return true;
  }
  if (errno == EXDEV || errno == EPERM || errno == EMLINK || errno == ENOTSUP) return false;
  throw FileError(kCannotWrite, newName, SystemReason(errno));
}

namespace {

// An absolute $variable, else $HOME/underHome; `what` is what the folder is for, in messages.
std::string XdgBase(const char* variable, const char* underHome, const char* what) {
  const std::string base = Env(variable);
  if (base.starts_with('/')) return base;  // a relative one is ignored, as if unset
  const std::string home = Env("HOME");
  if (home.empty()) {
    throw Refusal(std::string("HOME is not set (nor an absolute ") + variable +
                  "), so there is no folder " + what + ". Set HOME or " + variable + ".");
  }
  return JoinPath(home, underHome);
}

}  // namespace

std::string UserStateBase() {
  return XdgBase("XDG_STATE_HOME", ".local/state", "to keep the history in");
}

std::string UserDataBase() {
  return XdgBase("XDG_DATA_HOME", ".local/share", "for presets");
}

// A link count of 1 means no other name shares the file, so changing its bytes or mode shows under
// no other name. A path that cannot be looked at, a missing one included, gives false.
bool IsSoleOwnFile(const std::string& path) {
  struct stat info {};
  if (Lstat(path, &info, true) != 0) return false;
  return S_ISREG(info.st_mode) && info.st_nlink == 1 && info.st_uid == ::geteuid();
}

bool LinkDurably(const std::string& existing, const std::string& newName) {
  if (!HardLinkFile(existing, newName)) return false;
  // The new entry lives in its folder, so it is the folder that must be synced for the name to
  // survive a crash. A bare "new.dat" has no folder part and stands in ".".
  const std::string folder = ParentFolder(newName).empty() ? "." : ParentFolder(newName);
  const platform::Status synced = platform::SyncFolder({newName, true}, folder);
  // The link itself has been made by now; the throw says only that its folder could not be synced.
  if (!synced.ok()) throw FileError(kCannotWrite, newName, synced.reason);
  return true;
}

// chmod sets the bits exactly, with no part played by the umask: a file at 0644 becomes 0600.
void MakeStoreFilePrivate(const std::string& path) {
  if (!Allowed(FileCall::kChmod, path, true) || ::chmod(path.c_str(), 0600) != 0) {
    throw FileError(kCannotWrite, path, SystemReason(errno));
  }
}

}  // namespace vosk
