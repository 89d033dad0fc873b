// Earlier versions of vosk.cfg and voskplyr.sav, kept outside the game folder so that a save
// can be taken back. Every write the session makes of either file goes through here first.
//
// Layout: STATE/voskedit/history/<id>/<file>/<time>, where STATE is an absolute $XDG_STATE_HOME
// (else ~/.local/state; %LOCALAPPDATA% on Windows), <id> a short hash of the host game folder,
// <file> "vosk.cfg" or "voskplyr.sav" and <time> the UTC time of the save with microseconds and
// no ':' (20261222T061530.123456Z). Only names of exactly that shape are entries; their order is
// the time they name. Folders are 0700 and files 0600: they hold passwords.
//
// Beside each entry, its record "<time>.meta" holds lines of key=value:
//   size=N       the kept bytes' size
//   hash=H       their ContentHash
//   summary=...  what the save that followed changed
//   kept=linked  the entry is the earlier file itself, given a second name before the save
//                replaced it by a rename (kept=copied: a copy)
//   written=H    the ContentHash of the bytes that save left (absent until it is known)
// Records of entries kept by earlier versions of the editor have no size and hash (their
// "written" is an older hash): such entries are "unchecked", and nothing proves their bytes.
//
// The store follows no link: every folder of it is a real folder of its user's that others may
// not write, entries are read without following links, and only the store's own names are ever
// removed. Its temporaries (".<time>.voskedit-tmp-PID-RANDOM") left by a killed save are removed
// by the next save of that file and count toward the size limit until then.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vosk {
struct FolderEntry;  // gamefolder/store_files.h
}  // namespace vosk

namespace vosk::session {

inline constexpr std::size_t kHistoryEntriesPerFile = 20;
inline constexpr std::uint64_t kHistoryBytesPerInstallation = 256ull * 1024 * 1024;

struct HistoryEntry {
  int number = 0;           // 1 is the newest
  std::string file;         // "vosk.cfg" or "voskplyr.sav"
  std::string time;         // as in the entry's name: 20261222T061530.123456Z
  std::string path;         // the entry's host path
  std::uint64_t size = 0;   // of the kept (earlier) bytes
  std::string summary;      // what the save that followed it changed
  std::string writtenHash;  // hash of the bytes written after it was kept; "" when unknown
  bool existed = true;      // false: the file did not exist before that save
  bool isFile = true;       // false: something else (a link) has the entry's name
  bool checked = false;     // the record holds the kept bytes' size and hash
  std::uint64_t keptSize = 0;
  std::string keptHash;
  bool linked = false;  // kept by a second name of the earlier file, not by a copy
};

// How an earlier file is kept: by a copy, or, where the save replaces the file by a rename, by a
// second name of the file itself when it is the user's own, has no other name and lies on the
// store's file system (a copy otherwise).
enum class KeepBy { kCopy, kLinkWhereReplaced };

// ContentHash over bytes given in pieces of any size: the same hash as of the whole.
class ContentHasher {
 public:
  ContentHasher();
  void Feed(std::string_view bytes);
  std::string Finish() const;
  std::uint64_t size() const { return size_; }

 private:
  void Block(const char* at);
  std::uint64_t lanes_[4];
  char buffer_[32] = {};
  std::size_t pending_ = 0;
  std::uint64_t size_ = 0;
};

// The folder that holds the state of the editor's user ($XDG_STATE_HOME/voskedit, ...); "" when
// the environment names none (no HOME): a History on "" refuses to work, naming the variable.
std::string DefaultStateFolder();
// A short stable name for a game folder's host path.
std::string InstallationId(std::string_view hostGameFolder);
// A fast 64-bit hash of file bytes (16 hex digits), as the records keep it: tells a changed or
// damaged file from the one kept, not meant to stand against a forger.
std::string ContentHash(std::string_view bytes);
// True when `bytes` are what the save after `entry` wrote (by its record; false when unknown).
bool HoldsWhatWasWritten(const HistoryEntry& entry, std::string_view bytes);

// Every write the session makes of vosk.cfg or voskplyr.sav goes: Keep (the earlier bytes and
// their record, synced, before anything changes; a failure stops the write), Describe (what the
// write changes and, when known, a hash of the bytes it leaves; a failure stops the write), then
// the write, then Finish — or Discard when the write failed or did not happen. What fails after
// the write (finishing the record, pruning) never throws: it becomes one of warnings().
class History {
 public:
  // `stateFolder` is where "history/" goes; `hostGameFolder` names the installation.
  History(std::string stateFolder, std::string hostGameFolder);

