// The store's file calls on Windows. Paths are UTF-8 and go to the wide ("W") functions.
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "gamefolder/file_error.h"
#include "gamefolder/files.h"
#include "gamefolder/files_platform.h"
#include "gamefolder/store_files.h"
#include "gamefolder/wide_text.h"

namespace vosk {
namespace {

using platform::Error;
using platform::kCannotRead;
using platform::kCannotWrite;
using platform::LastError;
using platform::Status;

// The seam's verdict on a call of the store's: ok, or the fault as the system's error.
Status Seam(FileCall call, const std::string& path, bool writing) {
  return platform::Seam({path, writing}, call, path);
}

// Words for a code chosen here, such as ERROR_DIRECTORY, rather than taken from a call that has
// just failed.
std::string Reason(DWORD code) {
  return platform::SystemError(code).reason;
}

bool Missing(const Status& status) {
  return status.error == Error::kMissing;
}

// Owns the handle and closes it on every way out, the throws included. Copying is barred because
// two owners would close it twice.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) ::CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  // CreateFileW reports failure with INVALID_HANDLE_VALUE, not null. A handle from a function that
  // fails with null would pass this test wrongly.
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

EntryKind KindOf(DWORD attributes) {
  // Must come first: a link to a folder carries the directory bit as well, so 0x410 (reparse point
  // 0x400, directory 0x10) would otherwise count as a folder. Every kind of reparse point is taken
  // as a link.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::kLink;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::kFolder;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::kOther;
  return EntryKind::kFile;
}

// A variable's value, read wide so that a profile named with any letter comes through whole.
std::string WideEnv(const wchar_t* name) {
  // With no buffer the call gives the size including the closing null, and 0 for an unset
  // variable. The second call gives the length without it: "C:\Data" asks for 8 and then returns
  // 7, to which the string is cut.
  const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(name, value.data(), size);
  value.resize(length);
  return WideToUtf8(value);
}

}  // namespace

std::string StableFolderName(const std::string& path) {
  std::error_code ec;
  // Built from the wide text, because a path made from a narrow string would be read in the
  // system's code page and not as UTF-8.
  const std::filesystem::path given(Utf8ToWide(path));
  // The links are looked at as a stat would: through the fault seam. A path that cannot be
  // looked at is named by its text alone.
  std::filesystem::path folder;
  if (Seam(FileCall::kStat, path, false).ok()) {
    folder = std::filesystem::weakly_canonical(std::filesystem::absolute(given, ec), ec);
  } else {
    // Stands in for a failed resolution, so a fault from the seam and a real error both take the
    // textual name below.
    ec = std::make_error_code(std::errc::io_error);
  }
  if (ec) folder = given.lexically_normal();
  std::string name = WideToUtf8(folder.generic_wstring());
  // "C:/Games/Iron Marsh/" and "C:/Games/Iron Marsh" are one folder; "C:/" keeps its separator.
  while (name.size() > 3 && name.back() == '/') name.pop_back();
  return name;
}

// No value for a missing folder, an empty list for one without entries, a throw for the rest.
// Entries keep the order in which the file system gives them.
std::optional<std::vector<FolderEntry>> ListFolderEntries(const std::string& folder) {
  Status call;
  if (!(call = Seam(FileCall::kList, folder, false)).ok())
    throw FileError(kCannotRead, folder, call.reason);
  // The attributes are those of the entry itself, so a link shows as a link. The search below
  // would pass through it and list the target, hence the check before it.
  const DWORD attributes = ::GetFileAttributesW(Utf8ToWide(folder).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    call = LastError();
    if (Missing(call)) return std::nullopt;
    throw FileError(kCannotRead, folder, call.reason);
  }
  if (KindOf(attributes) != EntryKind::kFolder) {
    throw FileError(kCannotRead, folder, Reason(ERROR_DIRECTORY));
  }
  WIN32_FIND_DATAW found{};
  // Opening the search already delivers the first entry, which is why the loop tests at its end.
  const HANDLE find = ::FindFirstFileW(Utf8ToWide(JoinPath(folder, "*")).c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) {
    call = LastError();
    // The root of an empty drive has no "." or ".." entries, so there the search finds nothing
    // although the folder exists. Asked before Missing, so that it is not taken for a folder that
    // vanished since the look above.
    if (call.code == ERROR_FILE_NOT_FOUND) return std::vector<FolderEntry>{};
    if (Missing(call)) return std::nullopt;
    throw FileError(kCannotRead, folder, call.reason);
  }
  std::vector<FolderEntry> entries;
  do {
    const std::string name = WideToUtf8(found.cFileName);
    if (name == "." || name == "..") continue;
    FolderEntry entry{name, KindOf(found.dwFileAttributes)};
    if (entry.kind == EntryKind::kFile) {
      // The size comes in two 32-bit halves: high 1 and low 0 make 4294967296. The cast has to
      // precede the shift, as shifting a 32-bit value by 32 is undefined.
      entry.size = (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    }
    entries.push_back(std::move(entry));
  } while (::FindNextFileW(find, &found));
  // FindNextFileW returns false at the end and on failure alike, and only this code tells which.
  // It is taken before FindClose, which may change it.
  const DWORD error = ::GetLastError();
  ::FindClose(find);
  if (error != ERROR_NO_MORE_FILES) throw FileError(kCannotRead, folder, Reason(error));
  return entries;
}

// Describes the entry itself, not what a link leads to. Only what Missing accepts gives no value;
// a fault from the seam throws whatever its code.
std::optional<EntryKind> EntryKindOf(const std::string& path) {
  Status call;
  if (!(call = Seam(FileCall::kStat, path, false)).ok())
    throw FileError(kCannotRead, path, call.reason);
  const DWORD attributes = ::GetFileAttributesW(Utf8ToWide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    call = LastError();
    if (Missing(call)) return std::nullopt;
    throw FileError(kCannotRead, path, call.reason);
  }
  return KindOf(attributes);
}

std::optional<std::string> ReadFileNoFollow(const std::string& path) {
  Status call;
  if (!(call = Seam(FileCall::kOpen, path, false)).ok()) {
    if (Missing(call)) return std::nullopt;
    throw FileError(kCannotRead, path, call.reason);
  }
  // Sharing everything lets other programs go on reading, writing, renaming or deleting the file,
  // and lets this open succeed while one of them has it open for writing.
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, so that the check below can see it.
  Handle file(::CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) {
    call = LastError();
    if (Missing(call)) return std::nullopt;
    throw FileError(kCannotRead, path, call.reason);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!(call = Seam(FileCall::kStat, path, false)).ok())
    throw FileError(kCannotRead, path, call.reason);
  // Asked of the open handle, so the attributes and size belong to the file that is read, even if
  // the name changes hands meanwhile.
  if (!::GetFileInformationByHandle(file.get(), &info)) {
    call = LastError();
    throw FileError(kCannotRead, path, call.reason);
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    throw FileError(kCannotRead, path, "a link, which is not followed");
  }
  // The attributes alone do not settle it: a pipe or console may show none that mark it, so the
  // handle's type must be a disk file too.
  if (KindOf(info.dwFileAttributes) != EntryKind::kFile ||
      ::GetFileType(file.get()) != FILE_TYPE_DISK) {
    throw FileError(kCannotRead, path, "not a regular file");
  }
  const std::uint64_t size =
      (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (size > kMaxWholeReadSize)
    throw FileError(kCannotRead, path, "larger than this program reads");
  // One byte more than the size, so a file that has not grown ends with a read of 0 bytes into the
  // spare one and the buffer need not double. An empty file gets a buffer of 1.
  std::string bytes(static_cast<std::size_t>(size) + 1, '\0');
  std::size_t have = 0;
  for (;;) {
    if (have == bytes.size()) bytes.resize(bytes.size() * 2);
    if (!(call = Seam(FileCall::kRead, path, false)).ok())
      throw FileError(kCannotRead, path, call.reason);
    DWORD got = 0;
    // ReadFile counts in 32 bits, so one call asks for at most 1073741824 bytes and the loop
    // fetches the rest. The limit is applied before the cast, which would cut off the upper bits
    // of a larger number.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - have, 1u << 30));
    if (!::ReadFile(file.get(), bytes.data() + have, want, &got, nullptr)) {
      call = LastError();
      throw FileError(kCannotRead, path, call.reason);
    }
    // At the end of a file ReadFile succeeds with 0 bytes; it is not an error.
    if (got == 0) break;
    have += got;
    // Catches a file that grows while it is read, which the size check above could not foresee.
    if (have > kMaxWholeReadSize) throw FileError(kCannotRead, path, "larger than it was");
  }
  bytes.resize(have);
  return bytes;
}

bool MakePrivateFolder(const std::string& path) {
  // The user's own profile folders keep what is below them private: the folder inherits that.
  Status call;
  if ((call = Seam(FileCall::kOpen, path, true)).ok() &&
      ::CreateDirectoryW(Utf8ToWide(path).c_str(), nullptr)) {
    return true;
  }
  // When the seam refused, `call` already holds its fault and the system was not asked; only a
  // failed CreateDirectoryW needs its code fetched.
  if (call.ok()) call = LastError();
  if (call.code != ERROR_ALREADY_EXISTS) throw FileError(kCannotWrite, path, call.reason);
  // The name is taken, but by what is not known yet. An entry that vanished in between gives no
  // value, which equals neither kind and so ends in the error below.
  const std::optional<EntryKind> kind = EntryKindOf(path);
  if (kind == EntryKind::kLink) {
    throw Refusal(path + " is a link; the editor keeps its history only in folders it made.");
  }
  if (kind != EntryKind::kFolder) throw FileError(kCannotWrite, path, Reason(ERROR_DIRECTORY));
  return false;
}

// Looks at the kind alone; who may write there is not examined. Since EntryKindOf does not follow
// links, a link to a proper folder is refused as well.
void RequirePrivateFolder(const std::string& path) {
  const std::optional<EntryKind> kind = EntryKindOf(path);
  // The caller counts on the folder being there, so a missing one is an error here and not an
  // answer.
  if (!kind) throw FileError(kCannotRead, path, Reason(ERROR_PATH_NOT_FOUND));
  if (*kind != EntryKind::kFolder) {
    throw Refusal(path + " is not a folder of the editor's (" +
                  (*kind == EntryKind::kLink ? "a link" : "not a folder") + ").");
  }
}

void MakeFolderTree(const std::string& path) {
  if (path.empty()) return;
  const std::optional<EntryKind> kind = EntryKindOf(path);
  // A link is accepted as it stands, without a look at where it leads. Any other existing entry
  // blocks the path and throws.
  if (kind == EntryKind::kFolder || kind == EntryKind::kLink) return;
  if (kind) throw FileError(kCannotWrite, path, Reason(ERROR_DIRECTORY));
  const std::string parent = ParentFolder(path);
  // Parents first: for "C:/a/b" with only "C:/" present, "C:/a" is made and then "C:/a/b". An
  // empty parent or one equal to the path stops the recursion.
  if (!parent.empty() && parent != path) MakeFolderTree(parent);
  Status call;
  if (!(call = Seam(FileCall::kOpen, path, true)).ok())
    throw FileError(kCannotWrite, path, call.reason);
  // A folder that another process made since the look above is as good as one made here.
  if (!::CreateDirectoryW(Utf8ToWide(path).c_str(), nullptr) &&
      ::GetLastError() != ERROR_ALREADY_EXISTS) {
    call = LastError();
    throw FileError(kCannotWrite, path, call.reason);
  }
}

void LetGoOfCachedBytes(const std::string&) {}  // Windows gives no such hint

void RemoveStoreFile(const std::string& path) {
  Status call;
  if (!(call = Seam(FileCall::kUnlink, path, true)).ok())
    throw FileError("Cannot remove", path, call.reason);
  const std::wstring wide = Utf8ToWide(path);
  if (::DeleteFileW(wide.c_str())) return;
  // Fetched at once, because the calls below set codes of their own. If the second attempt fails
  // too, the message gives this first reason.
  call = LastError();
  if (Missing(call)) return;
  // A read-only leftover goes too: the store made it, nobody else.
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  // Only the read-only bit is taken off, and only after a denied delete: attributes 0x21 become
  // 0x20, then the delete is tried again.
  if (call.code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_READONLY) &&
      ::SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) &&
      ::DeleteFileW(wide.c_str())) {
    return;
  }
  throw FileError("Cannot remove", path, call.reason);
}

// True when the folder was removed, false when it is gone already or still holds entries. The
// system itself refuses to remove a filled folder, so no look inside is needed beforehand.
bool RemoveEmptyFolder(const std::string& path) {
  Status call;
  if (!(call = Seam(FileCall::kUnlink, path, true)).ok())
    throw FileError("Cannot remove", path, call.reason);
  if (::RemoveDirectoryW(Utf8ToWide(path).c_str())) return true;
  call = LastError();
  if (Missing(call) || call.code == ERROR_DIR_NOT_EMPTY) return false;
  throw FileError("Cannot remove", path, call.reason);
}

bool HardLinkFile(const std::string& existing, const std::string& newName) {
  Status call;
  if (!(call = Seam(FileCall::kOpen, newName, true)).ok())
    throw FileError(kCannotWrite, newName, call.reason);
  // CreateHardLinkW takes the new name first and the existing one second, the reverse of this
  // function's own order.
  if (::CreateHardLinkW(Utf8ToWide(newName).c_str(), Utf8ToWide(existing).c_str(), nullptr)) {
    return true;
  }
  call = LastError();
  // These codes say that a link cannot be had between these places or for this file, which is an
  // answer and not an error. A newName already taken is not among them and throws.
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
  // A value that is set is used as it stands. `name` repeats the variable in narrow text for the
  // message only.
  if (std::string base = WideEnv(variable); !base.empty()) return base;
  const std::string profile = WideEnv(L"USERPROFILE");
  if (profile.empty()) {
    throw Refusal(std::string("Neither ") + name + " nor USERPROFILE is set, so there is no " +
                  "folder " + what + ". Set " + name + ".");
  }
  return JoinPath(JoinPath(profile, "AppData"), underProfile);
}

}  // namespace

// The Local folder stays on this machine, while Roaming, used for the presets below, can follow
// the user's profile to others.
std::string UserStateBase() {
  return ProfileBase(L"LOCALAPPDATA", "LOCALAPPDATA", "Local", "to keep the history in");
}

std::string UserDataBase() {
  return ProfileBase(L"APPDATA", "APPDATA", "Roaming", "for presets");
}

// Sole ownership is not established on this platform, so callers get the cautious answer for every
// path and must manage with it.
bool IsSoleOwnFile(const std::string&) {
  return false;
}

// The link is the whole work here, with no separate sync of the folder; false means what it means
// for HardLinkFile.
bool LinkDurably(const std::string& existing, const std::string& newName) {
  return HardLinkFile(existing, newName);
}

// Leaves the file's permissions as they were when it was created.
void MakeStoreFilePrivate(const std::string&) {}

}  // namespace vosk
