// The store's file calls on Windows. Paths are UTF-8 and go to the wide ("W") functions.
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>

#include "gamefolder/file_error.h"
#include "gamefolder/files.h"
#include "gamefolder/store_files.h"
#include "gamefolder/wide_text.h"

namespace vosk {
namespace {

constexpr const char* kCannotRead = "Cannot read";
constexpr const char* kCannotWrite = "Cannot write";

std::string Reason(DWORD error) {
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

// A failing call's reason: the seam's errno in its own words, else the system's.
struct Call {
  std::string reason;
  DWORD code = 0;
  // False when the seam fails the call.
  bool Allowed(FileCall call, const std::string& path, bool writing) {
    const int error = FileCallFault(call, path, path, writing);
    if (error == 0) return true;
    reason = SystemReason(error);
    code = error == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_GEN_FAILURE;
    return false;
  }
  void Failed() {
    code = ::GetLastError();
    reason = Reason(code);
  }
  bool Missing() const { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }
};

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) ::CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

EntryKind KindOf(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::kLink;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::kFolder;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::kOther;
  return EntryKind::kFile;
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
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

DWORD TemporaryWriter(std::string_view name) {
  if (!name.starts_with('.')) return 0;
  const std::size_t mark = name.find(kTemporaryMark);
  if (mark == std::string_view::npos || mark < 2) return 0;
  std::string_view rest = name.substr(mark + kTemporaryMark.size());
  const std::size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 10 || dash + 1 == rest.size()) return 0;
  std::uint64_t pid = 0;
  for (const char c : rest.substr(0, dash)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + static_cast<std::uint64_t>(c - '0');
  }
  for (const char c : rest.substr(dash + 1)) {
    if (!(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'f')) return 0;
  }
  return pid > 0xFFFFFFFFu ? 0 : static_cast<DWORD>(pid);
}

// A variable's value, read wide so that a profile named with any letter comes through whole.
std::string WideEnv(const wchar_t* name) {
  const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(name, value.data(), size);
  value.resize(length);
  return WideToUtf8(value);
}

}  // namespace

std::string JoinPath(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  path += name;
  return path;
}

std::string ParentFolder(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 3 && (trimmed.back() == '\\' || trimmed.back() == '/'))
    trimmed.pop_back();
  const std::size_t slash = trimmed.find_last_of("\\/");
  if (slash == std::string::npos) return {};
  if (slash == 2 && trimmed[1] == ':') return trimmed.substr(0, 3);
  return trimmed.substr(0, slash);
}

std::string StableFolderName(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path given(Utf8ToWide(path));
  std::filesystem::path folder =
      std::filesystem::weakly_canonical(std::filesystem::absolute(given, ec), ec);
  if (ec) folder = given.lexically_normal();
  return WideToUtf8(folder.generic_wstring());
}

