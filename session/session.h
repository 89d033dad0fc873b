// One editing session: what the start-up sequence leaves behind (the installation, GameFolder,
// ConfigPath, ConfigText, the 22 last-read values, the loaded slot's texts) and every operation
// the window and the command line perform on it. Both call these and nothing lower, so a script
// gets exactly what the window would have written.
//
// Each operation reads what it needs once, checks every input before any file is touched, and
// then either completes or leaves every file as it was (FileError / Refusal thrown).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gamefolder/installation.h"
#include "players/profile_file.h"
#include "servercfg/server_settings.h"
#include "session/history.h"

namespace vosk::session {

// The answer to "vosk.cfg was changed by another program since the editor read it".
enum class OutsideChange { kOverwrite, kReload, kCancel };
// Asked with the file's host path, only when the file on disk differs from what was read.
using OutsideChangeQuestion = std::function<OutsideChange(const std::string& hostPath)>;

// What became of a save.
enum class SaveStatus {
  kSaved,      // written
  kUnchanged,  // the file already held exactly these bytes: nothing written
  kCancelled,  // the user kept the other program's file: nothing written
  kReloaded,   // the other program's file was read again; nothing written
  kNotFound,   // a setting asked for has no line to change: nothing written
  kPreviewed,  // a dry run: nothing written
};

struct ServerSaveResult {
  SaveStatus status = SaveStatus::kSaved;
  servercfg::ShownSettings shown;     // what the controls show now
  std::vector<std::size_t> notFound;  // rows whose old line was not in ConfigText
};

// How a value-level edit goes on.
struct EditOptions {
  bool dryRun = false;        // rewrite and tell what would change; write nothing
  OutsideChangeQuestion ask;  // vosk.cfg changed since it was read (none: nothing is written)
};

// A setting whose value an edit changes: the value read before and the one the new text holds.
struct ValueChange {
  servercfg::Setting setting;
  std::string before;
  std::string after;
};

struct ServerEditResult {
  SaveStatus status = SaveStatus::kSaved;
  std::vector<servercfg::Setting> notFound;  // asked for, but no line of theirs to change
  std::vector<ValueChange> changes;          // in the table's order
  // A dry run's: ConfigText as read and the bytes a save would write (after a save,
  // serverState() holds the values written, and the bytes where the file was read whole).
  std::string oldText;
  std::string newText;
};

// A value in the file's terms: a switch's 0 or 1, a list's position, a number or text as stored.
using SettingValues = std::vector<std::pair<servercfg::Setting, std::string>>;

enum class PasswordShortcut { kGame, kSquad };  // "Game Pass" / "Squad Pass"

class Session {
 public:
  explicit Session(std::unique_ptr<Installation> installation);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const Installation& installation() const { return *installation_; }
  // The files' text rule: the installation's code page, for every check, rewrite and message.
  const Codec& codec() const { return *codec_; }

  // Keeps the earlier bytes of every write of vosk.cfg and voskplyr.sav in `stateFolder`
  // (DefaultStateFolder() for the user's). Needs the game: call after Open.
  void EnableHistory(const std::string& stateFolder);
  History* history() { return history_.get(); }
  // Notes from the last save for the user ("... was not kept in history: ...", a history step
  // after the write that failed: the file was written all the same), one per line, or "".
  std::string HistoryNotice() const { return history_ ? history_->notice() : std::string(); }
  // The same notes one by one, taken: the next call gives only newer ones.
  std::vector<std::string> TakeHistoryWarnings();
  // Puts an earlier version back whole and atomically; what it replaces is kept in history
  // first, so a second undo puts that back. The entry is checked against its record first
  // (Refusal naming it when it does not match); an unchecked one (kept by an earlier version)
  // needs `acceptUnchecked`.
  void PutBack(const HistoryEntry& entry, bool acceptUnchecked = false);
  // True when the file no longer holds what the editor last wrote to it (per the history).
  bool ChangedSinceLastWrite(const HistoryEntry& newest) const;

  // Finds the game as the registry names it now: GameFolder and ConfigPath. Throws Refusal naming
  // what was looked for when there is none.
  void Open();
  bool isOpen() const { return !gameFolder_.empty(); }
  const std::string& gameFolder() const { return gameFolder_; }
  const std::string& configPath() const { return server_.config.configPath; }
  std::string ConfigHostPath() const;
  std::string ProfileHostPath() const;

  // The first-start backup of the start pages in GameFolder, unless readin.ini says it was made:
  // Startup.htm and Startup.html, where present, copied to Startupbak.htm and Startupbak.html (a
  // backup that is a file already is kept), then the flag set. Returns true when it ran. A
  // page that is there but no file, or a backup that could not be made, throws FileError with
  // the flag unset, so the next start tries again; a flag that could not be written is ignored.
  bool FirstStartBackup();

