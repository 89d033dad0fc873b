// Lock files on Windows: LockFileEx on one byte far past the file's text, so that the text (the
// holder's process id) stays readable to the editors that wait.
#include <windows.h>

#include <cerrno>

#include "gamefolder/file_error.h"
#include "gamefolder/files.h"
#include "gamefolder/files_platform.h"
#include "gamefolder/lock_files.h"
#include "gamefolder/wide_text.h"

namespace vosk {
namespace {

// The offset's high half is 1 and its low half stays 0, which gives byte 4294967296. A Windows
// byte lock also stops other handles from reading the locked bytes, so a lock on the text itself
// would make ReadHolder fail in the waiting editors. A range past the end of the file may be
// locked.
constexpr DWORD kLockOffsetHigh = 1;  // the byte at 4 GiB: never part of the text

using platform::Error;
using platform::LastError;
using platform::Status;

// The seam's verdict on a call; a lock file is written.
Status Seam(FileCall call, const std::string& path, const std::string& file, bool writing = true) {
  return platform::Seam({file, writing}, call, path);
}

HANDLE AsHandle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

}  // namespace

// Tries each longer prefix of the path in turn: C:\a\b gives C:, which is passed over, then C:\a,
// then C:\a\b. A parent is thus there before its child is made. An empty path makes nothing.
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
    Status status = Seam(FileCall::kStat, part, hostFolder, false);
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    if (status.ok()) {
      attributes = ::GetFileAttributesW(Utf8ToWide(part).c_str());
      // The two "not found" errors leave the status good and the attributes invalid, and that pair
      // is what leads on to making the folder below.
      const DWORD error = attributes == INVALID_FILE_ATTRIBUTES ? ::GetLastError() : 0;
      if (error != 0 && error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
        status = platform::SystemError(error);
      }
    }
    if (!status.ok()) throw FileError(platform::kCannotMakeFolder, part, status.reason);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      // GetFileAttributesW describes a link itself, not its target, so a link to a folder shows
      // both bits. On the way to the last folder that is accepted.
      const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      if (!folder || (last && link)) {
        throw FileError(platform::kCannotMakeFolder, part,
                        folder ? "a link, not a folder" : "not a folder");
      }
      if (last) return;
      continue;
    }
    status = Seam(FileCall::kMakeFolder, part, hostFolder);
    // The name may have appeared since the look above, when two editors start together, so
    // ERROR_ALREADY_EXISTS does not end the walk.
    if (status.ok() && !::CreateDirectoryW(Utf8ToWide(part).c_str(), nullptr) &&
        ::GetLastError() != ERROR_ALREADY_EXISTS) {
      status = LastError();
    }
    if (!status.ok()) throw FileError(platform::kCannotMakeFolder, part, status.reason);
    if (last) return;
  }
}

LockFile::LockFile(std::string hostPath)
    : path_(std::move(hostPath)), handle_(reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE)) {
  Status status = Seam(FileCall::kOpen, path_, path_);
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (status.ok()) {
    // Sharing lets several editors have the file open at once, so that the contest is settled by
    // LockFileEx and not by a failed open. FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, which
    // the attribute check below then refuses.
    handle =
        ::CreateFileW(Utf8ToWide(path_).c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) status = LastError();
  }
  if (!status.ok()) throw FileError(platform::kCannotOpenLock, path_, status.reason);
  BY_HANDLE_FILE_INFORMATION info{};
  status = Seam(FileCall::kStat, path_, path_);
  if (status.ok() && !::GetFileInformationByHandle(handle, &info)) status = LastError();
  if (status.ok() &&
      (::GetFileType(handle) != FILE_TYPE_DISK ||
       (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)) {
    status = {Error::kOther, platform::kNotRegular};
  }
  // The destructor does not run for a constructor that throws, so the handle must be closed here
  // by hand.
  if (!status.ok()) {
    ::CloseHandle(handle);
    throw FileError(platform::kCannotOpenLock, path_, status.reason);
  }
  handle_ = reinterpret_cast<std::intptr_t>(handle);
}

LockFile::~LockFile() {
  ::CloseHandle(AsHandle(handle_));  // lets go of the lock too
}

bool LockFile::TryLock() {
  // A second LockFileEx would collide with this handle's own exclusive lock and look like another
  // holder's.
  if (locked_) return true;
  Status status = Seam(FileCall::kLock, path_, path_);
  if (status.ok()) {
    OVERLAPPED place{};
    place.OffsetHigh = kLockOffsetHigh;
    if (::LockFileEx(AsHandle(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                     0, &place)) {
      locked_ = true;
      return true;
    }
    const DWORD error = ::GetLastError();
    // A lock held elsewhere is an answer, not a failure. Without LOCKFILE_FAIL_IMMEDIATELY the
    // call would wait for the holder instead.
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return false;
    status = platform::SystemError(error);
  }
  throw FileError(platform::kCannotLock, path_, status.reason);
}

void LockFile::Unlock() {
  if (!locked_) return;
  locked_ = false;
  if (!Seam(FileCall::kLock, path_, path_).ok()) return;
  OVERLAPPED place{};
  // Windows releases a range only as it was locked, so offset and length must stay the same as in
  // TryLock.
  place.OffsetHigh = kLockOffsetHigh;
  ::UnlockFileEx(AsHandle(handle_), 0, 1, 0, &place);
}

// Empties the file, then writes the id. A reader that comes between the two steps finds no text
// and gets 0 from ReadHolder.
void LockFile::WriteHolder() {
  const HANDLE handle = AsHandle(handle_);
  const std::string text = std::to_string(CurrentProcessId()) + "\r\n";
  Status status = Seam(FileCall::kTruncate, path_, path_);
  // The handle's position stays behind the last write: after "4321\r\n" it is 6. Without going
  // back to the start, SetEndOfFile would cut nothing and a second id would land behind the first.
  LARGE_INTEGER start{};
  if (status.ok() &&
      (!::SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle))) {
    status = LastError();
  }
  if (status.ok()) status = Seam(FileCall::kWrite, path_, path_);
  DWORD written = 0;
  if (status.ok() &&
      !::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
    status = LastError();
  }
  // A write that succeeds but is short is reported as a full disk.
  if (status.ok() && written != text.size()) status = {Error::kOther, SystemReason(ENOSPC)};
  if (!status.ok()) throw FileError(platform::kCannotWrite, path_, status.reason);
}

// A failed read gives 0 just as an empty file does, so callers cannot tell the two apart. A 64-bit
// number with its sign and CR LF takes at most 22 bytes, so the buffer holds the whole line.
std::int64_t LockFile::ReadHolder() const {
  if (!Seam(FileCall::kRead, path_, path_, false).ok()) return 0;
  char text[32];
  DWORD got = 0;
  OVERLAPPED place{};  // from the start, whatever the handle's position
  if (!::ReadFile(AsHandle(handle_), text, sizeof text, &got, &place) || got == 0) return 0;
  return platform::ProcessIdIn(std::string_view(text, got));
}

const char kHostFolderSeparator = '\\';

}  // namespace vosk
