// The file layer's steps on Windows. Host paths are UTF-8 and every call takes them wide (the
// "W" functions), so a folder whose name the system's code page cannot hold (C:\Users\Łukasz)
// works too.
#include <windows.h>

#include <cerrno>
#include <string>
#include <vector>

#include "gamefolder/file_error.h"
#include "gamefolder/files_platform.h"
#include "gamefolder/wide_text.h"

namespace vosk {
namespace platform {
namespace {

// What a replaced file keeps of its attributes (read-only files are refused before).
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
// What a copy takes of its source's attributes.
constexpr DWORD kCopiedAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;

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

// The path as the wide calls take it literally: absolute and in the "\\?\" form, so that no
// length limit (MAX_PATH) applies and no trailing space or dot of a name is dropped on the way
// (the system drops them from the last name only, which would make "C:\Game " a folder while
// "C:\Game \vosk.cfg" is no file). A relative path, or one with "." or ".." in it, is made
// absolute by the system first.
std::wstring SystemPath(const std::string& path) {
  std::wstring wide = Utf8ToWide(path);
  if (wide.starts_with(L"\\\\?\\") || wide.starts_with(L"\\\\.\\")) return wide;
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  const bool unc = wide.starts_with(L"\\\\");
  const bool drive = wide.size() >= 3 && wide[1] == L':' && wide[2] == L'\\';
  bool plain = unc || drive;
  std::wstring collapsed;
  collapsed.reserve(wide.size());
  for (std::size_t at = 0; at < wide.size(); ++at) {
    if (wide[at] == L'\\' && at > 1 && collapsed.back() == L'\\') continue;
    collapsed += wide[at];
  }
  for (std::size_t at = 0; plain && at < collapsed.size();) {
    std::size_t end = collapsed.find(L'\\', at);
    if (end == std::wstring::npos) end = collapsed.size();
    const std::wstring_view name = std::wstring_view(collapsed).substr(at, end - at);
    if (name == L"." || name == L"..") plain = false;
    at = end + 1;
  }
  if (!plain) {
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
      const DWORD size = ::GetFullPathNameW(collapsed.c_str(), static_cast<DWORD>(full.size()),
                                            full.data(), nullptr);
      if (size == 0) return wide;  // the call will fail on it as given
      if (size < full.size()) {
        full.resize(size);
        break;
      }
      full.resize(size);
    }
    collapsed = std::move(full);
    if (!collapsed.starts_with(L"\\\\") &&
        !(collapsed.size() >= 3 && collapsed[1] == L':' && collapsed[2] == L'\\')) {
      return collapsed;
    }
  }
  if (collapsed.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + collapsed.substr(2);
  return L"\\\\?\\" + collapsed;
}

Error ErrorOf(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return Error::kMissing;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return Error::kExists;
    case ERROR_ACCESS_DENIED:
      return Error::kDenied;
    default:
      return Error::kOther;
  }
}

Status Failed(std::string reason) {
  return {Error::kOther, std::move(reason)};
}
// An errno value, in the words the seam's faults use, with the Windows code it stands for.
Status Failed(int error) {
  const DWORD code = WindowsErrorFor(error);
  return {ErrorOf(code), SystemReason(error), code};
}

HANDLE HandleOf(Handle file) {
  return reinterpret_cast<HANDLE>(file);
}

Status OpenHandle(const Io& io, const std::string& path, DWORD access, DWORD share,
                  DWORD disposition, HANDLE* handle, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  if (Status seam = Seam(io, FileCall::kOpen, path); !seam.ok()) return seam;
  *handle =
      ::CreateFileW(SystemPath(path).c_str(), access, share, nullptr, disposition, flags, nullptr);
  if (*handle == INVALID_HANDLE_VALUE) return LastError();
  return {};
}

Status Attributes(const Io& io, const std::string& path, DWORD* attributes) {
  if (Status seam = Seam(io, FileCall::kStat, path); !seam.ok()) return seam;
  *attributes = ::GetFileAttributesW(SystemPath(path).c_str());
  if (*attributes == INVALID_FILE_ATTRIBUTES) return LastError();
  return {};
}

Status SetAttributes(const Io& io, const std::string& path, DWORD attributes) {
  if (Status seam = Seam(io, FileCall::kChmod, path); !seam.ok()) return seam;
  if (!::SetFileAttributesW(SystemPath(path).c_str(), attributes)) return LastError();
  return {};
}

Status SizeOf(const Io& io, HANDLE file, const std::string& path, std::uint64_t* size) {
  if (Status seam = Seam(io, FileCall::kStat, path); !seam.ok()) return seam;
  LARGE_INTEGER value{};
  if (!::GetFileSizeEx(file, &value)) return LastError();
  *size = static_cast<std::uint64_t>(value.QuadPart);
  return {};
}

bool IsFolder(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Opens an existing file on disk (not a folder, pipe or device) with its size.
Status OpenRegular(const Io& io, const std::string& path, DWORD access, DWORD share, HANDLE* handle,
                   std::uint64_t* size) {
  Status status = OpenHandle(io, path, access, share, OPEN_EXISTING, handle);
  if (!status.ok()) return status;
  if (::GetFileType(*handle) != FILE_TYPE_DISK) {
    status = Failed(kNotRegular);
  } else {
    status = SizeOf(io, *handle, path, size);
  }
  if (!status.ok()) {
    Close(io, reinterpret_cast<Handle>(*handle), path);
    *handle = INVALID_HANDLE_VALUE;
  }
  return status;
}

// The final path of an open file, without the "\\?\" the system puts before it.
Status FinalPath(const Io& io, HANDLE file, const std::string& path, std::string* finalPath) {
  if (Status seam = Seam(io, FileCall::kReadLink, path); !seam.ok()) return seam;
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD length = ::GetFinalPathNameByHandleW(
        file, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
    if (length == 0) return LastError();
    if (length < buffer.size()) {
      *finalPath = WideToUtf8(std::wstring_view(buffer.data(), length));
      break;
    }
    buffer.resize(length + 1);
  }
  if (finalPath->rfind("\\\\?\\UNC\\", 0) == 0) {
    *finalPath = "\\\\" + finalPath->substr(8);
  } else if (finalPath->rfind("\\\\?\\", 0) == 0) {
    finalPath->erase(0, 4);
  }
  return {};
}

}  // namespace

Status Seam(const Io& io, FileCall call, const std::string& path) {
  const int error = FileCallFault(call, path, io.file, io.writing);
  if (error == 0) return {};
  return Failed(error);
}

Status LastError() {
  return SystemError(::GetLastError());
}

Status SystemError(unsigned long code) {
  return {ErrorOf(code), WindowsReason(code), code};
}

Status OpenForReading(const Io& io, const std::string& path, Handle* file, std::uint64_t* size,
                      std::uint32_t* permissions) {
  DWORD attributes = 0;
  if (Status status = Attributes(io, path, &attributes); !status.ok()) return status;
  if (IsFolder(attributes)) return Failed(EISDIR);
  HANDLE handle = INVALID_HANDLE_VALUE;
  const Status status =
      OpenRegular(io, path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &handle, size);
  if (!status.ok()) return status;
  *file = reinterpret_cast<Handle>(handle);
  const DWORD copied = attributes & kCopiedAttributes;
  *permissions = copied ? copied : FILE_ATTRIBUTE_NORMAL;
  return {};
}

Status OpenForPatch(const Io& io, const std::string& path, Handle* file, std::uint64_t* size) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  const Status status =
      OpenRegular(io, path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, &handle, size);
  if (status.ok()) *file = reinterpret_cast<Handle>(handle);
  return status;
}

Status Read(const Io& io, Handle file, const std::string& path, char* buffer, std::size_t size,
            std::size_t* got, const std::uint64_t* offset) {
  if (Status seam = Seam(io, FileCall::kRead, path); !seam.ok()) return seam;
  OVERLAPPED at{};
  if (offset) {
    at.Offset = static_cast<DWORD>(*offset);
    at.OffsetHigh = static_cast<DWORD>(*offset >> 32);
  }
  const DWORD wanted = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  DWORD read = 0;
  if (!::ReadFile(HandleOf(file), buffer, wanted, &read, offset ? &at : nullptr)) {
    if (::GetLastError() != ERROR_HANDLE_EOF) return LastError();
    read = 0;
  }
  *got = read;
  return {};
}

Status Write(const Io& io, Handle file, const std::string& path, const char* bytes,
             std::size_t size, std::size_t* written, const std::uint64_t* offset) {
  if (Status seam = Seam(io, FileCall::kWrite, path); !seam.ok()) return seam;
  OVERLAPPED at{};
  if (offset) {
    at.Offset = static_cast<DWORD>(*offset);
    at.OffsetHigh = static_cast<DWORD>(*offset >> 32);
  }
  const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  DWORD done = 0;
  if (!::WriteFile(HandleOf(file), bytes, chunk, &done, offset ? &at : nullptr)) {
    return LastError();
  }
  *written = done;
  return {};
}

void StartWriteback(Handle) {}

Status Sync(const Io& io, Handle file, const std::string& path) {
  if (Status seam = Seam(io, FileCall::kSync, path); !seam.ok()) return seam;
  if (!::FlushFileBuffers(HandleOf(file))) return LastError();
  return {};
}

Status Close(const Io& io, Handle file, const std::string& path) {
  if (Status seam = Seam(io, FileCall::kClose, path); !seam.ok()) {
    ::CloseHandle(HandleOf(file));
    return seam;
  }
  if (!::CloseHandle(HandleOf(file))) return LastError();
  return {};
}

void PrepareForFill(char*, std::size_t) {}

// Windows keeps a mapped file from being shortened, but gives no lease against its being
// written: the file is read instead.
bool HoldMapped(const std::string&, Held*) {
  return false;
}
void ReleaseHeld(Held&) {}
bool NamesHeld(const std::string&, const Held&) {
  return false;
}
bool LeaseHeld(const Held&) {
  return false;
}

Status Truncate(const Io& io, Handle file, const std::string& path, std::uint64_t size) {
  if (Status seam = Seam(io, FileCall::kTruncate, path); !seam.ok()) return seam;
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(size);
  if (!::SetFilePointerEx(HandleOf(file), at, nullptr, FILE_BEGIN) ||
      !::SetEndOfFile(HandleOf(file))) {
    return LastError();
  }
  return {};
}

Status ListNames(const Io& io, const std::string& folder, std::vector<std::string>* names) {
  const std::string pattern = Join(folder, "*");
  if (Status seam = Seam(io, FileCall::kList, folder); !seam.ok()) return seam;
  WIN32_FIND_DATAW found{};
  const HANDLE listing = ::FindFirstFileW(SystemPath(pattern).c_str(), &found);
  if (listing == INVALID_HANDLE_VALUE) return LastError();
  Status status;
  for (;;) {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") names->push_back(WideToUtf8(name));
    if (status = Seam(io, FileCall::kList, folder); !status.ok()) break;
    if (!::FindNextFileW(listing, &found)) {
      if (::GetLastError() != ERROR_NO_MORE_FILES) status = LastError();
      break;
    }
  }
  ::FindClose(listing);
  return status;
}

Status Remove(const Io& io, const std::string& path) {
  // A read-only file (a leftover temporary that took its source's attribute) must lose the
  // attribute to go.
  DWORD attributes = 0;
  if (Attributes(io, path, &attributes).ok() && (attributes & FILE_ATTRIBUTE_READONLY)) {
    SetAttributes(io, path, attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  if (Status seam = Seam(io, FileCall::kUnlink, path); !seam.ok()) return seam;
  if (!::DeleteFileW(SystemPath(path).c_str())) return LastError();
  return {};
}

PathKind KindOf(const Io& io, const std::string& path) {
  DWORD attributes = 0;
  Status status = Attributes(io, path, &attributes);
  if (status.ok() && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // A link: what it leads to counts.
    HANDLE handle = INVALID_HANDLE_VALUE;
    status = OpenHandle(io, path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        OPEN_EXISTING, &handle, FILE_FLAG_BACKUP_SEMANTICS);
    if (status.ok()) {
      BY_HANDLE_FILE_INFORMATION info{};
      if (Status seam = Seam(io, FileCall::kStat, path); !seam.ok()) {
        status = seam;
      } else if (!::GetFileInformationByHandle(handle, &info)) {
        status = LastError();
      } else {
        attributes = info.dwFileAttributes;
      }
      ::CloseHandle(handle);
    }
  }
  if (status.error == Error::kMissing) return PathKind::kMissing;
  if (!status.ok()) throw FileError(kCannotRead, path, status.reason);
  if (IsFolder(attributes)) return PathKind::kFolder;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return PathKind::kOther;
  return PathKind::kFile;
}

// A symbolic link is followed to the file it names, so the link stays a link. A link whose
// target is missing is refused by the write check, as where it leads cannot be told.
Target ResolveWriteTarget(const Io& io, const std::string& hostPath, bool followLinks) {
  Target target{hostPath};
  DWORD attributes = 0;
  if (Status status = Attributes(io, hostPath, &attributes); !status.ok()) {
    if (status.error == Error::kMissing) return target;
    throw FileError(kCannotWrite, hostPath, status.reason);
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && !followLinks) return target;
  target.exists = true;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (OpenHandle(io, hostPath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                   OPEN_EXISTING, &handle, FILE_FLAG_BACKUP_SEMANTICS)
            .ok()) {
      std::string finalPath;
      const Status status = FinalPath(io, handle, hostPath, &finalPath);
      Close(io, reinterpret_cast<Handle>(handle), hostPath);
      if (!status.ok()) throw FileError(kCannotWrite, hostPath, status.reason);
      target.path = finalPath;
      if (Status again = Attributes(io, target.path, &attributes); !again.ok()) {
        throw FileError(kCannotWrite, hostPath, again.reason);
      }
    }
  }
  if (IsFolder(attributes)) throw FileError(kCannotWrite, hostPath, SystemReason(EISDIR));
  target.mode = attributes;
  return target;
}

void RequireReplaceableTarget(const Io& io, const std::string& hostPath, Target& target) {
  if (!target.exists) return;
  // The file is replaced under the name it has: Windows would otherwise give it the capitals
  // of the name written ("startup.htm" for the game's "Startup.htm").
  if (Status seam = Seam(io, FileCall::kStat, target.path); !seam.ok()) {
    throw FileError(kCannotWrite, hostPath, seam.reason);
  }
  WIN32_FIND_DATAW found{};
  const HANDLE listing = ::FindFirstFileW(SystemPath(target.path).c_str(), &found);
  if (listing == INVALID_HANDLE_VALUE) throw FileError(kCannotWrite, hostPath, LastError().reason);
  ::FindClose(listing);
  const std::size_t at = target.path.find_last_of("\\/");
  target.path = (at == std::string::npos ? std::string() : target.path.substr(0, at + 1)) +
                WideToUtf8(found.cFileName);

  if (target.mode & FILE_ATTRIBUTE_READONLY) {
    throw FileError(kCannotWrite, hostPath, WindowsReason(ERROR_ACCESS_DENIED));
  }
  // Opening for writing tells what writing in place would meet: the file's security, another
  // program holding it without sharing.
  HANDLE handle = INVALID_HANDLE_VALUE;
  Status status = Seam(io, FileCall::kAccess, target.path);
  if (status.ok()) {
    handle = ::CreateFileW(SystemPath(target.path).c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) status = LastError();
  }
  if (!status.ok()) throw FileError(kCannotWrite, hostPath, status.reason);
  ::CloseHandle(handle);
}

Status CreateTemporary(const Io& io, const std::string& temporary, const Target&,
                       const std::optional<std::uint32_t>&, Handle* file) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  const Status status = OpenHandle(io, temporary, GENERIC_WRITE, 0, CREATE_NEW, &handle);
  if (status.ok()) *file = reinterpret_cast<Handle>(handle);
  return status;
}

Status PrepareTemporary(const Io&, Handle, const std::string&, const Target&,
                        const std::optional<std::uint32_t>&) {
  return {};  // the attributes go on at the replace, security with ReplaceFile itself
}

Status Install(const Io& io, const std::string& temporary, const Target& target,
               const std::optional<std::uint32_t>& permissions) {
  const auto move = [&]() -> Status {
    if (Status seam = Seam(io, FileCall::kRename, temporary); !seam.ok()) return seam;
    if (!::MoveFileExW(SystemPath(temporary).c_str(), SystemPath(target.path).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return LastError();
    }
    return {};
  };
  if (!target.exists) {
    if (permissions) {
      if (Status status = SetAttributes(io, temporary, *permissions); !status.ok()) return status;
    }
    return move();
  }
  // The replacement takes the target's attributes first: a hidden page stays hidden where the
  // system's replace keeps the new file's own (as Wine does).
  const DWORD kept = target.mode & kKeptAttributes;
  if (kept != 0) {
    if (Status status = SetAttributes(io, temporary, kept); !status.ok()) return status;
  }
  if (Status seam = Seam(io, FileCall::kRename, temporary); !seam.ok()) return seam;
  // Keeps the target's attributes, security (owner included) and creation time.
  if (::ReplaceFileW(SystemPath(target.path).c_str(), SystemPath(temporary).c_str(), nullptr,
                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
    return {};
  }
  const Status failed = LastError();
  // Gone meanwhile: then it is simply made.
  if (failed.error != Error::kMissing) return failed;
  return move();
}

Status SyncFolder(const Io&, const std::string&) {
  return {};  // no folder can be synced on Windows; the move is written through
}

std::optional<std::uint32_t> PrivatePermissions() {
  // The history folder is the user's own (under %LOCALAPPDATA%), which keeps it private.
  return std::nullopt;
}

std::uint64_t ProcessId() {
  return ::GetCurrentProcessId();
}

bool ProcessRuns(std::uint64_t pid) {
  const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (!process) return ::GetLastError() != ERROR_INVALID_PARAMETER;  // denied: it runs
  const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return running;
}

const std::string_view kSeparators = "\\/";
const char kSeparator = '\\';
const bool kDriveRoots = true;

}  // namespace platform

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
