// Lock files on Windows: LockFileEx on one byte far past the file's text, so that the text (the
// holder's process id) stays readable to the editors that wait.
#include <windows.h>

#include <cerrno>
#include <charconv>

#include "gamefolder/file_error.h"
#include "gamefolder/files.h"
#include "gamefolder/lock_files.h"
#include "gamefolder/wide_text.h"

namespace vosk {
namespace {

constexpr const char* kCannotMake = "Cannot make folder";
constexpr const char* kCannotOpen = "Cannot open lock";
constexpr const char* kCannotLock = "Cannot lock";
constexpr const char* kCannotWrite = "Cannot write";
constexpr DWORD kLockOffsetHigh = 1;  // the byte at 4 GiB: never part of the text

std::string WindowsReason(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason =
      length > 0 && text ? WideToUtf8(std::wstring_view(text, length)) : std::string();
  if (text) ::LocalFree(text);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  return reason.empty() ? "error " + std::to_string(error) : reason;
}

// The seam's errno in its own words, or the system's last error.
struct Failure {
  bool failed = false;
  std::string reason;
};

Failure Faulted(FileCall call, const std::string& path, const std::string& file,
                bool writing = true) {
  const int error = FileCallFault(call, path, file, writing);
  if (error == 0) return {};
  return {true, SystemReason(error)};
}

Failure LastError() {
  return {true, WindowsReason(::GetLastError())};
}

HANDLE AsHandle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

}  // namespace

void MakePrivateFolders(const std::string& hostFolder) {
  std::size_t at = 0;
  while (at <= hostFolder.size()) {
    std::size_t end = at;
    while (end < hostFolder.size() && !IsSeparator(hostFolder[end])) ++end;
    const std::string part = hostFolder.substr(0, end);
    const std::string_view name = std::string_view(hostFolder).substr(at, end - at);
    at = end + 1;
    bool last = true;
    for (std::size_t i = at; i < hostFolder.size(); ++i) {
      if (!IsSeparator(hostFolder[i])) last = false;
    }
    // A drive ("C:"), the start of a \\server\share name and "." are not made.
    if (name.empty() || name == "." || (part.size() == 2 && part[1] == ':')) continue;
    if (part.starts_with("\\\\") && part.find_first_of("\\/", 2) == std::string::npos) continue;
    Failure failure = Faulted(FileCall::kStat, part, hostFolder, false);
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    if (!failure.failed) {
      attributes = ::GetFileAttributesW(Utf8ToWide(part).c_str());
      const DWORD error = attributes == INVALID_FILE_ATTRIBUTES ? ::GetLastError() : 0;
      if (error != 0 && error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
        failure = {true, WindowsReason(error)};
      }
    }
    if (failure.failed) throw FileError(kCannotMake, part, failure.reason);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      if (!folder || (last && link)) {
        throw FileError(kCannotMake, part, folder ? "a link, not a folder" : "not a folder");
      }
      if (last) return;
      continue;
    }
    failure = Faulted(FileCall::kMakeFolder, part, hostFolder);
    if (!failure.failed && !::CreateDirectoryW(Utf8ToWide(part).c_str(), nullptr) &&
        ::GetLastError() != ERROR_ALREADY_EXISTS) {
      failure = LastError();
    }
    if (failure.failed) throw FileError(kCannotMake, part, failure.reason);
    if (last) return;
  }
}

LockFile::LockFile(std::string hostPath)
    : path_(std::move(hostPath)), handle_(reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE)) {
  Failure failure = Faulted(FileCall::kOpen, path_, path_);
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (!failure.failed) {
    handle =
        ::CreateFileW(Utf8ToWide(path_).c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) failure = LastError();
  }
  if (failure.failed) throw FileError(kCannotOpen, path_, failure.reason);
  BY_HANDLE_FILE_INFORMATION info{};
  failure = Faulted(FileCall::kStat, path_, path_);
  if (!failure.failed && !::GetFileInformationByHandle(handle, &info)) failure = LastError();
  if (!failure.failed &&
      (::GetFileType(handle) != FILE_TYPE_DISK ||
       (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)) {
    failure = {true, "not a regular file"};
  }
  if (failure.failed) {
    ::CloseHandle(handle);
    throw FileError(kCannotOpen, path_, failure.reason);
  }
  handle_ = reinterpret_cast<std::intptr_t>(handle);
}

LockFile::~LockFile() {
  ::CloseHandle(AsHandle(handle_));  // lets go of the lock too
}

bool LockFile::TryLock() {
  if (locked_) return true;
  Failure failure = Faulted(FileCall::kLock, path_, path_);
  if (!failure.failed) {
    OVERLAPPED place{};
    place.OffsetHigh = kLockOffsetHigh;
    if (::LockFileEx(AsHandle(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                     0, &place)) {
      locked_ = true;
      return true;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return false;
    failure = {true, WindowsReason(error)};
  }
  throw FileError(kCannotLock, path_, failure.reason);
}

void LockFile::Unlock() {
  if (!locked_) return;
  locked_ = false;
  if (Faulted(FileCall::kLock, path_, path_).failed) return;
  OVERLAPPED place{};
  place.OffsetHigh = kLockOffsetHigh;
  ::UnlockFileEx(AsHandle(handle_), 0, 1, 0, &place);
}

void LockFile::WriteHolder() {
  const HANDLE handle = AsHandle(handle_);
  const std::string text = std::to_string(CurrentProcessId()) + "\r\n";
  Failure failure = Faulted(FileCall::kTruncate, path_, path_);
  LARGE_INTEGER start{};
  if (!failure.failed &&
      (!::SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle))) {
    failure = LastError();
  }
  if (!failure.failed) failure = Faulted(FileCall::kWrite, path_, path_);
  DWORD written = 0;
  if (!failure.failed &&
      !::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
    failure = LastError();
  }
  if (!failure.failed && written != text.size()) failure = {true, SystemReason(ENOSPC)};
  if (failure.failed) throw FileError(kCannotWrite, path_, failure.reason);
}

std::int64_t LockFile::ReadHolder() const {
  if (Faulted(FileCall::kRead, path_, path_, false).failed) return 0;
  char text[32];
  DWORD got = 0;
  OVERLAPPED place{};  // from the start, whatever the handle's position
  if (!::ReadFile(AsHandle(handle_), text, sizeof text, &got, &place) || got == 0) return 0;
  std::int64_t pid = 0;
  const auto [end, error] = std::from_chars(text, text + got, pid);
  if (error != std::errc() || end == text || pid < 0) return 0;
  return pid;
}

const char kHostFolderSeparator = '\\';

std::int64_t CurrentProcessId() {
  return static_cast<std::int64_t>(::GetCurrentProcessId());
}

}  // namespace vosk
