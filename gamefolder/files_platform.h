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

// How the layer's messages begin ("Cannot write PATH: reason"), and its reason for a file in
// another's place.
inline constexpr const char *kCannotRead = "Cannot read", *kCannotWrite = "Cannot write",
                            *kCannotMakeFolder = "Cannot make folder",
                            *kCannotOpenLock = "Cannot open lock", *kCannotLock = "Cannot lock";
inline constexpr const char* kNotRegular = "not a regular file";

// The file a call belongs to and whether it is being written, for the fault seam.
struct Io {
  const std::string& file;
  bool writing;
};

// What the caller needs to tell apart about a failed call; the reason is the text to show, the
// code the system's own number for it (errno; a Windows error code there), 0 where it has none.
enum class Error { kNone, kMissing, kExists, kDenied, kOther };
struct Status {
  Error error = Error::kNone;
  std::string reason;
  unsigned long code = 0;
  bool ok() const { return error == Error::kNone; }
};

// The seam asked before a system call: ok to let it run, or the fault as this system would give
// it (on POSIX the errno is left in errno too). Every platform file asks through this.
Status Seam(const Io& io, FileCall call, const std::string& path);
// The error of the system call that just failed (errno; GetLastError on Windows).
Status LastError();
// The system's error `code` (an errno value; a Windows error code there) in its own words.
Status SystemError(unsigned long code);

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
// Asks the system to start writing the file's bytes to the disk, without waiting: a Sync of
// several files after it then waits for them together. Only a hint (nothing on Windows).
void StartWriteback(Handle file);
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
// writes: a folder, a special file, a link that may not be followed. Without `followLinks` the
// path itself is the target, and a link in its place counts as no file (the rename replaces it).
Target ResolveWriteTarget(const Io& io, const std::string& hostPath, bool followLinks = true);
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
// Makes a rename in `folder` durable, where the system can (Windows writes the move through).
Status SyncFolder(const Io& io, const std::string& folder);

// A file held for reading: mapped read-only under a read lease (see files.h's HeldFile).
struct Held {
  Handle file = kNoHandle;
  const char* data = nullptr;
  std::size_t size = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};
// False where the file cannot be held so; nothing is left open then.
bool HoldMapped(const std::string& path, Held* held);
void ReleaseHeld(Held& held);
// True while `path` names the held file.
bool NamesHeld(const std::string& path, const Held& held);
// True while the lease is whole: no other program has asked to open the file for writing.
bool LeaseHeld(const Held& held);

// Asks the system to give the memory [data, data + size) its pages now, in one call, before it
// is filled: far cheaper for a large read than a fault per page. Only a hint; nothing happens
// where the system has no such call.
void PrepareForFill(char* data, std::size_t size);

// The permissions of a new private copy.
std::optional<std::uint32_t> PrivatePermissions();

std::uint64_t ProcessId();
// False only when no process of that id runs any more.
bool ProcessRuns(std::uint64_t pid);

// How paths are spelled: the separators a path may use, the one this layer puts in, and
// whether "C:\" is a root.
extern const std::string_view kSeparators;
extern const char kSeparator;
extern const bool kDriveRoots;

// The folder of a path ("." for a bare name), its last name, and `name` in `folder` (a bare
// name where the folder is empty).
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);
std::string Join(const std::string& folder, std::string_view name);

// ---- Written once in files.cpp for the game files, the store and the locks ----------------

// The writer's process id in a temporary's name (".NAME" kTemporaryMark "<pid>-<hex>"), or 0
// when the name is no temporary's.
std::uint64_t TemporaryWriter(std::string_view name);
// The process id a lock file's text starts with, or 0 when it starts with none.
std::int64_t ProcessIdIn(std::string_view text);

}  // namespace vosk::platform
