// The file layer above the per-system steps of files_platform.h: the read loops, the atomic
// replace through a temporary, the clean-up of killed writers' temporaries, the patch and its
// rollback; and what the store and the locks share with it (path splitting, temporaries'
// names, process ids).
#include "gamefolder/files.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>

#include "gamefolder/file_error.h"
#include "gamefolder/files_platform.h"
#include "gamefolder/lock_files.h"
#include "gamefolder/store_files.h"

namespace vosk {
namespace {

struct FaultState {
  FileFault fault;
  int calls = 0;
  // A save may read beside its write, in a thread of its own: the calls are counted one at a
  // time. Recursive, for a fault that itself writes through this layer.
  std::recursive_mutex mutex;
};

FaultState& Fault() {
  static FaultState state;
  return state;
}

}  // namespace

std::string_view FileCallName(FileCall call) {
  switch (call) {
    case FileCall::kOpen:
      return "open";
    case FileCall::kStat:
      return "stat";
    case FileCall::kReadLink:
      return "readlink";
    case FileCall::kAccess:
      return "access";
    case FileCall::kList:
      return "list";
    case FileCall::kRead:
      return "read";
    case FileCall::kWrite:
      return "write";
    case FileCall::kSync:
      return "sync";
    case FileCall::kClose:
      return "close";
    case FileCall::kRename:
      return "rename";
    case FileCall::kUnlink:
      return "unlink";
    case FileCall::kChmod:
      return "chmod";
    case FileCall::kChown:
      return "chown";
    case FileCall::kTruncate:
      return "truncate";
    case FileCall::kMakeFolder:
      return "mkdir";
    case FileCall::kLock:
      return "lock";
  }
  return "?";
}

void SetFileFaultForTesting(FileFault fault) {
  Fault().fault = std::move(fault);
  Fault().calls = 0;
}

int FileCallCountForTesting() {
  return Fault().calls;
}

int FileCallFault(FileCall call, const std::string& path, const std::string& file, bool writing) {
  FaultState& state = Fault();
  if (!state.fault) return 0;
  const std::lock_guard<std::recursive_mutex> lock(state.mutex);
  const FileCallInfo info{call, path, file, writing, ++state.calls};
  return state.fault(info);
}

namespace {

using platform::Error;
using platform::Handle;
using platform::Io;
using platform::kCannotRead;
using platform::kCannotWrite;
using platform::kNoHandle;
using platform::Status;

std::string TooLargeReason() {
  return "larger than " + std::to_string(kMaxWholeReadSize >> 20) +
         " MB, more than this program reads";
}

// An open file, closed (through the seam) on every way out that did not close it.
class OpenFile {
 public:
  OpenFile(const Io& io, std::string path) : io_(io), path_(std::move(path)) {}
  ~OpenFile() { Close(); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  Handle* out() { return &handle_; }
  Handle get() const { return handle_; }
  const std::string& path() const { return path_; }
  Status Close() {
    if (handle_ == kNoHandle) return {};
    const Handle handle = handle_;
    handle_ = kNoHandle;
    return platform::Close(io_, handle, path_);
  }

 private:
  const Io& io_;
  std::string path_;
  Handle handle_ = kNoHandle;
};

// Writes all of `bytes` (from `offset` when given), retrying short writes.
Status WriteAll(const Io& io, Handle file, const std::string& path, std::string_view bytes,
                std::optional<std::uint64_t> offset = std::nullopt) {
  while (!bytes.empty()) {
    std::size_t written = 0;
    const Status status = platform::Write(io, file, path, bytes.data(), bytes.size(), &written,
                                          offset ? &*offset : nullptr);
    if (!status.ok()) return status;
    bytes.remove_prefix(written);
    if (offset) *offset += written;
  }
  return {};
}

// Fills `bytes` from `offset` as far as the file goes; the string is cut where it ends.
Status ReadAt(const Io& io, Handle file, const std::string& path, std::uint64_t offset,
              std::string& bytes) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const std::uint64_t at = offset + filled;
    std::size_t got = 0;
    const Status status =
        platform::Read(io, file, path, bytes.data() + filled, bytes.size() - filled, &got, &at);
    if (!status.ok()) return status;
    if (got == 0) break;  // cut short meanwhile
    filled += got;
  }
  bytes.resize(filled);
  return {};
}

// Opens a file for reading; false when it does not exist.
bool OpenForReading(const Io& io, OpenFile& file, std::uint64_t* size,
                    std::uint32_t* permissions = nullptr) {
  std::uint32_t ignored = 0;
  const Status status = platform::OpenForReading(io, file.path(), file.out(), size,
                                                 permissions ? permissions : &ignored);
  if (status.error == Error::kMissing) return false;
  if (!status.ok()) throw FileError(kCannotRead, file.path(), status.reason);
  return true;
}

// Reads the file from its start to its end: `begin(size)` once, then `sink(piece)` for each
// piece read. Throws FileError once more than `limit` bytes came. False for a missing file.
template <typename Begin, typename Sink>
bool ReadChunks(const std::string& hostPath, std::uint64_t limit, Begin begin, Sink sink) {
  const Io io{hostPath, false};
  OpenFile file(io, hostPath);
  std::uint64_t size = 0;
  if (!OpenForReading(io, file, &size)) return false;
  if (size > limit) throw FileError(kCannotRead, hostPath, TooLargeReason());
  begin(size);
  // A small file takes one read into a buffer just past its size (the second read sees the
  // end); files of unknown size (/proc) or larger ones go in kReadChunkSize pieces.
  const std::size_t chunk =
      size > 0 && size < kReadChunkSize ? static_cast<std::size_t>(size) + 1 : kReadChunkSize;
  const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(chunk);
  std::uint64_t total = 0;
  for (;;) {
    std::size_t got = 0;
    const Status status = platform::Read(io, file.get(), hostPath, buffer.get(), chunk, &got);
    if (!status.ok()) throw FileError(kCannotRead, hostPath, status.reason);
    if (got == 0) break;
    total += got;
    if (total > limit) throw FileError(kCannotRead, hostPath, TooLargeReason());
    sink(std::string_view(buffer.get(), got));
  }
  file.Close();  // the bytes are in; a failing close of a reader loses nothing
  return true;
}

// ---- Temporaries -------------------------------------------------------------------------

// ".NAME.voskedit-tmp-": every temporary of NAME starts so. Long names are cut so that the
// temporary's name stays within the system's limit.
std::string TemporaryPrefix(const std::string& name) {
  std::string prefix = ".";
  prefix.append(name, 0, std::min<std::size_t>(name.size(), 200));
  prefix.append(kTemporaryMark);
  return prefix;
}

// The writer's process id in what follows the mark of a temporary's name ("<pid>-<hex>"), or 0.
std::uint64_t WriterAfterMark(std::string_view rest) {
  const std::size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 10 || dash + 1 == rest.size()) {
    return 0;
  }
  std::uint64_t pid = 0;
  for (const char c : rest.substr(0, dash)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + static_cast<std::uint64_t>(c - '0');
  }
  for (const char c : rest.substr(dash + 1)) {
    if (!(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'f')) return 0;
  }
  return pid > 0xFFFFFFFFu ? 0 : pid;
}

