#include "session/history.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "gamefolder/file_error.h"
#include "gamefolder/files.h"
#include "gamefolder/store_files.h"

namespace vosk::session {
namespace {

constexpr std::string_view kMetaSuffix = ".meta";
constexpr const char* kFileNames[] = {"vosk.cfg", "voskplyr.sav"};

// UTC with microseconds, no ':' so that every file system takes it: 20261222T061530.123456Z.
std::string TimeName(std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  const auto micros = time_point_cast<microseconds>(now);
  const auto day = floor<days>(micros);
  const year_month_day date{day};
  const hh_mm_ss<microseconds> clock{micros - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02u%02uT%02d%02d%02d.%06lldZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()),
                static_cast<long long>(clock.subseconds().count()));
  return text;
}

// The time an entry's name stands for, as one number that sorts as the times do; nullopt for
// any name of another shape.
std::optional<std::uint64_t> TimeOfName(std::string_view name) {
  // 8 digits, T, 6 digits, '.', 6 digits, Z.
  if (name.size() != 23) return std::nullopt;
  std::uint64_t value = 0;
  int field[8] = {};  // year, month, day, hour, minute, second
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char want = i == 8 ? 'T' : i == 15 ? '.' : i == 22 ? 'Z' : 'd';
    if (want != 'd') {
      if (name[i] != want) return std::nullopt;
      continue;
    }
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
    const int digit = name[i] - '0';
    value = value * 10 + static_cast<std::uint64_t>(digit);
    const int which = i < 4 ? 0 : i < 6 ? 1 : i < 8 ? 2 : i < 11 ? 3 : i < 13 ? 4 : i < 15 ? 5 : 6;
    field[which] = field[which] * 10 + digit;
  }
  if (field[1] < 1 || field[1] > 12 || field[2] < 1 || field[2] > 31 || field[3] > 23 ||
      field[4] > 59 || field[5] > 60) {
    return std::nullopt;
  }
  return value;
}

