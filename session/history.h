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

#include "session/write_observer.h"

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

class History : public WriteObserver {
 public:
  // `stateFolder` is where "history/" goes; `hostGameFolder` names the installation.
  History(std::string stateFolder, std::string hostGameFolder);

  // WriteObserver: keeps `previous` (before a write), drops it again when the write failed,
  // records the written bytes' hash and the summary after it.
  void BeforeWrite(const std::string& hostPath, const std::optional<std::string>& previous,
                   std::string_view gameName) override;
  void WriteFailed(const std::string& hostPath) override;
  void AfterWrite(const std::string& hostPath, std::string_view bytes) override;
  // Set by the session before a write: the one-line summary for the entry being kept.
  void SetSummary(std::string summary) { pendingSummary_ = std::move(summary); }
  // A note for the user from the last BeforeWrite ("not kept: larger than ..."), or "".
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
  std::string pendingSummary_;
  std::string notice_;
  struct Pending {
    std::string hostPath;
    std::string entryPath;
  };
  std::optional<Pending> pending_;
};

}  // namespace vosk::session
