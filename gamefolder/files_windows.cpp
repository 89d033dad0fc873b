// File primitives on Windows. Host paths are in the system code page (the "A" functions).
#include <windows.h>

#include <cerrno>
#include <string>

#include "gamefolder/file_error.h"
#include "gamefolder/files.h"

namespace vosk {
namespace {

std::string WindowsReason(DWORD error) {
  char* text = nullptr;
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string reason = length > 0 && text ? std::string(text, length) : std::string();
  if (text) ::LocalFree(text);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  return reason.empty() ? "error " + std::to_string(error) : reason;
}

// Closes the handle on every way out.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  bool Close() {
    if (!valid()) return true;
    const bool closed = ::CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

std::string TemporaryNameFor(const std::string& hostPath) {
  static unsigned counter = 0;
  return hostPath + ".tmp" + std::to_string(::GetCurrentProcessId()) + "-" +
         std::to_string(++counter);
}

DWORD WriteAll(HANDLE file, std::string_view bytes) {
  const char* at = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!::WriteFile(file, at, chunk, &written, nullptr)) return ::GetLastError();
    at += written;
    left -= written;
  }
  return 0;
}

}  // namespace

std::optional<std::string> ReadFileIfExists(const std::string& hostPath) {
  if (const int fault = InjectedFileFault("read", hostPath)) {
    throw FileError("Cannot read", hostPath, SystemReason(fault));
  }
  Handle file(::CreateFileA(hostPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
    throw FileError("Cannot read", hostPath, WindowsReason(error));
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
      throw FileError("Cannot read", hostPath, WindowsReason(::GetLastError()));
    }
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  return bytes;
}

void WriteFileAtomic(const std::string& hostPath, std::string_view bytes) {
  if (const int fault = InjectedFileFault("write", hostPath)) {
    throw FileError("Cannot write", hostPath, SystemReason(fault));
  }
  const DWORD attributes = ::GetFileAttributesA(hostPath.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    throw FileError("Cannot write", hostPath, SystemReason(EISDIR));
  }
  const std::string temporary = TemporaryNameFor(hostPath);
  Handle file(::CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) throw FileError("Cannot write", hostPath, WindowsReason(::GetLastError()));

  DWORD error = WriteAll(file.get(), bytes);
  if (error == 0 && !::FlushFileBuffers(file.get())) error = ::GetLastError();
  if (!file.Close() && error == 0) error = ::GetLastError();
  if (error == 0) {
    // ReplaceFile keeps the target's attributes and security; a new file is simply moved.
    bool moved = exists && ::ReplaceFileA(hostPath.c_str(), temporary.c_str(), nullptr,
                                          REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
    if (!moved) {
      const DWORD replaceError = exists ? ::GetLastError() : ERROR_FILE_NOT_FOUND;
      if (replaceError == ERROR_FILE_NOT_FOUND) {
        moved = ::MoveFileExA(temporary.c_str(), hostPath.c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (!moved) error = ::GetLastError();
      } else {
        error = replaceError;
      }
    }
  }
  if (error != 0) {
    ::DeleteFileA(temporary.c_str());
    throw FileError("Cannot write", hostPath, WindowsReason(error));
  }
}

bool IsRegularFile(const std::string& hostPath) {
  if (hostPath.empty()) return false;
  const DWORD attributes = ::GetFileAttributesA(hostPath.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsDirectory(const std::string& hostPath) {
  if (hostPath.empty()) return false;
  const DWORD attributes = ::GetFileAttributesA(hostPath.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace vosk