// The older records' hash: FNV-1a, 64 bits, a byte at a time. Also names installations, so that
// their folders stay where earlier versions put them.
std::string LegacyHash(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::string MetaValue(std::string_view meta, std::string_view name, bool* found = nullptr) {
  std::size_t at = 0;
  while (at < meta.size()) {
    std::size_t end = meta.find('\n', at);
    if (end == std::string_view::npos) end = meta.size();
    const std::string_view line = meta.substr(at, end - at);
    if (line.size() > name.size() && line.substr(0, name.size()) == name &&
        line[name.size()] == '=') {
      if (found) *found = true;
      return std::string(line.substr(name.size() + 1));
    }
    at = end + 1;
  }
  return {};
}

std::optional<std::uint64_t> Decimal(std::string_view text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

bool IsRecordName(std::string_view name) {
  return name.ends_with(kMetaSuffix) &&
         TimeOfName(name.substr(0, name.size() - kMetaSuffix.size())).has_value();
}

// What the store holds in one file's folder: its entries (oldest first) and its temporaries.
struct FileFolderItems {
  std::vector<std::pair<std::uint64_t, FolderEntry>> entries;
  std::vector<FolderEntry> temporaries;
  std::vector<std::string> records;
};

FileFolderItems ItemsOf(const std::vector<FolderEntry>& listing) {
  FileFolderItems items;
  for (const FolderEntry& item : listing) {
    if (const auto time = TimeOfName(item.name)) {
      items.entries.emplace_back(*time, item);
    } else if (IsStoreTemporary(item.name)) {
      items.temporaries.push_back(item);
    } else if (IsRecordName(item.name) && item.kind == EntryKind::kFile) {
      items.records.push_back(item.name);
    }
  }
  std::sort(items.entries.begin(), items.entries.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  return items;
}

std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 32;
  x *= 0xd6e8feb86659fd93ull;
  x ^= x >> 32;
  x *= 0xd6e8feb86659fd93ull;
  x ^= x >> 32;
  return x;
}

std::uint64_t Word(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

}  // namespace

std::string DefaultStateFolder() {
  try {
    return JoinPath(UserStateBase(), "voskedit");
  } catch (const Refusal&) {
    return {};  // History refuses, naming the variable, when it is used
  }
}

// Four independent lanes of one multiply and one shift per 8-byte word, so the processor runs
// them side by side; the lanes and the length are mixed together at the end.
constexpr std::uint64_t kHashMultiplier = 0x9e3779b97f4a7c15ull;

ContentHasher::ContentHasher()
    : lanes_{0x243f6a8885a308d3ull, 0x13198a2e03707344ull, 0xa4093822299f31d0ull,
             0x082efa98ec4e6c89ull} {}

void ContentHasher::Block(const char* at) {
  for (int i = 0; i < 4; ++i) {
    lanes_[i] = (lanes_[i] ^ Word(at + 8 * i)) * kHashMultiplier;
    lanes_[i] ^= lanes_[i] >> 29;
  }
}

void ContentHasher::Feed(std::string_view bytes) {
  size_ += bytes.size();
  const char* at = bytes.data();
  std::size_t left = bytes.size();
  if (pending_ > 0) {
    const std::size_t take = std::min(left, sizeof buffer_ - pending_);
    std::memcpy(buffer_ + pending_, at, take);
    pending_ += take;
    at += take;
    left -= take;
    if (pending_ < sizeof buffer_) return;
    Block(buffer_);
    pending_ = 0;
  }
  // The lanes in locals: stores to members could alias the bytes read, and would keep the loop
  // from holding them in registers.
  std::uint64_t a = lanes_[0], b = lanes_[1], c = lanes_[2], d = lanes_[3];
  for (; left >= sizeof buffer_; at += sizeof buffer_, left -= sizeof buffer_) {
    a = (a ^ Word(at)) * kHashMultiplier;
    b = (b ^ Word(at + 8)) * kHashMultiplier;
    c = (c ^ Word(at + 16)) * kHashMultiplier;
    d = (d ^ Word(at + 24)) * kHashMultiplier;
    a ^= a >> 29;
    b ^= b >> 29;
    c ^= c >> 29;
    d ^= d >> 29;
  }
  lanes_[0] = a;
  lanes_[1] = b;
  lanes_[2] = c;
  lanes_[3] = d;
  std::memcpy(buffer_, at, left);
  pending_ = left;
}

std::string ContentHasher::Finish() const {
  std::uint64_t lanes[4] = {lanes_[0], lanes_[1], lanes_[2], lanes_[3]};
  const char* at = buffer_;
  for (std::size_t i = 0, left = pending_; left > 0; i = (i + 1) % 4) {
    char tail[8] = {};
    const std::size_t take = std::min<std::size_t>(left, 8);
    std::memcpy(tail, at, take);
    lanes[i] = (lanes[i] ^ Word(tail)) * kHashMultiplier;
    lanes[i] ^= lanes[i] >> 29;
    at += take;
    left -= take;
  }
  std::uint64_t hash = Mix(size_ * kHashMultiplier);
  for (const std::uint64_t value : lanes) hash = Mix(hash ^ value);
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::string ContentHash(std::string_view bytes) {
  ContentHasher hasher;
  hasher.Feed(bytes);
  return hasher.Finish();
}

bool HoldsWhatWasWritten(const HistoryEntry& entry, std::string_view bytes) {
  if (entry.writtenHash.empty()) return false;
  return (entry.checked ? ContentHash(bytes) : LegacyHash(bytes)) == entry.writtenHash;
}

std::string InstallationId(std::string_view hostGameFolder) {
  // The same folder however it was named (relative, with "..", through a link).
  return LegacyHash(StableFolderName(std::string(hostGameFolder))).substr(0, 12);
}

History::History(std::string stateFolder, std::string hostGameFolder)
    : stateFolder_(std::move(stateFolder)),
      folder_(stateFolder_.empty()
                  ? std::string()
                  : JoinPath(JoinPath(stateFolder_, "history"), InstallationId(hostGameFolder))) {}

std::string History::FileFolder(std::string_view file) const {
  return JoinPath(folder_, file);
}

std::string History::notice() const {
  std::string text;
  for (const std::string& warning : warnings_) text += (text.empty() ? "" : "\n") + warning;
  return text;
}

bool History::Folders(std::string_view file, bool make) const {
  if (stateFolder_.empty()) UserStateBase();  // throws, naming the variable
  const std::string levels[] = {stateFolder_, JoinPath(stateFolder_, "history"), folder_,
                                FileFolder(file)};
  for (std::size_t i = 0; i < std::size(levels); ++i) {
    const std::string& level = levels[i];
    if (make) {
      if (i == 0 && !EntryKindOf(level)) MakeFolderTree(ParentFolder(level));
      // Only what is made here is given its mode; an existing folder must already be private.
      if (!MakePrivateFolder(level)) RequirePrivateFolder(level);
      continue;
    }
    std::optional<EntryKind> kind;
    try {
      kind = EntryKindOf(level);
    } catch (const FileError& error) {
      // Not even looked at: the folder above cannot be searched.
      throw FileError("Cannot read", i == 0 ? level : levels[i - 1], error.reason());
    }
    if (!kind) return false;
    RequirePrivateFolder(level);
  }
  return true;
}

std::string History::RecordOf(const Pending& pending) {
  std::string record = "size=" + std::to_string(pending.size) + "\nhash=" + pending.hash + "\n";
  record += pending.linked ? "kept=linked\n" : "kept=copied\n";
  if (!pending.summary.empty()) record += "summary=" + OneLine(pending.summary) + "\n";
  if (!pending.writtenHash.empty()) record += "written=" + pending.writtenHash + "\n";
  return record;
}

void History::WriteRecord(const Pending& pending) const {
  WritePrivateFileAtomic(pending.entryPath + std::string(kMetaSuffix), RecordOf(pending));
}

void History::Keep(const std::string& hostPath, std::string_view previous,
                   std::string_view gameName, KeepBy by) {
  Keep(
      hostPath, previous.size(), [&] { return ContentHash(previous); }, &previous, gameName, by);
}

void History::Keep(const std::string& hostPath, std::string_view previous,
                   std::string_view gameName, KeepBy by, std::string_view summary,
                   std::string writtenHash) {
  Keep(
      hostPath, previous.size(), [&] { return ContentHash(previous); }, &previous, gameName, by,
      summary, std::move(writtenHash));
}

void History::KeepFile(const std::string& hostPath, std::string_view gameName, KeepBy by,
                       const KnownFile& known) {
  if (by == KeepBy::kLinkWhereReplaced && IsSoleOwnFile(hostPath)) {
    std::uint64_t size = known.size.value_or(0);
    std::string hash = known.hash;
    if (!known.size) {
      // Read in pieces for the record alone: the bytes themselves are kept by the link.
      ContentHasher hasher;
      if (!ReadFileChunksIfExists(hostPath, [&](std::string_view piece) { hasher.Feed(piece); })) {
        return;  // nothing there to keep
      }
      size = hasher.size();
      hash = hasher.Finish();
    }
    Keep(
        hostPath, size, [&] { return hash; }, nullptr, gameName, by, known.summary,
        known.writtenHash);
    if (pending_ && pending_->linked) return;
  }
  if (const std::optional<std::string> bytes = ReadFileIfExists(hostPath)) {
    Keep(hostPath, *bytes, gameName, KeepBy::kCopy, known.summary, known.writtenHash);
  }
}

void History::Keep(const std::string& hostPath, std::uint64_t size,
                   const std::function<std::string()>& hash, const std::string_view* previous,
                   std::string_view gameName, KeepBy by, std::string_view summary,
                   std::string writtenHash) {
  Discard();
  warnings_.clear();
  if (size > kHistoryBytesPerInstallation) {
    warnings_.push_back("the earlier " + std::string(gameName) +
                        " was not kept in history: it is larger than 256 MB");
    return;
  }
  Folders(gameName, true);
  const std::string fileFolder = FileFolder(gameName);
  std::string name = TimeName(std::chrono::system_clock::now());
  for (int tries = 0; EntryKindOf(JoinPath(fileFolder, name)) && tries < 1000; ++tries) {
    name = TimeName(std::chrono::system_clock::now() + std::chrono::microseconds(tries + 1));
  }
  Pending pending;
  pending.hostPath = hostPath;
  pending.entryPath = JoinPath(fileFolder, name);
  pending.size = size;
  pending.hash = hash();
  pending.summary = std::string(summary);
  pending.writtenHash = std::move(writtenHash);
  // A file that the write replaces by a rename is a whole inode that nothing writes again: a
  // second name keeps it at no cost, where it is the user's own, has no other name and lies on
  // the store's file system. The record first: a save killed between the two leaves a record
  // without an entry, which counts for nothing, never an entry without its check. Both are
  // synced before the game file changes, so a power cut cannot leave an empty kept copy.
  pending.linked = by == KeepBy::kLinkWhereReplaced && IsSoleOwnFile(hostPath);
  if (!pending.linked && !previous) throw std::logic_error("a copy needs the bytes");
  try {
    if (pending.linked) {
      // A killed save's temporaries go now; those of a save still running stay. (A copy's
      // write below looks for them itself.)
      RemoveLeftoverTemporaries(fileFolder);
      WriteRecord(pending);
      if (!LinkDurably(hostPath, pending.entryPath)) {
        pending.linked = false;  // another file system: copied after all
        if (!previous) {
          // The caller has not read the bytes: it reads them and keeps them by a copy.
          RemoveStoreFile(pending.entryPath + std::string(kMetaSuffix));
          return;
        }
      }
    }
    if (!pending.linked) {
      // The record and the copy are synced together and put in place in that order.
      const std::string record = RecordOf(pending);
      const PrivateFile both[] = {{pending.entryPath + std::string(kMetaSuffix), record},
                                  {pending.entryPath, *previous}};
      WritePrivateFilesAtomic(both);
    }
  } catch (...) {
    try {
      RemoveStoreFile(pending.entryPath + std::string(kMetaSuffix));
    } catch (const FileError&) {
    }
    throw;
  }
  pending_ = std::move(pending);
}

void History::Describe(std::string_view summary, std::optional<std::string_view> written) {
  if (!pending_) return;
  DescribeWithHash(summary, written ? ContentHash(*written) : std::string());
}

void History::DescribeWithHash(std::string_view summary, std::string writtenHash) {
  if (!pending_) return;
  pending_->summary = std::string(summary);
  pending_->writtenHash = std::move(writtenHash);
  WriteRecord(*pending_);
}

void History::Discard() {
  if (!pending_) return;
  const std::string entryPath = pending_->entryPath;
  pending_.reset();
  for (const std::string& path : {entryPath, entryPath + std::string(kMetaSuffix)}) {
    try {
      RemoveStoreFile(path);
    } catch (const FileError& error) {
      warnings_.push_back(std::string(error.what()));
    }
  }
}

void History::Finish(std::optional<std::string_view> written) {
  if (!pending_) return;
  Pending pending = std::move(*pending_);
  pending_.reset();
  if (pending.linked) {
    // The rename left the entry the inode's only name: from now on it is the store's alone.
    try {
      MakeStoreFilePrivate(pending.entryPath);
    } catch (const std::exception& error) {
      warnings_.push_back(std::string(error.what()));
    }
  }
  if (written) {
    try {
      pending.writtenHash = ContentHash(*written);
      WriteRecord(pending);
    } catch (const std::exception& error) {
      warnings_.push_back("the history record of " + pending.entryPath +
                          " was not finished: " + error.what());
    }
  }
  try {
    Prune();
  } catch (const std::exception& error) {
    warnings_.push_back(std::string("the history was not pruned: ") + error.what());
  }
}

std::vector<HistoryEntry> History::List(std::string_view file) const {
  std::vector<HistoryEntry> entries;
  for (const char* name : kFileNames) {
    if (!file.empty() && file != name) continue;
    const std::optional<std::vector<FolderEntry>> listing = Listing(name);
    if (!listing) continue;
    const std::string fileFolder = FileFolder(name);
    const FileFolderItems items = ItemsOf(*listing);
    int number = 0;
    for (auto item = items.entries.rbegin(); item != items.entries.rend(); ++item) {
      HistoryEntry entry;
      entry.number = ++number;
      entry.file = name;
      entry.time = item->second.name;
      entry.path = JoinPath(fileFolder, entry.time);
      entry.size = item->second.size;
      entry.isFile = item->second.kind == EntryKind::kFile;
      std::optional<std::string> meta;
      try {
        meta = ReadFileNoFollow(entry.path + std::string(kMetaSuffix));
      } catch (const FileError&) {
        // A record that cannot be read proves nothing: the entry is unchecked.
      }
      if (meta) {
        entry.summary = MetaValue(*meta, "summary");
        entry.writtenHash = MetaValue(*meta, "written");
        const std::optional<std::uint64_t> size = Decimal(MetaValue(*meta, "size"));
        entry.keptHash = MetaValue(*meta, "hash");
        entry.checked = size.has_value() && entry.keptHash.size() == 16;
        entry.keptSize = size.value_or(0);
        entry.linked = MetaValue(*meta, "kept") == "linked";
      }
      entries.push_back(std::move(entry));
    }
  }
  return entries;
}

namespace {

void RequireEntryFile(const HistoryEntry& entry, bool isFile) {
  if (!isFile) {
    throw Refusal("The history entry " + entry.path +
                  " is not a regular file (a link?); it is not put back.");
  }
}

// The bytes read of an entry against what its record says was kept.
void RequireAsKept(const HistoryEntry& entry, std::uint64_t size, const std::string& hash) {
  if (entry.checked && (size != entry.keptSize || hash != entry.keptHash)) {
    throw Refusal("The history entry " + entry.path + " does not hold what was kept (" +
                  std::to_string(entry.keptSize) + " bytes, hash " + entry.keptHash +
                  "; it holds " + std::to_string(size) +
                  " bytes): it is damaged and is not put back.");
  }
}

}  // namespace

std::string History::Read(const HistoryEntry& entry) const {
  RequireEntryFile(entry, entry.isFile);
  std::optional<std::string> bytes = ReadFileNoFollow(entry.path);
  if (!bytes) throw FileError("Cannot read", entry.path, SystemReason(ENOENT));
  RequireAsKept(entry, bytes->size(), ContentHash(*bytes));
  return std::move(*bytes);
}

void History::ReadInPieces(const HistoryEntry& entry,
                           const std::function<void(std::string_view)>& sink) const {
  // Looked at again right before: only a regular file of the store's is read.
  RequireEntryFile(entry, entry.isFile && EntryKindOf(entry.path) == EntryKind::kFile);
  ContentHasher hasher;
  ReadFileChunks(entry.path, [&](std::string_view piece) {
    hasher.Feed(piece);
    sink(piece);
  });
  RequireAsKept(entry, hasher.size(), hasher.Finish());
}

std::optional<std::vector<FolderEntry>> History::Listing(std::string_view file) const {
  if (!Folders(file, false)) return std::nullopt;
  return ListFolderEntries(FileFolder(file));
}

std::size_t History::Purge() {
  std::size_t count = 0;
  for (const char* name : kFileNames) {
    const std::optional<std::vector<FolderEntry>> listing = Listing(name);
    if (!listing) continue;
    const std::string fileFolder = FileFolder(name);
    const FileFolderItems items = ItemsOf(*listing);
    for (const auto& [time, item] : items.entries) {
      if (item.kind != EntryKind::kFile) continue;
      RemoveStoreFile(JoinPath(fileFolder, item.name));
      ++count;
    }
    for (const std::string& record : items.records) RemoveStoreFile(JoinPath(fileFolder, record));
    for (const FolderEntry& item : items.temporaries) {
      if (!TemporaryWriterRunning(item.name)) RemoveStoreFile(JoinPath(fileFolder, item.name));
    }
    RemoveEmptyFolder(fileFolder);
  }
  if (!folder_.empty() && EntryKindOf(folder_) == EntryKind::kFolder) RemoveEmptyFolder(folder_);
  return count;
}

std::vector<std::string> History::PastLimits(std::string_view newFile,
                                             std::uint64_t newSize) const {
  // Newest first across the installation's files, each with what it costs on disk; the entry
  // a save is about to add (of `newFile`, when given) newest of all.
  struct Item {
    std::uint64_t time;
    std::string path;
    std::uint64_t size;
  };
  std::vector<Item> kept;
  std::vector<std::string> past;
  std::uint64_t total = newFile.empty() ? 0 : newSize;
  for (const char* name : kFileNames) {
    const std::optional<std::vector<FolderEntry>> listing = Listing(name);
    if (!listing) continue;
    const std::string fileFolder = FileFolder(name);
    const FileFolderItems items = ItemsOf(*listing);
    // Temporaries hold disk too until the next save of the file removes them.
    for (const FolderEntry& item : items.temporaries) total += item.size;
    std::size_t number = name == newFile ? 1 : 0;
    for (auto item = items.entries.rbegin(); item != items.entries.rend(); ++item) {
      if (item->second.kind != EntryKind::kFile) continue;  // not the store's: never removed
      const std::string path = JoinPath(fileFolder, item->second.name);
      if (++number > kHistoryEntriesPerFile) {
        past.push_back(path);
      } else {
        kept.push_back({item->first, path, item->second.size});
      }
    }
  }
  // The installation's total, oldest entries of any file going first.
  std::sort(kept.begin(), kept.end(), [](const Item& a, const Item& b) { return a.time > b.time; });
  for (const Item& item : kept) {
    total += item.size;
    if (total > kHistoryBytesPerInstallation) past.push_back(item.path);
  }
  return past;
}

void History::Prune() const {
  for (const std::string& path : PastLimits({}, 0)) {
    RemoveStoreFile(path);
    RemoveStoreFile(path + std::string(kMetaSuffix));
  }
}

void History::LetGoOfPruned(std::string_view gameName, std::uint64_t size) const {
  try {
    for (const std::string& path : PastLimits(gameName, size)) LetGoOfCachedBytes(path);
  } catch (const std::exception&) {
    // Only a hint: the prune after the save meets and reports whatever is wrong.
  }
}

}  // namespace vosk::session
