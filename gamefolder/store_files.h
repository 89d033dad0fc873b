// The file calls of the editor's own store (its history of earlier versions, its remembered
// choice): folders it makes for the user alone, listings that follow no link, reads that refuse
// links and hard links. Every system call passes the file layer's fault
// seam (FileCallFault in files.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vosk {

// What a folder entry is, looked at without following a link.
enum class EntryKind { kFile, kFolder, kLink, kOther };

struct FolderEntry {
  std::string name;
  EntryKind kind = EntryKind::kOther;
  std::uint64_t size = 0;  // of a regular file
};

// The path's folder and the path of `name` in `folder`, with the system's separator.
std::string JoinPath(const std::string& folder, std::string_view name);
std::string ParentFolder(const std::string& path);

// The same absolute name for a folder however it is spelled (relative, "..", through a link).
std::string StableFolderName(const std::string& path);

// The entries of a folder ("." and ".." left out), kinds from lstat. nullopt when the folder
// does not exist; FileError naming it for any other failure (also when it is not a folder).
std::optional<std::vector<FolderEntry>> ListFolderEntries(const std::string& folder);

// What is at `path`, without following a link; nullopt when nothing is. Throws FileError.
std::optional<EntryKind> EntryKindOf(const std::string& path);

// The bytes of a regular file, opened without following a link: a link or anything else that is
// not a regular file is refused with FileError naming it. nullopt when the file does not exist.
std::optional<std::string> ReadFileNoFollow(const std::string& path);

// Makes one folder for the user alone (0700). True when it was made here; false when a folder
// was already there, which is then left as it is. Throws FileError with the system's reason
// (also for a file in its place), or Refusal naming the path when a link is in its place.
bool MakePrivateFolder(const std::string& path);

// Refuses (Refusal naming it) a folder that belongs to another user or that group or others may
// write (POSIX; Windows keeps the user's own profile folders private and checks nothing).
void RequirePrivateFolder(const std::string& path);

// Makes a folder and its missing parents with the usual mode; existing ones are left alone.
// Throws FileError.
void MakeFolderTree(const std::string& path);

// Removes a file (a link itself, never its target); a missing one is no error. Throws FileError.
void RemoveStoreFile(const std::string& path);
// Asks the system to let go of the file's cached bytes (a store file about to be removed, which
// nobody reads again), so that its removal has less to do. Only a hint: nothing is thrown.
void LetGoOfCachedBytes(const std::string& path);
// Removes an empty folder; false when it is not empty or not there. Throws FileError otherwise.
bool RemoveEmptyFolder(const std::string& path);

// The store writes its files with files.h's WritePrivateFileAtomic, through temporaries that
// carry the writer's process id. True when `name` is such a temporary (of any file), and when
// the process that wrote it still runs, so that it must not be removed.
bool IsStoreTemporary(std::string_view name);
bool TemporaryWriterRunning(std::string_view name);
// Removes every temporary in `folder` whose writer no longer runs, as each write does for its
// own file's. A missing folder has none; FileError names what cannot be listed or removed.
void RemoveLeftoverTemporaries(const std::string& folder);

// A second name for an existing file (link(), CreateHardLinkW). False when the system cannot
// link these two (another file system, links not supported); FileError for other failures.
bool HardLinkFile(const std::string& existing, const std::string& newName);

// True when `path` is a regular file (not a link) of the user's own with no other name: a save
// that replaces it by a rename may then keep it under a second name instead of copying it.
// False on Windows, where a replaced file is kept by a copy.
bool IsSoleOwnFile(const std::string& path);
// Makes `existing` known by `newName` too (a hard link), the link synced in its folder. False when
// the two cannot be linked (another file system); FileError for other failures.
bool LinkDurably(const std::string& existing, const std::string& newName);
// Gives a file of the store the store's mode (0600), once it is the file's only name. Throws
// FileError.
void MakeStoreFilePrivate(const std::string& path);

// The folder below which the user's state goes: an absolute $XDG_STATE_HOME, else
// $HOME/.local/state; on Windows %LOCALAPPDATA%, else %USERPROFILE%\AppData\Local (read wide,
// given as UTF-8). Throws Refusal naming the variable when none is set.
std::string UserStateBase();
// The same for the user's data (what the user keeps and shares, as presets): an absolute
// $XDG_DATA_HOME, else $HOME/.local/share; on Windows %APPDATA%, else
// %USERPROFILE%\AppData\Roaming. Throws Refusal naming the variable when none is set.
std::string UserDataBase();

}  // namespace vosk