  // The window's load: one read of vosk.cfg (a missing file in an existing folder is created
  // first, as the key reader does) gives the 22 values and ConfigText. An unreadable file leaves
  // the values empty and ConfigText unread, then throws FileError; Shown() is still valid.
  servercfg::ShownSettings LoadServerSettings();
  // The command line's read: as LoadServerSettings but creates nothing; a missing or unreadable
  // file throws FileError.
  void ReadServerSettings();
  // The 22 values alone (no ConfigText), read in pieces so the file is never held whole;
  // creates nothing, and a missing or unreadable file throws FileError.
  void ReadServerValues();
  // The key reader's value for any key, creating nothing; nullopt when no line matches.
  std::optional<std::string> ReadValue(std::string_view key);

  // The lone LFs (no CR before them) vosk.cfg held at the last of these three reads.
  std::size_t loneLineFeeds() const { return loneLineFeeds_; }

  // What the controls show for the last-read values.
  servercfg::ShownSettings Shown() const;
  const std::array<std::string, servercfg::kSettingCount>& lastRead() const {
    return server_.lastRead;
  }
  const servercfg::ServerState& serverState() const { return server_; }

  // The server panel's Save: every shown value checked, then (when the file changed on disk)
  // `ask`, then all lines rewritten in one pass, written, and the values taken from the bytes
  // written. On a failure the file is untouched; ConfigText and the last-read values hold the
  // rewrites, so a retry writes them.
  ServerSaveResult SaveServerSettings(servercfg::ShownSettings shown,
                                      const OutsideChangeQuestion& ask);
  // Sets settings to values for a script: vosk.cfg is read (a missing or unreadable file throws
  // FileError), every value checked as the command line takes them (Refusal naming the first
  // refused), the lines rewritten, and the text written. All or nothing: when a setting asked
  // for has no line, nothing is written (kNotFound, with those settings) and the session's text
  // stays as read. The rewrite is made in the session's text itself, so a failure once the file
  // was read leaves the file as it was and the session with no text (as before a read).
  ServerEditResult SetServerValues(const SettingValues& values, const EditOptions& options);
  // Rewrites vosk.cfg whole as `edit` makes its bytes (a repair of line ends): read (a missing or
  // unreadable file throws FileError), edited, then as a save: `ask` when the file changed
  // since, the earlier bytes kept in history with `summary`, one atomic write. Nothing is
  // written for a dry run (kPreviewed, with oldText and newText) or when the edit changes
  // nothing (kUnchanged). Values whose reading the edit changes are in `changes`.
  ServerEditResult RewriteConfigText(const std::function<std::string(std::string_view)>& edit,
                                     std::string_view summary, const EditOptions& options);
  // The bytes of vosk.cfg or voskplyr.sav as they are now (for a comparison with a kept
  // version); "" for a missing file. Throws FileError.
  std::string ReadGameFileNow(std::string_view gameName) const;
  // SetServerValues' check of the values alone, with no file read: Refusal for the first refused.
  void CheckServerValues(const SettingValues& values) const;
  // What SaveServerSettings would write, without writing (a preview): the file's bytes and the
  // rows whose old line is missing.
  struct ServerPreview {
    std::string text;
    std::vector<std::size_t> notFound;
  };
  ServerPreview PreviewServerSaveOutcome(servercfg::ShownSettings shown) const;

  // "Game Pass" / "Squad Pass": the entered text is checked, becomes the edited password and is
  // rewritten into ConfigText only. False when the old line was not found.
  bool ChangePassword(PasswordShortcut which, const std::string& entered);
  // Writes ConfigText as it stands (after ChangePassword, on the command line).
  SaveStatus SaveConfigText(const OutsideChangeQuestion& ask);

  // The individual panel: the slot's texts from voskplyr.sav in GameFolder; a missing or short
  // file gives empty texts and is left as it was.
  const players::SlotTexts& LoadSlot(int slot);
  const players::SlotTexts& slotTexts() const { return slot_; }
  // "Save Changes": `ask` first when vosk.cfg changed on disk; then the slot's eleven fields, then
  // the password lines rewritten and ConfigText saved. A file that already holds the bytes is
  // not written, and kUnchanged says that neither was.
  SaveStatus SaveIndividualSettings(int slot, const players::SlotTexts& texts,
                                    const OutsideChangeQuestion& ask);
  // The command line's player edit: the slot's fields only; vosk.cfg is neither read nor written.
  // Fields that already hold the texts are not written (kUnchanged) and nothing is kept.
  SaveStatus SavePlayerSlot(int slot, const players::SlotTexts& texts);
  // "Transfer Settings": the source slot's settings block onto the target's, in the game folder
  // as the registry names it now, its history kept for that folder. A source block not wholly
  // in the file is refused (Refusal); a target that holds the block already is not written.
  SaveStatus TransferSettings(int source, int target);

