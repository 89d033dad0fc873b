// The store's file calls on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <system_error>

#include "gamefolder/file_error.h"
#include "gamefolder/files.h"
#include "gamefolder/store_files.h"

namespace vosk {
namespace {

constexpr const char* kCannotRead = "Cannot read";
constexpr const char* kCannotWrite = "Cannot write";

// Asks the fault seam first; false with errno set when the call is to fail.
bool Allowed(FileCall call, const std::string& path, bool writing) {
  const int error = FileCallFault(call, path, path, writing);
  if (error == 0) return true;
  errno = error;
  return false;
}

int Open(const std::string& path, int flags, bool writing, mode_t mode = 0) {
  if (!Allowed(FileCall::kOpen, path, writing)) return -1;
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int Lstat(const std::string& path, struct stat* info, bool writing) {
  return Allowed(FileCall::kStat, path, writing) ? ::lstat(path.c_str(), info) : -1;
}

int Fstat(int fd, const std::string& path, struct stat* info, bool writing) {
  return Allowed(FileCall::kStat, path, writing) ? ::fstat(fd, info) : -1;
}

int Close(int fd, const std::string& path, bool writing) {
  if (!Allowed(FileCall::kClose, path, writing)) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return ::close(fd);
}

int Sync(int fd, const std::string& path) {
  return Allowed(FileCall::kSync, path, true) ? ::fsync(fd) : -1;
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
  int Close() {
    if (fd_ < 0) return 0;
    const int result = vosk::Close(fd_, path_, writing_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  std::string path_;
  int fd_;
  bool writing_;
};

EntryKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kFile;
  if (S_ISDIR(mode)) return EntryKind::kFolder;
  if (S_ISLNK(mode)) return EntryKind::kLink;
  return EntryKind::kOther;
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RandomHex() {
  static std::mt19937_64 random{std::random_device{}()};
  static const char* digits = "0123456789abcdef";
  std::uint64_t value = random();
  std::string text;
  for (int i = 0; i < 12; ++i, value >>= 4) text += digits[value & 15];
  return text;
}

// The writer's process id in a temporary's name (".NAME<mark><pid>-<hex>"), or 0.
pid_t TemporaryWriter(std::string_view name) {
  if (!name.starts_with('.')) return 0;
  const std::size_t mark = name.find(kTemporaryMark);
  if (mark == std::string_view::npos || mark < 2) return 0;
  std::string_view rest = name.substr(mark + kTemporaryMark.size());
  const std::size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 9 || dash + 1 == rest.size()) return 0;
  pid_t pid = 0;
  for (const char c : rest.substr(0, dash)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  for (const char c : rest.substr(dash + 1)) {
    if (!(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'f')) return 0;
  }
  return pid;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

}  // namespace

std::string JoinPath(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

std::string ParentFolder(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::size_t slash = trimmed.rfind('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return trimmed.substr(0, slash);
}

std::string StableFolderName(const std::string& path) {
  std::error_code ec;
  std::filesystem::path folder =
      std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  if (ec) folder = std::filesystem::path(path).lexically_normal();
  return folder.generic_string();
}

std::optional<std::vector<FolderEntry>> ListFolderEntries(const std::string& folder) {
  if (!Allowed(FileCall::kList, folder, false)) {
    throw FileError(kCannotRead, folder, SystemReason(errno));
  }
  const int fd = Open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW, false);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw FileError(kCannotRead, folder, SystemReason(errno == ELOOP ? ENOTDIR : errno));
  }
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    const int error = errno;
    ::close(fd);
    throw FileError(kCannotRead, folder, SystemReason(error));
  }
  const std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, ::closedir);
  std::vector<FolderEntry> entries;
  for (;;) {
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
    if (!Allowed(FileCall::kStat, path, false) ||
        ::fstatat(::dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // gone meanwhile
      throw FileError(kCannotRead, path, SystemReason(errno));
    }
    entry.kind = KindOf(info.st_mode);
    if (entry.kind == EntryKind::kFile) entry.size = static_cast<std::uint64_t>(info.st_size);
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::optional<EntryKind> EntryKindOf(const std::string& path) {
  struct stat info {};
  if (Lstat(path, &info, false) != 0) {
    if (errno == ENOENT) return std::nullopt;
    throw FileError(kCannotRead, path, SystemReason(errno));
  }
  return KindOf(info.st_mode);
}

std::optional<std::string> ReadFileNoFollow(const std::string& path) {
  const int fd = Open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK, false);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw FileError(kCannotRead, path,
                    errno == ELOOP ? "a link, which is not followed" : SystemReason(errno));
  }
  Fd file(path, fd, false);
  struct stat info {};
  if (Fstat(fd, path, &info, false) != 0) throw FileError(kCannotRead, path, SystemReason(errno));
  if (!S_ISREG(info.st_mode)) throw FileError(kCannotRead, path, "not a regular file");
  if (static_cast<std::uint64_t>(info.st_size) > kMaxWholeReadSize) {
    throw FileError(kCannotRead, path, "larger than this program reads");
  }
  std::string bytes;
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
    if (have > kMaxWholeReadSize) throw FileError(kCannotRead, path, "larger than it was");
  }
  bytes.resize(have);
  file.Close();
  return bytes;
}

bool MakePrivateFolder(const std::string& path) {
  if (Allowed(FileCall::kOpen, path, true) && ::mkdir(path.c_str(), 0700) == 0) {
    // The umask may have taken bits; the folder is the user's alone, no more and no less.
    const int fd = Open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW, true);
    if (fd < 0) throw FileError(kCannotWrite, path, SystemReason(errno));
    Fd folder(path, fd, true);
    if (!Allowed(FileCall::kChmod, path, true) || ::fchmod(fd, 0700) != 0) {
      throw FileError(kCannotWrite, path, SystemReason(errno));
    }
    return true;
  }
  if (errno != EEXIST) throw FileError(kCannotWrite, path, SystemReason(errno));
  struct stat info {};
  if (Lstat(path, &info, true) != 0) throw FileError(kCannotWrite, path, SystemReason(errno));
  if (S_ISLNK(info.st_mode)) {
    throw Refusal(path + " is a link; the editor keeps its history only in folders it made.");
  }
  if (!S_ISDIR(info.st_mode)) throw FileError(kCannotWrite, path, SystemReason(ENOTDIR));
  return false;
}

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
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    throw Refusal(path +
                  " may be written by other users; the editor keeps its history only in "
                  "folders its user alone may write.");
  }
}