// The writer of a temporary of the file whose TemporaryPrefix is `prefix`, or 0.
std::uint64_t WriterOf(std::string_view entry, std::string_view prefix) {
  if (!entry.starts_with(prefix)) return 0;
  return WriterAfterMark(entry.substr(prefix.size()));
}

// The temporaries among `names` whose writers were killed: of the file whose TemporaryPrefix is
// `prefix`, or of any file where it is empty. A temporary names its writer's process id; one
// whose process still runs (or this process: another thread) is being written and stays.
std::vector<std::string> DeadWritersTemporaries(const std::vector<std::string>& names,
                                                const std::string& prefix) {
  const std::uint64_t self = platform::ProcessId();
  std::vector<std::string> dead;
  for (const std::string& name : names) {
    const std::uint64_t writer =
        prefix.empty() ? platform::TemporaryWriter(name) : WriterOf(name, prefix);
    if (writer == 0 || writer == self || platform::ProcessRuns(writer)) continue;
    dead.push_back(name);
  }
  return dead;
}

// Removes the temporaries of a killed writer of this file. Nothing here fails the write.
void RemoveLeftovers(const Io& io, const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  if (!platform::ListNames(io, folder, &names).ok()) return;
  for (const std::string& name : DeadWritersTemporaries(names, prefix)) {
    platform::Remove(io, platform::Join(folder, name));
  }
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

// One replacement of a file through a temporary beside it: the constructor checks the target
// and makes the temporary, Write adds bytes, Commit puts it in the target's place. Destroyed
// uncommitted, it removes the temporary.
class AtomicReplace {
 public:
  // A game file's write follows links and counts a folder that cannot be synced as no failure
  // (the new content is in place already). The editor's own copies follow none, and are
  // written only once their folder is synced: undo puts them back.
  enum class Kind { kUserFile, kPrivateCopy };

  // `permissions`: those of a file that does not exist yet (nullopt: the system's default).
  // `cleaned`, when given, holds the folders whose leftovers (of any file) are removed already;
  // this one's are then removed once, of any file, and it is added. Otherwise the leftovers of
  // this file are removed.
  AtomicReplace(const std::string& hostPath, std::optional<std::uint32_t> permissions,
                Kind kind = Kind::kUserFile, std::vector<std::string>* cleaned = nullptr)
      : hostPath_(hostPath), io_{hostPath_, true}, permissions_(permissions), kind_(kind) {
    target_ = platform::ResolveWriteTarget(io_, hostPath_, kind_ == Kind::kUserFile);
    platform::RequireReplaceableTarget(io_, hostPath_, target_);
    folder_ = platform::FolderOf(target_.path);
    const std::string prefix = TemporaryPrefix(platform::NameOf(target_.path));
    if (!cleaned) {
      RemoveLeftovers(io_, folder_, prefix);
    } else if (std::find(cleaned->begin(), cleaned->end(), folder_) == cleaned->end()) {
      RemoveLeftovers(io_, folder_, {});
      cleaned->push_back(folder_);
    }

    const std::string pidPart = std::to_string(platform::ProcessId()) + "-";
    for (int attempt = 0;; ++attempt) {
      temporary_ = platform::Join(folder_, prefix) + pidPart + RandomSuffix();
      const Status status =
          platform::CreateTemporary(io_, temporary_, target_, permissions_, &file_);
      if (status.ok()) break;
      if (status.error == Error::kExists && attempt < 100) continue;
      temporary_.clear();
      if (target_.exists && status.error == Error::kDenied) {
        Fail(status.reason + " (no temporary file can be made in " + folder_ +
             ", and the file is never replaced without one)");
      }
      Fail(status.reason);
    }
    Check(platform::PrepareTemporary(io_, file_, temporary_, target_, permissions_));
  }

  ~AtomicReplace() { Abandon(); }
  AtomicReplace(const AtomicReplace&) = delete;
  AtomicReplace& operator=(const AtomicReplace&) = delete;

  void Write(std::string_view bytes) { Check(WriteAll(io_, file_, temporary_, bytes)); }

  // `beforeInstall` runs once the temporary is whole and synced; what it throws leaves the
  // target untouched.
  void Commit(const std::function<void()>& beforeInstall = {}) {
    Seal();
    if (beforeInstall) beforeInstall();
    Install();
    SyncFolder();
  }

  // The three steps of Commit, for writes that share them: the temporary synced and closed,
  // then put in the target's place, then the folder synced.
  void Seal() {
    Check(platform::Sync(io_, file_, temporary_));
    const Handle file = file_;
    file_ = kNoHandle;
    Check(platform::Close(io_, file, temporary_));
  }
  void Install() {
    Check(platform::Install(io_, temporary_, target_, permissions_));
    temporary_.clear();
  }
  void SyncFolder() {
    const Status synced = platform::SyncFolder(io_, folder_);
    if (kind_ == Kind::kPrivateCopy) Check(synced);
  }
  // Before Seal: the bytes start on their way to the disk, so that several Seals wait together.
  void StartWriteback() { platform::StartWriteback(file_); }
  const std::string& folder() const { return folder_; }

 private:
  void Check(const Status& status) {
    if (!status.ok()) Fail(status.reason);
  }
  [[noreturn]] void Fail(const std::string& reason) {
    Abandon();
    throw FileError(kCannotWrite, hostPath_, reason);
  }
  void Abandon() {
    if (file_ != kNoHandle) {
      platform::Close(io_, file_, temporary_);
      file_ = kNoHandle;
    }
    if (!temporary_.empty()) {
      platform::Remove(io_, temporary_);
      temporary_.clear();
    }
  }

  const std::string& hostPath_;
  const Io io_;
  std::optional<std::uint32_t> permissions_;
  Kind kind_;
  platform::Target target_;
  std::string folder_;
  std::string temporary_;
  Handle file_ = kNoHandle;
};

}  // namespace