  // "Direct IP": the address checked (Refusal "invalid IP"), the game looked up now, the page
  // checked to be replaceable (FileError, nothing made), the first-start backup made when the
  // flag says it is due (Startup.htm's failure throws), the page written, and last the flag,
  // once every backup exists.
  struct DirectIpOutcome {
    std::vector<std::string> backupWarnings;  // Startup.html's backup that could not be made
    std::string flagWarning;                  // readin.ini not written, and why; "" if it was
    std::string page;                         // the host path of the page written
  };
  DirectIpOutcome DirectIp(std::string_view address);
  // "Restore Default": each backup that is a file, in the game folder as looked up now, copied
  // over its page. Returns the pages' host paths; none when there is no backup. Throws FileError
  // (the listing, a page, a backup) with the pages then as they were.
  std::vector<std::string> RestoreDefault();

 private:
  void RequireOpen() const;
  void RequireLoaded() const;
  // What vosk.cfg holds at a save.
  struct OnDisk {
    bool exists = false;
    bool asLoaded = false;                   // exactly the bytes ConfigText was read from
    std::optional<std::string> bytes;        // read whole only where they are needed
    std::string hash;                        // as loaded: the ContentHash of the bytes compared
    std::optional<History::KnownFile> kept;  // the file to keep by a link at the replace
  };
  // Looks at the file and, when it is not what was read, asks; false when the save must not
  // go on (`status` then says why).
  bool AskIfChanged(const OutsideChangeQuestion& ask, SaveStatus& status, OnDisk& disk);
  void KeepBeforeRewrite(OnDisk& disk);
  // The outside change's question and its answer: true to overwrite; else `status` says
  // whether the file was read again (kReloaded) or the save dropped (kCancelled).
  bool AnswerOutsideChange(const OutsideChangeQuestion& ask, SaveStatus& status);
  // What the controls would show with `values` typed in, checked as a save checks them.
  servercfg::ShownSettings ShownWith(const SettingValues& values) const;
  // SetServerValues on vosk.cfg held in place (HoldFileForReading); nullopt where it cannot be
  // held or the rewrites must go one after another, which the usual path then does.
  std::optional<ServerEditResult> SetOnHeldFile(const SettingValues& values,
                                                const EditOptions& options);
  SaveStatus WriteConfigText(const OnDisk& disk,
                             const std::array<std::string, servercfg::kSettingCount>& before);
  // Every write of a whole file and every profile patch, with the history kept first.
  void ReplaceWhole(const std::string& hostPath, const char* gameName, const std::string* previous,
                    const std::string& bytes, std::string_view summary,
                    std::string_view bytesHash = {}, const History::KnownFile* onDisk = nullptr);
  // Patches the profile's span, its earlier bytes (`previous`, as just read) kept in history.
  void PatchProfile(const players::ProfilePatch& patch, const std::optional<std::string>& previous,
                    std::string_view summary);
  // The start pages and the player profile: what they look up and write.
  struct FirstStart {
    bool ran = false;
    std::vector<std::string> backupWarnings;
    std::string flagWarning;
  };
  FirstStart RunFirstStartBackup(const std::string& folder, const std::vector<std::string>& listing,
                                 bool secondPageThrows, const std::function<void()>& beforeFlag);
  std::string HostFile(const std::string& folder, const std::string& name) const;
  SaveStatus WriteProfile(const std::string& folder, const players::ProfilePatch& patch,
                          std::string_view summary);
  // Runs `work` with GameFolder and the history turned to `folder` (a fresh lookup may name
  // another installation), so that the write and its history entry are of the same folder.
  void InFolder(const std::string& folder, const std::function<void()>& work);
  // The save of `shown` once ConfigText is read: checked, asked, rewritten, written.
  ServerSaveResult SaveShown(servercfg::ShownSettings& shown, const OutsideChangeQuestion& ask);
  // ConfigText and the 22 values from the file's bytes, or nothing read.
  void TakeConfig(std::string bytes);
  void ForgetConfig();

  std::unique_ptr<Installation> installation_;
  const Codec* codec_;
  std::unique_ptr<History> history_;
  std::string stateFolder_;
  std::string gameFolder_;
  servercfg::ServerState server_;
  std::size_t loneLineFeeds_ = 0;
  players::SlotTexts slot_;
};

}  // namespace vosk::session
