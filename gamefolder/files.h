// The one file layer of the program: whole-file, chunked and positioned reads, the atomic
// whole-file write and copy, and the in-place patch of a span. Every file the program reads or
// writes goes through these, and every system call they make passes the fault seam below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vosk {

// Whole reads refuse larger files instead of exhausting memory; far above any real vosk.cfg.
inline constexpr std::uint64_t kMaxWholeReadSize = std::uint64_t{256} << 20;  // 256 MB
// Chunked reads hand over at most this many bytes at a time.
inline constexpr std::size_t kReadChunkSize = std::size_t{64} << 10;

// Only regular files are read: a folder, FIFO or device in the file's place is refused with
// FileError naming the file, and is never read from (a FIFO is opened without waiting).

// The whole file as bytes. Throws FileError ("Cannot read PATH: reason"), also for a missing file
// and for one larger than kMaxWholeReadSize.
std::string ReadWholeFile(const std::string& hostPath);

// As ReadWholeFile, but a file that does not exist gives nullopt instead of an error.
std::optional<std::string> ReadFileIfExists(const std::string& hostPath);

// The file's bytes in order, handed to `sink` in pieces of at most kReadChunkSize bytes, so a
// large file is scanned without being held whole. No size limit. Throws FileError as
// ReadWholeFile does; the *IfExists form returns false for a missing file instead.
void ReadFileChunks(const std::string& hostPath, const std::function<void(std::string_view)>& sink);
bool ReadFileChunksIfExists(const std::string& hostPath,
                            const std::function<void(std::string_view)>& sink);

// A file's bytes seen in place, through a read-only mapping, while no other program may open
// the file for writing (a read lease: one that tries waits until it is let go), so that they
// cannot change or shrink under the view. Only a regular, non-empty file on a local file system
// that gives leases is held; elsewhere (and on Windows) there is none, and the caller reads the
// file instead.
class HeldFile {
 public:
  struct Mapping;
  explicit HeldFile(std::unique_ptr<Mapping> mapping);
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  ~HeldFile();
  std::string_view bytes() const;
  // True while `hostPath` names the held file (no rename has put another in its place).
  bool StillAt(const std::string& hostPath) const;
  // False once another program has asked to open the file for writing: it waits for the hold to
  // end (or, after the system's lease-break time, goes ahead), so the view is no longer known
  // to be the file's.
  bool StillHeld() const;

 private:
  std::unique_ptr<Mapping> mapping_;
};
// nullptr where the file cannot be held so (a missing or unreadable one among them: the
// caller's read then says why). A fault of the test seam throws FileError as a read would.
std::unique_ptr<HeldFile> HoldFileForReading(const std::string& hostPath);

// Up to `count` bytes from `offset` (0-based; fewer where the file ends) and the file's length.
struct FileSpan {
  std::string bytes;
  std::uint64_t fileSize = 0;
};
std::optional<FileSpan> ReadFileSpanIfExists(const std::string& hostPath, std::uint64_t offset,
                                             std::size_t count);

// Replaces the file's content with `bytes`, or creates it. A symlink is followed (a dangling one
// creates its target) and the link stays a link; on POSIX only a link of the user's own (or
// root's) to a file of the link's owner, since a link another user planted in a shared folder
// would make this write wherever that user chose. A temporary file beside the real target is
// written, synced and renamed over it, then the folder is synced; the target keeps its mode and
// owner. A target the user may not write is refused as writing it in place would be; so is one
// whose owner a replacement could not keep, or beside which no temporary can be made: the write
// is never done any other way. Leftover temporaries of this file from writers that are no longer
// running are removed first. On any failure the target is untouched, the temporary removed and
// FileError ("Cannot write PATH: reason") thrown.
void WriteFileAtomic(const std::string& hostPath, std::string_view bytes);

// As WriteFileAtomic, with the bytes handed over in pieces, so that a large file is never held
// whole: `fill` gives each piece to `write`. Once the temporary is whole and synced,
// `beforeReplace` (when given) runs. Whatever `fill` or `beforeReplace` throws stops the write:
// the target is untouched and the temporary removed.
void WriteFileAtomicInPieces(
    const std::string& hostPath,
    const std::function<void(const std::function<void(std::string_view)>& write)>& fill,
    const std::function<void()>& beforeReplace = {});

// Writes the source file's bytes atomically over the target, as WriteFileAtomic does. A target
// that exists keeps its mode and owner; a new one gets the source's permission bits. Throws
// FileError naming the source ("Cannot read") or the target ("Cannot write").
void CopyFileAtomic(const std::string& sourceHostPath, const std::string& targetHostPath);

// For the copies the editor keeps for itself (its history of earlier versions, what undo puts
// back): as WriteFileAtomic, synced too, but a new file is made for the user alone (0600), a
// link in the file's place is replaced rather than followed, and a folder that cannot be synced
// fails the write (FileError "Cannot write PATH: reason"), the new content then in place.
void WritePrivateFileAtomic(const std::string& hostPath, std::string_view bytes);

