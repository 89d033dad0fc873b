// Earlier versions of vosk.cfg and voskplyr.sav, kept outside the game folder so that a save
// can be taken back. Every write the session makes of either file goes through here first.
//
// Layout: STATE/voskedit/history/<id>/<file>/<time>, where STATE is $XDG_STATE_HOME (default
// ~/.local/state; %LOCALAPPDATA% on Windows), <id> a short hash of the host game folder, <file>
// "vosk.cfg" or "voskplyr.sav" and <time> the UTC time of the save with microseconds and no ':'.
// Beside each entry, "<time>.meta" holds the hash of the bytes the editor then wrote and a
// one-line summary of what changed. Folders are 0700 and files 0600: they hold passwords.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
};

// The folder that holds the state of the editor's user ($XDG_STATE_HOME/voskedit, ...).
std::string DefaultStateFolder();
// A short stable name for a game folder's host path.
std::string InstallationId(std::string_view hostGameFolder);
// A hash of file bytes, as kept with the entries.
std::string ContentHash(std::string_view bytes);

// Every write the session makes of vosk.cfg or voskplyr.sav goes: Keep (the earlier bytes,
// before anything changes; a failure stops the write), Describe (what the write changes and a
// hash of the bytes it leaves), then the write, then Finish — or Discard when the write failed or
// did not happen.
class History {
 public:
  // `stateFolder` is where "history/" goes; `hostGameFolder` names the installation.
  History(std::string stateFolder, std::string hostGameFolder);

  // Keeps `previous`, the bytes of the file at `hostPath` ("vosk.cfg" or "voskplyr.sav" by
  // `gameName`) before a write. Throws FileError when it cannot. A file over 256 MB is not kept,
  // and notice() says so.
  void Keep(const std::string& hostPath, std::string_view previous, std::string_view gameName);
  bool keeping() const { return pending_.has_value(); }
  // The one-line summary and the bytes the write leaves (their hash tells undo whether another
  // program changed the file since).
  void Describe(std::string_view summary, std::string_view written);
  void Discard();
  void Finish();
  // A note for the user from the last Keep ("... was not kept: ..."), or "".
  const std::string& notice() const { return notice_; }

  // Entries of one file ("vosk.cfg", "voskplyr.sav"), newest first, or of both when empty.
  std::vector<HistoryEntry> List(std::string_view file = {}) const;
  // The bytes of an entry. Throws FileError.
  std::string Read(const HistoryEntry& entry) const;
  // Removes every entry of this installation; returns how many.
  std::size_t Purge();
  const std::string& folder() const { return folder_; }

 private:
  std::string FileFolder(std::string_view file) const;
  void Prune() const;

  std::string stateFolder_;
  std::string folder_;  // stateFolder_/history/<id>
  std::string notice_;
  struct Pending {
    std::string hostPath;
    std::string entryPath;
  };
  std::optional<Pending> pending_;
};

}  // namespace vosk::session