namespace platform {

std::uint64_t TemporaryWriter(std::string_view name) {
  if (!name.starts_with('.')) return 0;
  const std::size_t mark = name.find(kTemporaryMark);
  if (mark == std::string_view::npos || mark < 2) return 0;
  return WriterAfterMark(name.substr(mark + kTemporaryMark.size()));
}

std::int64_t ProcessIdIn(std::string_view text) {
  std::int64_t pid = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (error != std::errc() || end == text.data() || pid < 0) return 0;
  return pid;
}

std::string FolderOf(const std::string& path) {
  const std::string parent = ParentFolder(path);
  return parent.empty() ? "." : parent;
}

std::string NameOf(const std::string& path) {
  const std::size_t at = path.find_last_of(kSeparators);
  return at == std::string::npos ? path : path.substr(at + 1);
}

std::string Join(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (!path.empty() && kSeparators.find(path.back()) == std::string_view::npos) path += kSeparator;
  path += name;
  return path;
}

}  // namespace platform

std::string JoinPath(const std::string& folder, std::string_view name) {
  return platform::Join(folder, name);
}

std::string ParentFolder(const std::string& path) {
  // A root keeps its separator: "/", or "C:\" where drives are roots.
  const std::size_t rootSize = platform::kDriveRoots ? 3 : 1;
  const auto isSeparator = [](char c) {
    return platform::kSeparators.find(c) != std::string_view::npos;
  };
  std::string trimmed = path;
  while (trimmed.size() > rootSize && isSeparator(trimmed.back())) trimmed.pop_back();
  const std::size_t at = trimmed.find_last_of(platform::kSeparators);
  if (at == std::string::npos) return {};
  if (at == 0 || (platform::kDriveRoots && at == 2 && trimmed[1] == ':')) {
    return trimmed.substr(0, at + 1);
  }
  return trimmed.substr(0, at);
}