// Several such writes that land together: every temporary is written and synced (the syncs
// waiting for the disk together) before the first is put in its place; then they are put in place
// in the order given, and each folder is synced once. A failure before the first is in place leaves
// every target as it was; one later leaves those before it in place (the order is for the caller to
// choose: a record before what it describes). Throws FileError naming the file that failed.
struct PrivateFile {
  std::string hostPath;
  std::string_view bytes;
};
void WritePrivateFilesAtomic(std::span<const PrivateFile> files);

// Writes `bytes` at `offset` (0-based) in place with one positioned write, then syncs; writing
// past the end extends the file with zero bytes. Every other byte keeps its value. On any
// failure the old bytes of the span and the old length are put back and FileError ("Cannot
// write PATH: reason") is thrown. A missing file (a dangling symlink's target too) is created
// as WriteFileAtomic would write it, zero bytes before the span.
void PatchFileSpan(const std::string& hostPath, std::uint64_t offset, std::string_view bytes);
// As above, with the span built from the file's current `size` bytes at `offset` (zero bytes
// where the file ends): `edit` changes them in place and must keep their number.
void PatchFileSpan(const std::string& hostPath, std::uint64_t offset, std::size_t size,
                   const std::function<void(std::string& span)>& edit);

// What a path names, links followed. A missing path (a dangling link too) is kMissing; a FIFO,
// device or socket is kOther. Any other failure (a loop of links, a denied folder, an I/O
// error) throws FileError ("Cannot read PATH: reason").
enum class PathKind { kMissing, kFile, kFolder, kOther };
PathKind PathKindOf(const std::string& hostPath);

// The names in a folder, without "." and "..", in no particular order. Throws FileError naming
// the folder when it cannot be opened or listed to its end.
std::vector<std::string> ListFolder(const std::string& hostPath);

// Throws the FileError WriteFileAtomic would throw before writing anything: a target the user
// may not write, whose owner a replacement could not keep, beside which no temporary can be
// made, or behind a link that is not followed. A missing file in a writable folder passes.
void RequireReplaceable(const std::string& hostPath);

// True when the path names an existing ordinary file (not a folder); false also when that
// cannot be told.
bool IsRegularFile(const std::string& hostPath);
// True when the path names an existing folder.
bool IsDirectory(const std::string& hostPath);

// The mark in a temporary's name: ".NAME.voskedit-tmp-PID-RANDOM" beside NAME.
inline constexpr std::string_view kTemporaryMark = ".voskedit-tmp-";

// ---- Fault seam for tests ----------------------------------------------------------------
//
// Before each system call the layer asks the installed fault (if any) whether the call should
// fail, the way a full disk, a failing device or a refused permission would.

enum class FileCall {
  kOpen,        // open / CreateFile, also of a folder to sync it
  kStat,        // stat, lstat, fstat / attribute queries
  kReadLink,    // readlink / final path of a link
  kAccess,      // the check that the user may write the target
  kList,        // opening a folder to list it, and each step of the listing
  kRead,        // read, pread
  kWrite,       // write, pwrite
  kSync,        // fsync / FlushFileBuffers
  kClose,       // close (the handle is closed all the same)
  kRename,      // rename / ReplaceFile / MoveFileEx
  kUnlink,      // unlink / DeleteFile
  kChmod,       // fchmod / SetFileAttributes
  kChown,       // fchown
  kTruncate,    // ftruncate / SetEndOfFile
  kMakeFolder,  // mkdir / CreateDirectory
  kLock,        // flock / LockFileEx, UnlockFileEx
};
std::string_view FileCallName(FileCall call);

struct FileCallInfo {
  FileCall call;
  const std::string& path;  // what the call acts on: the file, its temporary, its folder
  const std::string& file;  // the file the operation reads or writes, as its caller named it
  bool writing;             // the call belongs to writing `file` (else to reading it)
  int index;                // 1 for the first call after the fault was installed
};
// Returns the errno value the call fails with, or 0 to let it run.
using FileFault = std::function<int(const FileCallInfo&)>;

// Installs the fault (an empty one removes it) and starts counting calls from 1.
// Tests use tests/support/file_fault.h's ScopedFileFault rather than calling this.
void SetFileFaultForTesting(FileFault fault);
// The calls asked about since the fault was installed.
int FileCallCountForTesting();

// Used by the platform files before each call: the errno to fail with, or 0.
int FileCallFault(FileCall call, const std::string& path, const std::string& file, bool writing);

// Removes the file (not a link's target); a missing file is no error. Throws FileError
// ("Cannot write PATH: reason").
void RemoveFile(const std::string& hostPath);

}  // namespace vosk
