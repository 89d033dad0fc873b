// File primitives on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>

#include "gamefolder/file_error.h"
#include "gamefolder/files.h"

namespace vosk {
namespace {

// Writes all of `bytes`, retrying short writes. Returns 0 or an errno value.
int WriteAll(int fd, std::string_view bytes) {
  const char* at = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, at, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    at += written;
    left -= static_cast<std::size_t>(written);
  }
  return 0;
}

std::string TemporaryNameFor(const std::string& hostPath) {
  static std::mt19937 random{std::random_device{}()};
  return hostPath + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(random() % 100000);
}

}  // namespace

std::optional<std::string> ReadFileIfExists(const std::string& hostPath) {
  if (const int fault = InjectedFileFault("read", hostPath)) {
    throw FileError("Cannot read", hostPath, SystemReason(fault));
  }
  const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw FileError("Cannot read", hostPath, SystemReason(errno));
  }
  // Read at the file's own size in one go: registry files run to several megabytes.
  struct stat info {};
  std::string bytes;
  if (::fstat(fd, &info) == 0 && info.st_size > 0) {
    bytes.resize(static_cast<std::size_t>(info.st_size));
  }
  std::size_t filled = 0;
  char more[65536];  // past the size fstat gave: a file still growing, or one of no known size
  for (;;) {
    const bool spare = filled < bytes.size();
    const ssize_t got = spare ? ::read(fd, bytes.data() + filled, bytes.size() - filled)
                              : ::read(fd, more, sizeof more);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      throw FileError("Cannot read", hostPath, SystemReason(error));
    }
    if (got == 0) break;
    if (spare) {
      filled += static_cast<std::size_t>(got);
    } else {
      bytes.resize(filled);
      bytes.append(more, static_cast<std::size_t>(got));
      filled = bytes.size();
    }
  }
  bytes.resize(filled);
  ::close(fd);
  return bytes;
}

void WriteFileAtomic(const std::string& hostPath, std::string_view bytes) {
  if (const int fault = InjectedFileFault("write", hostPath)) {
    throw FileError("Cannot write", hostPath, SystemReason(fault));
  }
  struct stat existing {};
  const bool exists = ::stat(hostPath.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) {
    throw FileError("Cannot write", hostPath, SystemReason(EISDIR));
  }
  const std::string temporary = TemporaryNameFor(hostPath);
  const mode_t mode = exists ? (existing.st_mode & 07777) : 0666;
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) throw FileError("Cannot write", hostPath, SystemReason(errno));

  int error = WriteAll(fd, bytes);
  if (error == 0 && exists) {
    // open() applied the umask; keep the target's own permissions (and owner, where allowed).
    if (::fchmod(fd, mode) != 0) error = errno;
    if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
      // Not permitted for another owner: the file then belongs to the user saving it.
    }
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && std::rename(temporary.c_str(), hostPath.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    throw FileError("Cannot write", hostPath, SystemReason(error));
  }
  // Make the rename itself durable.
  std::string folder = std::filesystem::path(hostPath).parent_path().string();
  if (folder.empty()) folder = ".";
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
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
