// The file layer on Windows. Host paths are UTF-8 and go to the wide ("W") functions, so a
// folder whose name the system's code page cannot hold (C:\Users\Łukasz) works too.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "gamefolder/file_error.h"
#include "gamefolder/files.h"
#include "gamefolder/wide_text.h"

namespace vosk {
namespace {

constexpr const char* kCannotRead = "Cannot read";
constexpr const char* kCannotWrite = "Cannot write";
constexpr const char* kNotRegular = "not a regular file";
// What a replaced file keeps of its attributes (read-only files are refused before).
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The system's own words for the error, in the user's language, as UTF-8.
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

std::string TooLargeReason() {
  return "larger than " + std::to_string(kMaxWholeReadSize >> 20) +
         " MB, more than this program reads";
}

// What the seam's errno stands for, where the code below looks at the error.
DWORD WindowsErrorFor(int error) {
  switch (error) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case EACCES:
      return ERROR_ACCESS_DENIED;
    default:
      return ERROR_GEN_FAILURE;
  }
}

// A failed call: its Windows error, and the reason to show (the seam's errno in its own words).
struct Failure {
  DWORD code = 0;
  std::string reason;
};

// Every system call of the layer, each asking the fault seam first. A failing call returns
// false (or INVALID_HANDLE_VALUE) and leaves its failure in last().
class Calls {
 public:
  Calls(const std::string& file, bool writing) : file_(file), writing_(writing) {}

  const Failure& last() const { return last_; }

