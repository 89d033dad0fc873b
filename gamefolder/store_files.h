// The file calls of the editor's own store (its history of earlier versions, its remembered
// choice): folders it makes for the user alone, listings that follow no link, reads that refuse
// links, durable private writes and hard links. Every system call passes the file layer's fault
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
// Removes an empty folder; false when it is not empty or not there. Throws FileError otherwise.
bool RemoveEmptyFolder(const std::string& path);

// Writes a file for the user alone (0600) durably: a temporary beside it (".NAME" followed by
// kTemporaryMark, the writer's process id and a random part), written, synced, renamed over the
// name, then the folder synced. On failure the temporary is removed and FileError thrown.
void WritePrivateFileDurably(const std::string& path, std::string_view bytes);

// True when `name` is one of the store's temporaries (see WritePrivateFileDurably) and the
// process that wrote it is still running, so that it must not be removed.
bool IsStoreTemporary(std::string_view name);
bool TemporaryWriterRunning(std::string_view name);

// A second name for an existing file (link(), CreateHardLinkW). False when the system cannot
// link these two (another file system, links not supported); FileError for other failures.
bool HardLinkFile(const std::string& existing, const std::string& newName);

// The folder below which the user's state goes: an absolute $XDG_STATE_HOME, else
// $HOME/.local/state; on Windows %LOCALAPPDATA%, else %USERPROFILE%\AppData\Local (read wide,
// given as UTF-8). Throws Refusal naming the variable when none is set.
std::string UserStateBase();
// The same for the user's data (what the user keeps and shares, as presets): an absolute
// $XDG_DATA_HOME, else $HOME/.local/share; on Windows %APPDATA%, else
// %USERPROFILE%\AppData\Roaming. Throws Refusal naming the variable when none is set.
std::string UserDataBase();

}  // namespace vosk