std::optional<std::vector<FolderEntry>> ListFolderEntries(const std::string& folder) {
  Call call;
  if (!call.Allowed(FileCall::kList, folder, false))
    throw FileError(kCannotRead, folder, call.reason);
  const DWORD attributes = ::GetFileAttributesW(Utf8ToWide(folder).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    call.Failed();
    if (call.Missing()) return std::nullopt;
    throw FileError(kCannotRead, folder, call.reason);
  }
  if (KindOf(attributes) != EntryKind::kFolder) {
    throw FileError(kCannotRead, folder, Reason(ERROR_DIRECTORY));
  }
  WIN32_FIND_DATAW found{};
  const HANDLE find = ::FindFirstFileW(Utf8ToWide(JoinPath(folder, "*")).c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) {
    call.Failed();
    if (call.code == ERROR_FILE_NOT_FOUND) return std::vector<FolderEntry>{};
    if (call.Missing()) return std::nullopt;
    throw FileError(kCannotRead, folder, call.reason);
  }
  std::vector<FolderEntry> entries;
  do {
    const std::string name = WideToUtf8(found.cFileName);
    if (name == "." || name == "..") continue;
    FolderEntry entry{name, KindOf(found.dwFileAttributes)};
    if (entry.kind == EntryKind::kFile) {
      entry.size = (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    }
    entries.push_back(std::move(entry));
  } while (::FindNextFileW(find, &found));
  const DWORD error = ::GetLastError();
  ::FindClose(find);
  if (error != ERROR_NO_MORE_FILES) throw FileError(kCannotRead, folder, Reason(error));
  return entries;
}

std::optional<EntryKind> EntryKindOf(const std::string& path) {
  Call call;
  if (!call.Allowed(FileCall::kStat, path, false)) throw FileError(kCannotRead, path, call.reason);
  const DWORD attributes = ::GetFileAttributesW(Utf8ToWide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    call.Failed();
    if (call.Missing()) return std::nullopt;
    throw FileError(kCannotRead, path, call.reason);
  }
  return KindOf(attributes);
}

std::optional<std::string> ReadFileNoFollow(const std::string& path) {
  Call call;
  if (!call.Allowed(FileCall::kOpen, path, false)) {
    if (call.Missing()) return std::nullopt;
    throw FileError(kCannotRead, path, call.reason);
  }
  Handle file(::CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) {
    call.Failed();
    if (call.Missing()) return std::nullopt;
    throw FileError(kCannotRead, path, call.reason);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!call.Allowed(FileCall::kStat, path, false)) throw FileError(kCannotRead, path, call.reason);
  if (!::GetFileInformationByHandle(file.get(), &info)) {
    call.Failed();
    throw FileError(kCannotRead, path, call.reason);
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    throw FileError(kCannotRead, path, "a link, which is not followed");
  }
  if (KindOf(info.dwFileAttributes) != EntryKind::kFile ||
      ::GetFileType(file.get()) != FILE_TYPE_DISK) {
    throw FileError(kCannotRead, path, "not a regular file");
  }
  const std::uint64_t size =
      (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (size > kMaxWholeReadSize)
    throw FileError(kCannotRead, path, "larger than this program reads");
  std::string bytes(static_cast<std::size_t>(size) + 1, '\0');
  std::size_t have = 0;
  for (;;) {
    if (have == bytes.size()) bytes.resize(bytes.size() * 2);
    if (!call.Allowed(FileCall::kRead, path, false))
      throw FileError(kCannotRead, path, call.reason);
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - have, 1u << 30));
    if (!::ReadFile(file.get(), bytes.data() + have, want, &got, nullptr)) {
      call.Failed();
      throw FileError(kCannotRead, path, call.reason);
    }
    if (got == 0) break;
    have += got;
    if (have > kMaxWholeReadSize) throw FileError(kCannotRead, path, "larger than it was");
  }
  bytes.resize(have);
  return bytes;
}

bool MakePrivateFolder(const std::string& path) {
  // The user's own profile folders keep what is below them private: the folder inherits that.
  Call call;
  if (call.Allowed(FileCall::kOpen, path, true) &&
      ::CreateDirectoryW(Utf8ToWide(path).c_str(), nullptr)) {
    return true;
  }
  if (call.reason.empty()) call.Failed();
  if (call.code != ERROR_ALREADY_EXISTS) throw FileError(kCannotWrite, path, call.reason);
  const std::optional<EntryKind> kind = EntryKindOf(path);
  if (kind == EntryKind::kLink) {
    throw Refusal(path + " is a link; the editor keeps its history only in folders it made.");
  }
  if (kind != EntryKind::kFolder) throw FileError(kCannotWrite, path, Reason(ERROR_DIRECTORY));
  return false;
}

void RequirePrivateFolder(const std::string& path) {
  const std::optional<EntryKind> kind = EntryKindOf(path);
  if (!kind) throw FileError(kCannotRead, path, Reason(ERROR_PATH_NOT_FOUND));
  if (*kind != EntryKind::kFolder) {
    throw Refusal(path + " is not a folder of the editor's (" +
                  (*kind == EntryKind::kLink ? "a link" : "not a folder") + ").");
  }
}

void MakeFolderTree(const std::string& path) {
  if (path.empty()) return;
  const std::optional<EntryKind> kind = EntryKindOf(path);
  if (kind == EntryKind::kFolder || kind == EntryKind::kLink) return;
  if (kind) throw FileError(kCannotWrite, path, Reason(ERROR_DIRECTORY));
  const std::string parent = ParentFolder(path);
  if (!parent.empty() && parent != path) MakeFolderTree(parent);
  Call call;
  if (!call.Allowed(FileCall::kOpen, path, true)) throw FileError(kCannotWrite, path, call.reason);
  if (!::CreateDirectoryW(Utf8ToWide(path).c_str(), nullptr) &&
      ::GetLastError() != ERROR_ALREADY_EXISTS) {
    call.Failed();
    throw FileError(kCannotWrite, path, call.reason);
  }
}

void RemoveStoreFile(const std::string& path) {
  Call call;
  if (!call.Allowed(FileCall::kUnlink, path, true))
    throw FileError("Cannot remove", path, call.reason);
  const std::wstring wide = Utf8ToWide(path);
  if (::DeleteFileW(wide.c_str())) return;
  call.Failed();
  if (call.Missing()) return;
  // A read-only leftover goes too: the store made it, nobody else.
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (call.code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_READONLY) &&
      ::SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) &&
      ::DeleteFileW(wide.c_str())) {
    return;
  }
  throw FileError("Cannot remove", path, call.reason);
}