void RemoveLeftoverTemporaries(const std::string& folder) {
  std::vector<std::string> names;
  const Status listed = platform::ListNames(Io{folder, false}, folder, &names);
  if (listed.error == Error::kMissing) return;
  if (!listed.ok()) throw FileError(kCannotRead, folder, listed.reason);
  for (const std::string& name : DeadWritersTemporaries(names, {})) {
    RemoveStoreFile(JoinPath(folder, name));
  }
}

bool IsStoreTemporary(std::string_view name) {
  return platform::TemporaryWriter(name) != 0;
}

bool TemporaryWriterRunning(std::string_view name) {
  const std::uint64_t writer = platform::TemporaryWriter(name);
  return writer != 0 && platform::ProcessRuns(writer);
}

std::int64_t CurrentProcessId() {
  return static_cast<std::int64_t>(platform::ProcessId());
}

std::string ReadWholeFile(const std::string& hostPath) {
  std::optional<std::string> bytes = ReadFileIfExists(hostPath);
  if (!bytes) throw FileError(kCannotRead, hostPath, SystemReason(ENOENT));
  return std::move(*bytes);
}

std::optional<std::string> ReadFileIfExists(const std::string& hostPath) {
  // Reserved at the file's size and filled piece by piece: the whole is never zero-filled
  // first, and no second copy is held beside it.
  std::string bytes;
  const bool found = ReadChunks(
      hostPath, kMaxWholeReadSize,
      [&bytes](std::uint64_t size) {
        bytes.reserve(static_cast<std::size_t>(size));
        if (size >= kReadChunkSize) platform::PrepareForFill(bytes.data(), bytes.capacity());
      },
      [&bytes](std::string_view piece) { bytes.append(piece); });
  if (!found) return std::nullopt;
  return bytes;
}

void ReadFileChunks(const std::string& hostPath,
                    const std::function<void(std::string_view)>& sink) {
  if (!ReadFileChunksIfExists(hostPath, sink)) {
    throw FileError(kCannotRead, hostPath, SystemReason(ENOENT));
  }
}

