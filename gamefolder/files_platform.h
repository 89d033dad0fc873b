// The small per-system steps the file layer is built from (files_posix.cpp, files_windows.cpp).
// files.cpp holds everything above them once: the read loops, the temporaries and their
// clean-up, the atomic replace and the rollback of a patch. Internal to the file layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gamefolder/files.h"

namespace vosk::platform {

inline constexpr const char* kCannotRead = "Cannot read";
inline constexpr const char* kCannotWrite = "Cannot write";
inline constexpr const char* kNotRegular = "not a regular file";

// The file a call belongs to and whether it is being written, for the fault seam.
struct Io {
  const std::string& file;
  bool writing;
};

// What the caller needs to tell apart about a failed call; the reason is the text to show.
enum class Error { kNone, kMissing, kExists, kDenied, kOther };
struct Status {
  Error error = Error::kNone;
  std::string reason;
  bool ok() const { return error == Error::kNone; }
};

// An open file: a descriptor or a HANDLE.
using Handle = std::intptr_t;
inline constexpr Handle kNoHandle = -1;

// Opens a regular file for reading (a folder, FIFO or device is refused, and never waited on),
// with its size and the permissions a copy of it takes. kMissing when it does not exist.
Status OpenForReading(const Io& io, const std::string& path, Handle* file, std::uint64_t* size,
                      std::uint32_t* permissions);
// Opens the existing regular file `path` for reading and writing in place, with its size.
Status OpenForPatch(const Io& io, const std::string& path, Handle* file, std::uint64_t* size);
// Reads up to `size` bytes (from `offset` when given); *got 0 at the end.
Status Read(const Io& io, Handle file, const std::string& path, char* buffer, std::size_t size,
            std::size_t* got, const std::uint64_t* offset = nullptr);
// Writes up to `size` bytes (at `offset` when given).
Status Write(const Io& io, Handle file, const std::string& path, const char* bytes,
             std::size_t size, std::size_t* written, const std::uint64_t* offset = nullptr);
Status Sync(const Io& io, Handle file, const std::string& path);
// The handle is closed all the same when this fails.
Status Close(const Io& io, Handle file, const std::string& path);
Status Truncate(const Io& io, Handle file, const std::string& path, std::uint64_t size);

// The names in a folder, without "." and "..".
Status ListNames(const Io& io, const std::string& folder, std::vector<std::string>* names);
// Removes a file (a read-only one too).
Status Remove(const Io& io, const std::string& path);

PathKind KindOf(const Io& io, const std::string& path);  // throws FileError

// The file a write through a path really changes, links followed to their end.
struct Target {
  std::string path;
  bool exists = false;
  // POSIX: st_mode, st_uid, st_gid. Windows: the attributes in `mode`.
  std::uint32_t mode = 0;
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
};
// Follows the links and refuses (FileError "Cannot write hostPath") a target that no writer
// writes: a folder, a special file, a link that may not be followed.
Target ResolveWriteTarget(const Io& io, const std::string& hostPath);
// Refuses (FileError) what a replacement through a temporary beside the target would meet:
// a target the user may not write, an owner it could not keep, a folder without room for the
// temporary. May respell target.path as the folder spells it.
void RequireReplaceableTarget(const Io& io, const std::string& hostPath, Target& target);

// Creates the temporary, failing with kExists when the name is taken. `permissions`: those of
// a new file (nullopt: the system's default).
Status CreateTemporary(const Io& io, const std::string& temporary, const Target& target,
                       const std::optional<std::uint32_t>& permissions, Handle* file);
// Gives the open temporary the target's owner and mode, or the new file's permissions.
Status PrepareTemporary(const Io& io, Handle file, const std::string& temporary,
                        const Target& target, const std::optional<std::uint32_t>& permissions);
// Puts the closed temporary in the target's place.
Status Install(const Io& io, const std::string& temporary, const Target& target,
               const std::optional<std::uint32_t>& permissions);
// Makes a rename in `folder` durable, where the system can; failures are ignored.
void SyncFolder(const Io& io, const std::string& folder);

// The permissions of a new private copy, and whether such a copy is synced.
std::optional<std::uint32_t> PrivatePermissions();
bool SyncsPrivateCopies();

std::uint64_t ProcessId();
// False only when no process of that id runs any more.
bool ProcessRuns(std::uint64_t pid);

// How paths are spelled: the separators a path may use, the one this layer puts in, and
// whether "C:\" is a root.
extern const std::string_view kSeparators;
extern const char kSeparator;
extern const bool kDriveRoots;

std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);
std::string Join(const std::string& folder, std::string_view name);

}  // namespace vosk::platform