bool RemoveEmptyFolder(const std::string& path) {
  Call call;
  if (!call.Allowed(FileCall::kUnlink, path, true))
    throw FileError("Cannot remove", path, call.reason);
  if (::RemoveDirectoryW(Utf8ToWide(path).c_str())) return true;
  call.Failed();
  if (call.Missing() || call.code == ERROR_DIR_NOT_EMPTY) return false;
  throw FileError("Cannot remove", path, call.reason);
}

void WritePrivateFileDurably(const std::string& path, std::string_view bytes) {
  const std::string folder = ParentFolder(path).empty() ? "." : ParentFolder(path);
  const std::string temporary =
      JoinPath(folder, "." + NameOf(path) + std::string(kTemporaryMark) +
                           std::to_string(::GetCurrentProcessId()) + "-" + RandomHex());
  Call call;
  std::string failure;
  {
    if (!call.Allowed(FileCall::kOpen, temporary, true))
      throw FileError(kCannotWrite, path, call.reason);
    Handle file(::CreateFileW(Utf8ToWide(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
      call.Failed();
      throw FileError(kCannotWrite, path, call.reason);
    }
    std::string_view rest = bytes;
    while (failure.empty() && !rest.empty()) {
      DWORD written = 0;
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1u << 30));
      if (!call.Allowed(FileCall::kWrite, temporary, true)) {
        failure = call.reason;
      } else if (!::WriteFile(file.get(), rest.data(), want, &written, nullptr)) {
        call.Failed();
        failure = call.reason;
      } else {
        rest.remove_prefix(written);
      }
    }
    if (failure.empty()) {
      if (!call.Allowed(FileCall::kSync, temporary, true)) {
        failure = call.reason;
      } else if (!::FlushFileBuffers(file.get())) {
        call.Failed();
        failure = call.reason;
      }
    }
  }
  if (failure.empty()) {
    if (!call.Allowed(FileCall::kRename, temporary, true)) {
      failure = call.reason;
    } else if (!::MoveFileExW(Utf8ToWide(temporary).c_str(), Utf8ToWide(path).c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      call.Failed();
      failure = call.reason;
    }
  }
  if (!failure.empty()) {
    ::DeleteFileW(Utf8ToWide(temporary).c_str());
    throw FileError(kCannotWrite, path, failure);
  }
}

bool IsStoreTemporary(std::string_view name) {
  return TemporaryWriter(name) != 0;
}

bool TemporaryWriterRunning(std::string_view name) {
  const DWORD pid = TemporaryWriter(name);
  if (pid == 0) return false;
  const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!process) return ::GetLastError() != ERROR_INVALID_PARAMETER;  // denied: it runs
  const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return running;
}

bool HardLinkFile(const std::string& existing, const std::string& newName) {
  Call call;
  if (!call.Allowed(FileCall::kOpen, newName, true))
    throw FileError(kCannotWrite, newName, call.reason);
  if (::CreateHardLinkW(Utf8ToWide(newName).c_str(), Utf8ToWide(existing).c_str(), nullptr)) {
    return true;
  }
  call.Failed();
  if (call.code == ERROR_NOT_SAME_DEVICE || call.code == ERROR_INVALID_FUNCTION ||
      call.code == ERROR_NOT_SUPPORTED || call.code == ERROR_TOO_MANY_LINKS) {
    return false;
  }
  throw FileError(kCannotWrite, newName, call.reason);
}

namespace {

// %variable%, else %USERPROFILE%\AppData\underProfile; `what` says what the folder is for.
std::string ProfileBase(const wchar_t* variable, const char* name, const char* underProfile,
                        const char* what) {
  if (std::string base = WideEnv(variable); !base.empty()) return base;
  const std::string profile = WideEnv(L"USERPROFILE");
  if (profile.empty()) {
    throw Refusal(std::string("Neither ") + name + " nor USERPROFILE is set, so there is no " +
                  "folder " + what + ". Set " + name + ".");
  }
  return JoinPath(JoinPath(profile, "AppData"), underProfile);
}

}  // namespace

std::string UserStateBase() {
  return ProfileBase(L"LOCALAPPDATA", "LOCALAPPDATA", "Local", "to keep the history in");
}

std::string UserDataBase() {
  return ProfileBase(L"APPDATA", "APPDATA", "Roaming", "for presets");
}

}  // namespace vosk