bool ReadFileChunksIfExists(const std::string& hostPath,
                            const std::function<void(std::string_view)>& sink) {
  return ReadChunks(
      hostPath, UINT64_MAX, [](std::uint64_t) {}, sink);
}

struct HeldFile::Mapping {
  platform::Held held;
};

HeldFile::HeldFile(std::unique_ptr<Mapping> mapping) : mapping_(std::move(mapping)) {}

HeldFile::~HeldFile() {
  platform::ReleaseHeld(mapping_->held);
}

std::string_view HeldFile::bytes() const {
  return {mapping_->held.data, mapping_->held.size};
}

bool HeldFile::StillAt(const std::string& hostPath) const {
  return platform::NamesHeld(hostPath, mapping_->held);
}

bool HeldFile::StillHeld() const {
  return platform::LeaseHeld(mapping_->held);
}

std::unique_ptr<HeldFile> HoldFileForReading(const std::string& hostPath) {
  // The seam sees the calls a read would make (open, stat, read), and a fault there is the
  // read's failure; a real failure leaves the file to the read, which says why.
  auto mapping = std::make_unique<HeldFile::Mapping>();
  if (!platform::HoldMapped(hostPath, &mapping->held)) return nullptr;
  auto held = std::make_unique<HeldFile>(std::move(mapping));
  if (held->bytes().size() > kMaxWholeReadSize) return nullptr;  // refused by the read, as such
  const Io io{hostPath, false};
  for (const FileCall call : {FileCall::kOpen, FileCall::kStat, FileCall::kRead}) {
    const platform::Status status = platform::Seam(io, call, hostPath);
    if (!status.ok()) throw FileError(kCannotRead, hostPath, status.reason);
  }
  return held;
}

std::optional<FileSpan> ReadFileSpanIfExists(const std::string& hostPath, std::uint64_t offset,
                                             std::size_t count) {
  const Io io{hostPath, false};
  OpenFile file(io, hostPath);
  FileSpan span;
  if (!OpenForReading(io, file, &span.fileSize)) return std::nullopt;
  if (offset >= span.fileSize) return span;
  if (count > span.fileSize - offset) count = static_cast<std::size_t>(span.fileSize - offset);
  if (count > kMaxWholeReadSize) throw FileError(kCannotRead, hostPath, TooLargeReason());
  span.bytes.resize(count);
  const Status status = ReadAt(io, file.get(), hostPath, offset, span.bytes);
  if (!status.ok()) throw FileError(kCannotRead, hostPath, status.reason);
  file.Close();
  return span;
}

void WriteFileAtomic(const std::string& hostPath, std::string_view bytes) {
  AtomicReplace replace(hostPath, std::nullopt);
  replace.Write(bytes);
  replace.Commit();
}

void WritePrivateFileAtomic(const std::string& hostPath, std::string_view bytes) {
  AtomicReplace replace(hostPath, platform::PrivatePermissions(),
                        AtomicReplace::Kind::kPrivateCopy);
  replace.Write(bytes);
  replace.Commit();
}

void WritePrivateFilesAtomic(std::span<const PrivateFile> files) {
  std::vector<std::unique_ptr<AtomicReplace>> replaces;
  replaces.reserve(files.size());
  std::vector<std::string> cleaned;  // one look for leftovers per folder
  for (const PrivateFile& file : files) {
    replaces.push_back(
        std::make_unique<AtomicReplace>(file.hostPath, platform::PrivatePermissions(),
                                        AtomicReplace::Kind::kPrivateCopy, &cleaned));
    replaces.back()->Write(file.bytes);
  }
  // Every file's bytes on their way to the disk before the first sync waits: the syncs then
  // wait for them together rather than one after the other.
  for (const auto& replace : replaces) replace->StartWriteback();
  for (const auto& replace : replaces) replace->Seal();
  for (const auto& replace : replaces) replace->Install();
  std::vector<std::string> synced;
  for (const auto& replace : replaces) {
    if (std::find(synced.begin(), synced.end(), replace->folder()) != synced.end()) continue;
    replace->SyncFolder();
    synced.push_back(replace->folder());
  }
}