  HANDLE Open(const std::string& path, DWORD access, DWORD share, DWORD disposition,
              DWORD flags = FILE_ATTRIBUTE_NORMAL) const {
    if (Faulted(FileCall::kOpen, path)) return INVALID_HANDLE_VALUE;
    const HANDLE handle = ::CreateFileW(Utf8ToWide(path).c_str(), access, share, nullptr,
                                        disposition, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) System();
    return handle;
  }
  bool Attributes(const std::string& path, DWORD* attributes) const {
    if (Faulted(FileCall::kStat, path)) return false;
    *attributes = ::GetFileAttributesW(Utf8ToWide(path).c_str());
    return *attributes != INVALID_FILE_ATTRIBUTES || System();
  }
  // The name of an existing file as the folder spells it, which may differ in case from `path`.
  bool NameOnDisk(const std::string& path, std::string* name) const {
    if (Faulted(FileCall::kStat, path)) return false;
    WIN32_FIND_DATAW found{};
    const HANDLE listing = ::FindFirstFileW(Utf8ToWide(path).c_str(), &found);
    if (listing == INVALID_HANDLE_VALUE) return System();
    ::FindClose(listing);
    *name = WideToUtf8(found.cFileName);
    return true;
  }
  bool Size(HANDLE file, const std::string& path, std::uint64_t* size) const {
    if (Faulted(FileCall::kStat, path)) return false;
    LARGE_INTEGER value{};
    if (!::GetFileSizeEx(file, &value)) return System();
    *size = static_cast<std::uint64_t>(value.QuadPart);
    return true;
  }
  bool FinalPath(HANDLE file, const std::string& path, std::string* finalPath) const {
    if (Faulted(FileCall::kReadLink, path)) return false;
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    for (;;) {
      const DWORD length = ::GetFinalPathNameByHandleW(
          file, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
      if (length == 0) return System();
      if (length < buffer.size()) {
        *finalPath = WideToUtf8(std::wstring_view(buffer.data(), length));
        return true;
      }
      buffer.resize(length + 1);
    }
  }
  bool Read(HANDLE file, const std::string& path, char* buffer, DWORD size, DWORD* got,
            const std::uint64_t* offset = nullptr) const {
    if (Faulted(FileCall::kRead, path)) return false;
    OVERLAPPED at{};
    if (offset) {
      at.Offset = static_cast<DWORD>(*offset);
      at.OffsetHigh = static_cast<DWORD>(*offset >> 32);
    }
    if (::ReadFile(file, buffer, size, got, offset ? &at : nullptr)) return true;
    if (::GetLastError() == ERROR_HANDLE_EOF) {
      *got = 0;
      return true;
    }
    return System();
  }
  bool Write(HANDLE file, const std::string& path, const char* bytes, DWORD size, DWORD* written,
             const std::uint64_t* offset = nullptr) const {
    if (Faulted(FileCall::kWrite, path)) return false;
    OVERLAPPED at{};
    if (offset) {
      at.Offset = static_cast<DWORD>(*offset);
      at.OffsetHigh = static_cast<DWORD>(*offset >> 32);
    }
    return ::WriteFile(file, bytes, size, written, offset ? &at : nullptr) || System();
  }
  bool Sync(HANDLE file, const std::string& path) const {
    if (Faulted(FileCall::kSync, path)) return false;
    return ::FlushFileBuffers(file) || System();
  }
  bool Close(HANDLE file, const std::string& path) const {
    if (Faulted(FileCall::kClose, path)) {
      ::CloseHandle(file);
      return false;
    }
    return ::CloseHandle(file) || System();
  }
  bool Replace(const std::string& temporary, const std::string& target) const {
    if (Faulted(FileCall::kRename, temporary)) return false;
    // Keeps the target's attributes, security (owner included) and creation time.
    return ::ReplaceFileW(Utf8ToWide(target).c_str(), Utf8ToWide(temporary).c_str(), nullptr,
                          REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) ||
           System();
  }
  bool Move(const std::string& temporary, const std::string& target) const {
    if (Faulted(FileCall::kRename, temporary)) return false;
    return ::MoveFileExW(Utf8ToWide(temporary).c_str(), Utf8ToWide(target).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ||
           System();
  }
  bool Delete(const std::string& path) const {
    if (Faulted(FileCall::kUnlink, path)) return false;
    return ::DeleteFileW(Utf8ToWide(path).c_str()) || System();
  }
  bool SetAttributes(const std::string& path, DWORD attributes) const {
    if (Faulted(FileCall::kChmod, path)) return false;
    return ::SetFileAttributesW(Utf8ToWide(path).c_str(), attributes) || System();
  }
  bool Truncate(HANDLE file, const std::string& path, std::uint64_t size) const {
    if (Faulted(FileCall::kTruncate, path)) return false;
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(size);
    return (::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && ::SetEndOfFile(file)) || System();
  }
  HANDLE List(const std::string& pattern, WIN32_FIND_DATAW* found) const {
    if (Faulted(FileCall::kList, pattern)) return INVALID_HANDLE_VALUE;
    return ::FindFirstFileW(Utf8ToWide(pattern).c_str(), found);
  }
  // Opening for writing tells what writing in place would meet: the read-only attribute, the
  // file's security, another program holding it without sharing.
  bool MayWrite(const std::string& path) const {
    if (Faulted(FileCall::kAccess, path)) return false;
    const HANDLE handle =
        ::CreateFileW(Utf8ToWide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return System();
    ::CloseHandle(handle);
    return true;
  }

 private:
  bool Faulted(FileCall call, const std::string& path) const {
    const int error = FileCallFault(call, path, file_, writing_);
    if (error == 0) return false;
    last_ = {WindowsErrorFor(error), SystemReason(error)};
    return true;
  }
  bool System() const {
    const DWORD error = ::GetLastError();
    last_ = {error, WindowsReason(error)};
    return false;
  }

  const std::string& file_;
  bool writing_;
  mutable Failure last_;
};

// Closes the handle (through the seam) on every way out that did not close it.
class Handle {
 public:
  Handle(const Calls& calls, std::string path, HANDLE handle)
      : calls_(calls), path_(std::move(path)), handle_(handle) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  bool Close() {
    if (!valid()) return true;
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return calls_.Close(handle, path_);
  }

 private:
  const Calls& calls_;
  std::string path_;
  HANDLE handle_;
};

std::size_t LastSeparator(const std::string& path) {
  return path.find_last_of("\\/");
}

std::string FolderOf(const std::string& path) {
  const std::size_t at = LastSeparator(path);
  if (at == std::string::npos) return ".";
  if (at == 0 || (at == 2 && path[1] == ':')) return path.substr(0, at + 1);
  return path.substr(0, at);
}

std::string NameOf(const std::string& path) {
  const std::size_t at = LastSeparator(path);
  return at == std::string::npos ? path : path.substr(at + 1);
}

std::string Join(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  path += name;
  return path;
}

bool IsFolder(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Opens a file for reading, refusing anything but a file on disk (not a folder, pipe or
// device). An invalid handle when the file does not exist.
HANDLE OpenRegularForReading(const Calls& calls, const std::string& hostPath) {
  DWORD attributes = 0;
  if (!calls.Attributes(hostPath, &attributes)) {
    const DWORD error = calls.last().code;
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return INVALID_HANDLE_VALUE;
    }
    throw FileError(kCannotRead, hostPath, calls.last().reason);
  }
  if (IsFolder(attributes)) throw FileError(kCannotRead, hostPath, SystemReason(EISDIR));
  const HANDLE handle =
      calls.Open(hostPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = calls.last().code;
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return handle;
    throw FileError(kCannotRead, hostPath, calls.last().reason);
  }
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    ::CloseHandle(handle);
    throw FileError(kCannotRead, hostPath, kNotRegular);
  }
  return handle;
}

template <typename Begin, typename Sink>
bool ReadChunks(const std::string& hostPath, std::uint64_t limit, Begin begin, Sink sink) {
  const Calls calls(hostPath, false);
  Handle file(calls, hostPath, OpenRegularForReading(calls, hostPath));
  if (!file.valid()) return false;
  std::uint64_t size = 0;
  if (!calls.Size(file.get(), hostPath, &size)) {
    throw FileError(kCannotRead, hostPath, calls.last().reason);
  }
  if (size > limit) throw FileError(kCannotRead, hostPath, TooLargeReason());
  begin(size);
  const std::size_t chunk =
      size > 0 && size < kReadChunkSize ? static_cast<std::size_t>(size) + 1 : kReadChunkSize;
  const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(chunk);
  std::uint64_t total = 0;
  for (;;) {
    DWORD got = 0;
    if (!calls.Read(file.get(), hostPath, buffer.get(), static_cast<DWORD>(chunk), &got)) {
      throw FileError(kCannotRead, hostPath, calls.last().reason);
    }
    if (got == 0) break;
    total += got;
    if (total > limit) throw FileError(kCannotRead, hostPath, TooLargeReason());
    sink(std::string_view(buffer.get(), got));
  }
  file.Close();
  return true;
}

// Writes all of `bytes` (at `offset` when given). False with the failure in calls.last().
bool WriteAll(const Calls& calls, HANDLE file, const std::string& path, std::string_view bytes,
              std::optional<std::uint64_t> offset = std::nullopt) {
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!calls.Write(file, path, bytes.data(), chunk, &written, offset ? &*offset : nullptr)) {
      return false;
    }
    bytes.remove_prefix(written);
    if (offset) *offset += written;
  }
  return true;
}

// ---- Atomic replace ----------------------------------------------------------------------

struct Target {
  std::string path;
  bool exists = false;
  DWORD attributes = INVALID_FILE_ATTRIBUTES;
};

// A symbolic link is followed to the file it names, so the link stays a link. A link whose
// target is missing is refused by the write check below, as where it leads cannot be told.
Target ResolveTarget(const Calls& calls, const std::string& hostPath) {
  Target target{hostPath};
  if (!calls.Attributes(hostPath, &target.attributes)) {
    const DWORD error = calls.last().code;
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return target;
    throw FileError(kCannotWrite, hostPath, calls.last().reason);
  }
  target.exists = true;
  if (!(target.attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return target;
  const HANDLE handle =
      calls.Open(hostPath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                 FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE) return target;
  Handle link(calls, hostPath, handle);
  std::string finalPath;
  if (!calls.FinalPath(handle, hostPath, &finalPath)) {
    throw FileError(kCannotWrite, hostPath, calls.last().reason);
  }
  link.Close();
  if (finalPath.rfind("\\\\?\\UNC\\", 0) == 0) {
    finalPath = "\\\\" + finalPath.substr(8);
  } else if (finalPath.rfind("\\\\?\\", 0) == 0) {
    finalPath.erase(0, 4);
  }
  target.path = finalPath;
  if (!calls.Attributes(target.path, &target.attributes)) {
    throw FileError(kCannotWrite, hostPath, calls.last().reason);
  }
  return target;
}

// The file that exists is replaced under the name it has: Windows would otherwise give it the
// capitals of the name written ("startup.htm" for the game's "Startup.htm").
void SpellAsOnDisk(const Calls& calls, const std::string& hostPath, Target& target) {
  std::string name;
  if (!calls.NameOnDisk(target.path, &name)) {
    throw FileError(kCannotWrite, hostPath, calls.last().reason);
  }
  const std::size_t at = target.path.find_last_of("\\/");
  target.path = (at == std::string::npos ? std::string() : target.path.substr(0, at + 1)) + name;
}

std::string TemporaryPrefix(const std::string& name) {
  std::string prefix = ".";
  prefix.append(name, 0, std::min<std::size_t>(name.size(), 200));
  prefix.append(kTemporaryMark);
  return prefix;
}

DWORD WriterOf(std::string_view entry, std::string_view prefix) {
  if (entry.substr(0, prefix.size()) != prefix) return 0;
  entry.remove_prefix(prefix.size());
  const std::size_t dash = entry.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 10 || dash + 1 == entry.size()) {
    return 0;
  }
  std::uint64_t pid = 0;
  for (const char c : entry.substr(0, dash)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + static_cast<std::uint64_t>(c - '0');
  }
  for (const char c : entry.substr(dash + 1)) {
    if (!(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'f')) return 0;
  }
  return pid > 0xFFFFFFFFu ? 0 : static_cast<DWORD>(pid);
}

bool ProcessRuns(DWORD pid) {
  const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!process) return ::GetLastError() != ERROR_INVALID_PARAMETER;  // denied: it runs
  const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return running;
}

// Removes the temporaries of this file whose writer (the process id in the name) is gone.
void RemoveLeftovers(const Calls& calls, const std::string& folder, const std::string& prefix) {
  WIN32_FIND_DATAW found{};
  const HANDLE listing = calls.List(Join(folder, prefix) + "*", &found);
  if (listing == INVALID_HANDLE_VALUE) return;
  std::vector<std::string> dead;
  do {
    std::string name = WideToUtf8(found.cFileName);
    const DWORD writer = WriterOf(name, prefix);
    if (writer != 0 && writer != ::GetCurrentProcessId() && !ProcessRuns(writer)) {
      dead.push_back(std::move(name));
    }
  } while (::FindNextFileW(listing, &found));
  ::FindClose(listing);
  for (const std::string& name : dead) calls.Delete(Join(folder, name));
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

class AtomicReplace {
 public:
  // `newAttributes`: those a file that does not exist yet gets (else the defaults).
  AtomicReplace(const std::string& hostPath, std::optional<DWORD> newAttributes)
      : hostPath_(hostPath), calls_(hostPath_, true), newAttributes_(newAttributes) {
    target_ = ResolveTarget(calls_, hostPath_);
    if (target_.exists) {
      if (IsFolder(target_.attributes)) Fail(SystemReason(EISDIR));
      SpellAsOnDisk(calls_, hostPath_, target_);
      if (target_.attributes & FILE_ATTRIBUTE_READONLY) Fail(WindowsReason(ERROR_ACCESS_DENIED));
      if (!calls_.MayWrite(target_.path)) Fail(calls_.last().reason);
    }
    folder_ = FolderOf(target_.path);
    const std::string prefix = TemporaryPrefix(NameOf(target_.path));
    RemoveLeftovers(calls_, folder_, prefix);

    std::string pidPart = std::to_string(::GetCurrentProcessId());
    pidPart += '-';
    for (int attempt = 0;; ++attempt) {
      temporary_ = Join(folder_, prefix);
      temporary_ += pidPart;
      temporary_ += RandomSuffix();
      file_ = calls_.Open(temporary_, GENERIC_WRITE, 0, CREATE_NEW);
      if (file_ != INVALID_HANDLE_VALUE) break;
      const Failure failure = calls_.last();
      if (failure.code == ERROR_FILE_EXISTS && attempt < 100) continue;
      temporary_.clear();
      if (target_.exists && failure.code == ERROR_ACCESS_DENIED) {
        Fail(failure.reason + " (no temporary file can be made in " + folder_ +
             ", and the file is never replaced without one)");
      }
      Fail(failure.reason);
    }
  }

  ~AtomicReplace() { Abandon(); }
  AtomicReplace(const AtomicReplace&) = delete;
  AtomicReplace& operator=(const AtomicReplace&) = delete;

  void Write(std::string_view bytes) {
    if (!WriteAll(calls_, file_, temporary_, bytes)) Fail(calls_.last().reason);
  }

  void Commit() {
    if (!calls_.Sync(file_, temporary_)) Fail(calls_.last().reason);
    const HANDLE file = file_;
    file_ = INVALID_HANDLE_VALUE;
    if (!calls_.Close(file, temporary_)) Fail(calls_.last().reason);
    if (target_.exists) {
      // The replacement takes the target's attributes first: a hidden page stays hidden where
      // the system's replace keeps the new file's own (as Wine does).
      const DWORD kept = target_.attributes & kKeptAttributes;
      if (kept != 0 && !calls_.SetAttributes(temporary_, kept)) Fail(calls_.last().reason);
      if (!calls_.Replace(temporary_, target_.path)) {
        // Gone meanwhile: then it is simply made.
        if (calls_.last().code != ERROR_FILE_NOT_FOUND) Fail(calls_.last().reason);
        if (!calls_.Move(temporary_, target_.path)) Fail(calls_.last().reason);
      }
    } else {
      if (newAttributes_ && !calls_.SetAttributes(temporary_, *newAttributes_)) {
        Fail(calls_.last().reason);
      }
      if (!calls_.Move(temporary_, target_.path)) Fail(calls_.last().reason);
    }
    temporary_.clear();
  }

 private:
  [[noreturn]] void Fail(const std::string& reason) {
    Abandon();
    throw FileError(kCannotWrite, hostPath_, reason);
  }
  void Abandon() {
    if (file_ != INVALID_HANDLE_VALUE) {
      calls_.Close(file_, temporary_);
      file_ = INVALID_HANDLE_VALUE;
    }
    if (!temporary_.empty()) {
      // A temporary given the source's read-only attribute must lose it to go.
      ::SetFileAttributesW(Utf8ToWide(temporary_).c_str(), FILE_ATTRIBUTE_NORMAL);
      calls_.Delete(temporary_);
      temporary_.clear();
    }
  }

  const std::string& hostPath_;
  const Calls calls_;
  std::optional<DWORD> newAttributes_;
  Target target_;
  std::string folder_;
  std::string temporary_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

}  // namespace

std::optional<std::string> ReadFileIfExists(const std::string& hostPath) {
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
  Handle file(calls, hostPath, OpenRegularForReading(calls, hostPath));
  if (!file.valid()) return std::nullopt;
  FileSpan span;
  if (!calls.Size(file.get(), hostPath, &span.fileSize)) {
    throw FileError(kCannotRead, hostPath, calls.last().reason);
  }
  if (offset >= span.fileSize) return span;
  if (count > span.fileSize - offset) count = static_cast<std::size_t>(span.fileSize - offset);
  if (count > kMaxWholeReadSize) throw FileError(kCannotRead, hostPath, TooLargeReason());
  span.bytes.resize(count);
  std::size_t filled = 0;
  while (filled < count) {
    const std::uint64_t at = offset + filled;
    DWORD got = 0;
    if (!calls.Read(file.get(), hostPath, span.bytes.data() + filled,
                    static_cast<DWORD>(count - filled), &got, &at)) {
      throw FileError(kCannotRead, hostPath, calls.last().reason);
    }
    if (got == 0) break;
    filled += got;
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
  // The history folder is the user's own (under %LOCALAPPDATA%), which keeps it private.
  WriteFileAtomic(hostPath, bytes);
}

void CopyFileAtomic(const std::string& sourceHostPath, const std::string& targetHostPath) {
  const Calls calls(sourceHostPath, false);
  Handle source(calls, sourceHostPath, OpenRegularForReading(calls, sourceHostPath));
  if (!source.valid()) throw FileError(kCannotRead, sourceHostPath, SystemReason(ENOENT));
  BY_HANDLE_FILE_INFORMATION info{};
  const DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
  const DWORD attributes =
      ::GetFileInformationByHandle(source.get(), &info) ? (info.dwFileAttributes & kept) : 0;
  AtomicReplace replace(targetHostPath, attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
  const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kReadChunkSize);
  for (;;) {
    DWORD got = 0;
    if (!calls.Read(source.get(), sourceHostPath, buffer.get(), kReadChunkSize, &got)) {
      throw FileError(kCannotRead, sourceHostPath, calls.last().reason);
    }
    if (got == 0) break;
    replace.Write(std::string_view(buffer.get(), got));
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
  if (IsFolder(target.attributes)) throw FileError(kCannotWrite, hostPath, SystemReason(EISDIR));
  Handle file(
      calls, target.path,
      calls.Open(target.path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING));
  if (!file.valid()) throw FileError(kCannotWrite, hostPath, calls.last().reason);
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
    throw FileError(kCannotWrite, hostPath, kNotRegular);
  }

  std::string old;
  std::uint64_t oldSize = 0;
  bool written = false;
  const auto fail = [&](const std::string& reason) {
    if (written) {
      WriteAll(calls, file.get(), target.path, old, offset);
      if (offset + size > oldSize) calls.Truncate(file.get(), target.path, oldSize);
      calls.Sync(file.get(), target.path);
    }
    throw FileError(kCannotWrite, hostPath, reason);
  };

  if (!calls.Size(file.get(), target.path, &oldSize)) fail(calls.last().reason);
  if (offset < oldSize) {
    old.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, oldSize - offset)));
    std::size_t filled = 0;
    while (filled < old.size()) {
      const std::uint64_t at = offset + filled;
      DWORD got = 0;
      if (!calls.Read(file.get(), target.path, old.data() + filled,
                      static_cast<DWORD>(old.size() - filled), &got, &at)) {
        fail(calls.last().reason);
      }
      if (got == 0) break;
      filled += got;
    }
    old.resize(filled);
  }
  std::string span = old;
  span.resize(size, '\0');
  edit(span);
  if (span.size() != size) throw std::length_error("the span changed its length");