void MakeFolderTree(const std::string& path) {
  if (path.empty()) return;
  struct stat info {};
  if (Lstat(path, &info, true) == 0) {
    if (S_ISDIR(info.st_mode)) return;
    if (S_ISLNK(info.st_mode) && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return;
    throw FileError(kCannotWrite, path, SystemReason(ENOTDIR));
  }
  if (errno != ENOENT) throw FileError(kCannotWrite, path, SystemReason(errno));
  const std::string parent = ParentFolder(path);
  if (!parent.empty() && parent != path) MakeFolderTree(parent);
  if (!Allowed(FileCall::kOpen, path, true) ||
      (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)) {
    throw FileError(kCannotWrite, path, SystemReason(errno));
  }
}

void RemoveStoreFile(const std::string& path) {
  if (Unlink(path) != 0 && errno != ENOENT) {
    throw FileError("Cannot remove", path, SystemReason(errno));
  }
}

bool RemoveEmptyFolder(const std::string& path) {
  if (Allowed(FileCall::kUnlink, path, true) && ::rmdir(path.c_str()) == 0) return true;
  if (errno == ENOENT || errno == ENOTEMPTY || errno == EEXIST) return false;
  throw FileError("Cannot remove", path, SystemReason(errno));
}

void WritePrivateFileDurably(const std::string& path, std::string_view bytes) {
  const std::string folder = ParentFolder(path).empty() ? "." : ParentFolder(path);
  const std::string temporary =
      JoinPath(folder, "." + NameOf(path) + std::string(kTemporaryMark) +
                           std::to_string(::getpid()) + "-" + RandomHex());
  const int fd = Open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, true, 0600);
  if (fd < 0) throw FileError(kCannotWrite, path, SystemReason(errno));
  int error = 0;
  {
    Fd file(temporary, fd, true);
    std::string_view rest = bytes;
    while (error == 0 && !rest.empty()) {
      if (!Allowed(FileCall::kWrite, temporary, true)) {
        error = errno;
        break;
      }
      const ssize_t written = ::write(fd, rest.data(), rest.size());
      if (written < 0) {
        if (errno != EINTR) error = errno;
        continue;
      }
      rest.remove_prefix(static_cast<std::size_t>(written));
    }
    if (error == 0 && Sync(fd, temporary) != 0) error = errno;
    if (const int closed = file.Close(); error == 0) error = closed;
  }
  if (error == 0 && (!Allowed(FileCall::kRename, temporary, true) ||
                     ::rename(temporary.c_str(), path.c_str()) != 0)) {
    error = errno;
  }
  if (error != 0) {
    ::unlink(temporary.c_str());
    throw FileError(kCannotWrite, path, SystemReason(error));
  }
  const int dir = Open(folder, O_RDONLY | O_DIRECTORY, true);
  if (dir < 0) throw FileError(kCannotWrite, path, SystemReason(errno));
  Fd folderFd(folder, dir, true);
  if (Sync(dir, folder) != 0) throw FileError(kCannotWrite, path, SystemReason(errno));
}

bool IsStoreTemporary(std::string_view name) {
  return TemporaryWriter(name) != 0;
}

bool TemporaryWriterRunning(std::string_view name) {
  const pid_t pid = TemporaryWriter(name);
  if (pid == 0) return false;
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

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

}  // namespace vosk