void WriteFileAtomicInPieces(
    const std::string& hostPath,
    const std::function<void(const std::function<void(std::string_view)>& write)>& fill,
    const std::function<void()>& beforeReplace) {
  AtomicReplace replace(hostPath, std::nullopt);
  fill([&](std::string_view piece) { replace.Write(piece); });
  replace.Commit(beforeReplace);
}

void CopyFileAtomic(const std::string& sourceHostPath, const std::string& targetHostPath) {
  const Io io{sourceHostPath, false};
  OpenFile source(io, sourceHostPath);
  std::uint64_t size = 0;
  std::uint32_t permissions = 0;
  if (!OpenForReading(io, source, &size, &permissions)) {
    throw FileError(kCannotRead, sourceHostPath, SystemReason(ENOENT));
  }
  AtomicReplace replace(targetHostPath, permissions);
  const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kReadChunkSize);
  for (;;) {
    std::size_t got = 0;
    const Status status =
        platform::Read(io, source.get(), sourceHostPath, buffer.get(), kReadChunkSize, &got);
    if (!status.ok()) throw FileError(kCannotRead, sourceHostPath, status.reason);
    if (got == 0) break;
    replace.Write(std::string_view(buffer.get(), got));
  }
  source.Close();
  replace.Commit();
}

void PatchFileSpan(const std::string& hostPath, std::uint64_t offset, std::string_view bytes) {
  PatchFileSpan(hostPath, offset, bytes.size(), [bytes](std::string& span) { span = bytes; });
}

void PatchFileSpan(const std::string& hostPath, std::uint64_t offset, std::size_t size,
                   const std::function<void(std::string& span)>& edit) {
  const Io io{hostPath, true};
  const platform::Target target = platform::ResolveWriteTarget(io, hostPath);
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
  OpenFile file(io, target.path);
  std::uint64_t oldSize = 0;
  const Status opened = platform::OpenForPatch(io, target.path, file.out(), &oldSize);
  if (!opened.ok()) throw FileError(kCannotWrite, hostPath, opened.reason);

  // After the span was written: the old span and the old length go back.
  std::string old;
  bool written = false;
  const auto check = [&](const Status& status) {
    if (status.ok()) return;
    if (written) {
      WriteAll(io, file.get(), target.path, old, offset);
      if (offset + size > oldSize) platform::Truncate(io, file.get(), target.path, oldSize);
      platform::Sync(io, file.get(), target.path);
    }
    throw FileError(kCannotWrite, hostPath, status.reason);
  };

  if (offset < oldSize) {
    old.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, oldSize - offset)));
    check(ReadAt(io, file.get(), target.path, offset, old));
  }
  std::string span = old;
  span.resize(size, '\0');
  edit(span);
  if (span.size() != size) throw std::length_error("the span changed its length");

  written = true;
  check(WriteAll(io, file.get(), target.path, span, offset));
  check(platform::Sync(io, file.get(), target.path));
  file.Close();  // synced: a failing close loses nothing
}

PathKind PathKindOf(const std::string& hostPath) {
  return platform::KindOf(Io{hostPath, false}, hostPath);
}

std::vector<std::string> ListFolder(const std::string& hostPath) {
  std::vector<std::string> names;
  const Status status = platform::ListNames(Io{hostPath, false}, hostPath, &names);
  if (!status.ok()) throw FileError(kCannotRead, hostPath, status.reason);
  return names;
}

void RequireReplaceable(const std::string& hostPath) {
  const Io io{hostPath, true};
  platform::Target target = platform::ResolveWriteTarget(io, hostPath);
  platform::RequireReplaceableTarget(io, hostPath, target);
}

void RemoveFile(const std::string& hostPath) {
  const Io io{hostPath, true};
  const platform::Status status = platform::Remove(io, hostPath);
  if (!status.ok() && status.error != platform::Error::kMissing) {
    throw FileError(platform::kCannotWrite, hostPath, status.reason);
  }
}

bool IsRegularFile(const std::string& hostPath) {
  try {
    return !hostPath.empty() && PathKindOf(hostPath) == PathKind::kFile;
  } catch (const FileError&) {
    return false;
  }
}

bool IsDirectory(const std::string& hostPath) {
  try {
    return !hostPath.empty() && PathKindOf(hostPath) == PathKind::kFolder;
  } catch (const FileError&) {
    return false;
  }
}

}  // namespace vosk