  written = true;
  if (!WriteAll(calls, file.get(), target.path, span, offset)) fail(calls.last().reason);
  if (!calls.Sync(file.get(), target.path)) fail(calls.last().reason);
  file.Close();
}

bool IsRegularFile(const std::string& hostPath) {
  if (hostPath.empty()) return false;
  const DWORD attributes = ::GetFileAttributesW(Utf8ToWide(hostPath).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsDirectory(const std::string& hostPath) {
  if (hostPath.empty()) return false;
  return IsFolder(::GetFileAttributesW(Utf8ToWide(hostPath).c_str()));
}

std::wstring Utf8ToWide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int length = static_cast<int>(utf8.size());
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, out.data(), size);
  return out;
}

std::string WideToUtf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int length = static_cast<int>(wide.size());
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace vosk

// ---- Kinds, listings and checks for the start pages ------------------------------------------

namespace vosk {

PathKind PathKindOf(const std::string& hostPath) {
  if (const int error = FileCallFault(FileCall::kStat, hostPath, hostPath, false)) {
    if (error == ENOENT) return PathKind::kMissing;
    throw FileError(kCannotRead, hostPath, SystemReason(error));
  }
  // Opened with links followed, so a link reports what it leads to.
  const HANDLE handle = ::CreateFileW(Utf8ToWide(hostPath).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return PathKind::kMissing;
    throw FileError(kCannotRead, hostPath, WindowsReason(error));
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool got = ::GetFileInformationByHandle(handle, &info);
  const DWORD error = ::GetLastError();
  const DWORD type = ::GetFileType(handle);
  ::CloseHandle(handle);
  if (!got) throw FileError(kCannotRead, hostPath, WindowsReason(error));
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::kFolder;
  return type == FILE_TYPE_DISK ? PathKind::kFile : PathKind::kOther;
}

std::vector<std::string> ListFolder(const std::string& hostPath) {
  if (const int error = FileCallFault(FileCall::kList, hostPath, hostPath, false)) {
    throw FileError(kCannotRead, hostPath, SystemReason(error));
  }
  WIN32_FIND_DATAW found{};
  const HANDLE listing = ::FindFirstFileW(Utf8ToWide(Join(hostPath, "*")).c_str(), &found);
  if (listing == INVALID_HANDLE_VALUE) {
    throw FileError(kCannotRead, hostPath, WindowsReason(::GetLastError()));
  }
  std::vector<std::string> names;
  DWORD error = ERROR_NO_MORE_FILES;
  do {
    std::string name = WideToUtf8(found.cFileName);
    if (name != "." && name != "..") names.push_back(std::move(name));
  } while (::FindNextFileW(listing, &found) || (error = ::GetLastError()) != ERROR_NO_MORE_FILES);
  ::FindClose(listing);
  if (error != ERROR_NO_MORE_FILES) throw FileError(kCannotRead, hostPath, WindowsReason(error));
  std::sort(names.begin(), names.end());
  return names;
}

void RequireReplaceable(const std::string& hostPath) {
  const Calls calls(hostPath, true);
  Target target = ResolveTarget(calls, hostPath);
  if (!target.exists) return;
  if (IsFolder(target.attributes)) throw FileError(kCannotWrite, hostPath, SystemReason(EISDIR));
  if (target.attributes & FILE_ATTRIBUTE_READONLY) {
    throw FileError(kCannotWrite, hostPath, WindowsReason(ERROR_ACCESS_DENIED));
  }
  if (!calls.MayWrite(target.path)) throw FileError(kCannotWrite, hostPath, calls.last().reason);
}

void RemoveFile(const std::string& hostPath) {
  const Calls calls(hostPath, true);
  if (!calls.Delete(hostPath)) {
    const DWORD error = calls.last().code;
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return;
    throw FileError(kCannotWrite, hostPath, calls.last().reason);
  }
}

}  // namespace vosk