  // Keeps `previous`, the bytes of the file at `hostPath` ("vosk.cfg" or "voskplyr.sav" by
  // `gameName`) before a write. Throws FileError when it cannot, Refusal for a store folder that
  // is a link, another user's or writable by others. A file over 256 MB is not kept, and a
  // warning says so.
  void Keep(const std::string& hostPath, std::string_view previous, std::string_view gameName,
            KeepBy by = KeepBy::kCopy);
  // As Keep, with the record whole from the start: what the write changes and the ContentHash of
  // the bytes it will leave (no Describe needed).
  void Keep(const std::string& hostPath, std::string_view previous, std::string_view gameName,
            KeepBy by, std::string_view summary, std::string writtenHash);
  // What a keep of the file on disk may be given: its size and ContentHash when they are
  // already known, and the record's summary and written hash when the write is already made.
  struct KnownFile {
    std::optional<std::uint64_t> size;  // with `hash`: the file's, not read again for them
    std::string hash;
    std::string summary;
    std::string writtenHash;
  };
  // As Keep, for the file as it is on disk now (nothing when there is none): read in pieces for
  // its record where it is kept by a link, read whole where it is copied. Called between the
  // replacement's write and its rename (`known` then whole), the record is written once.
  void KeepFile(const std::string& hostPath, std::string_view gameName, KeepBy by,
                const KnownFile& known = {});
  bool keeping() const { return pending_.has_value(); }
  // The one-line summary and the bytes the write leaves (their hash tells undo whether another
  // program changed the file since).
  void Describe(std::string_view summary, std::optional<std::string_view> written);
  // As Describe, with the written bytes' ContentHash already known ("" when it is not).
  void DescribeWithHash(std::string_view summary, std::string writtenHash);
  void Discard();
  // `written`: the bytes the write left, when Describe could not know them yet.
  void Finish(std::optional<std::string_view> written = std::nullopt);
  // While a save of `gameName` that keeps `size` bytes waits on the disk: the system lets go of
  // the cached bytes of the entries that the prune after it will remove, so that the prune has
  // less to do. Nothing is removed, and nothing is thrown.
  void LetGoOfPruned(std::string_view gameName, std::uint64_t size) const;
  // Notes for the user from the last save ("... was not kept: ...", a prune that failed).
  const std::vector<std::string>& warnings() const { return warnings_; }
  std::vector<std::string> TakeWarnings() { return std::exchange(warnings_, {}); }
  // The warnings as one text, one per line; "" when there are none.
  std::string notice() const;

  // Entries of one file ("vosk.cfg", "voskplyr.sav"), newest first, or of both when empty.
  // Throws FileError naming a folder that cannot be read, Refusal as Keep.
  std::vector<HistoryEntry> List(std::string_view file = {}) const;
  // The bytes of an entry, checked against its record: Refusal naming an entry that is not a
  // regular file or does not hold the size and hash its record has. Throws FileError.
  std::string Read(const HistoryEntry& entry) const;
  // The same bytes in pieces, handed to `sink`, so that a large entry is never held whole; the
  // check against the record comes after the last piece (Refusal then: whatever the pieces
  // went into must be dropped).
  void ReadInPieces(const HistoryEntry& entry,
                    const std::function<void(std::string_view)>& sink) const;
  // Removes every entry of this installation (and the store's folders left empty); returns
  // how many. Anything else in the store's folders stays.
  std::size_t Purge();
  const std::string& folder() const { return folder_; }

 private:
  std::string FileFolder(std::string_view file) const;
  // The folders down to `file`'s, each checked (made when `make`); false when one is missing.
  bool Folders(std::string_view file, bool make) const;
  // The entries of `file`'s folder, its folders checked; nullopt when there is none yet.
  std::optional<std::vector<FolderEntry>> Listing(std::string_view file) const;
  void Prune() const;
  // The entries (without their records) past the store's limits, where a save adds an entry of
  // `newSize` bytes to `newFile` (none when empty).
  std::vector<std::string> PastLimits(std::string_view newFile, std::uint64_t newSize) const;
  struct Pending;
  static std::string RecordOf(const Pending& pending);
  void WriteRecord(const Pending& pending) const;
  void Keep(const std::string& hostPath, std::uint64_t size,
            const std::function<std::string()>& hash, const std::string_view* previous,
            std::string_view gameName, KeepBy by, std::string_view summary = {},
            std::string writtenHash = {});

  std::string stateFolder_;
  std::string folder_;  // stateFolder_/history/<id>
  std::vector<std::string> warnings_;
  struct Pending {
    std::string hostPath;
    std::string entryPath;
    std::uint64_t size = 0;
    std::string hash;
    std::string summary;
    std::string writtenHash;
    bool linked = false;
  };
  std::optional<Pending> pending_;
};

}  // namespace vosk::session
