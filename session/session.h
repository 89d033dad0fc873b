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
};

struct ServerSaveResult {
  SaveStatus status = SaveStatus::kSaved;
  servercfg::ShownSettings shown;     // what the controls show now
  std::vector<std::size_t> notFound;  // rows whose old line was not in ConfigText
};

enum class PasswordShortcut { kGame, kSquad };  // "Game Pass" / "Squad Pass"

// Called with the host path and the file's bytes just before a file is replaced or patched,
// so earlier versions can be kept (history). Throwing stops the write.
class WriteObserver {
 public:
  virtual ~WriteObserver() = default;
  // `previous` is nullopt when the file does not exist yet.
  virtual void BeforeWrite(const std::string& hostPath, const std::optional<std::string>& previous,
                           std::string_view gameName) = 0;
  // The write failed after BeforeWrite: whatever it kept for it may go.
  virtual void WriteFailed(const std::string& hostPath) = 0;
  // The write succeeded with these bytes (the whole file after it).
  virtual void AfterWrite(const std::string& hostPath, std::string_view bytes) = 0;
};

class Session {
 public:
  explicit Session(std::unique_ptr<Installation> installation);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const Installation& installation() const { return *installation_; }
  void SetWriteObserver(WriteObserver* observer) { observer_ = observer; }

  // Finds the game as the registry names it now: GameFolder and ConfigPath. Throws Refusal naming
  // what was looked for when there is none.
  void Open();
  bool isOpen() const { return !gameFolder_.empty(); }
  const std::string& gameFolder() const { return gameFolder_; }
  const std::string& configPath() const { return server_.config.configPath; }
  std::string ConfigHostPath() const;
  std::string ProfileHostPath() const;

  // The first-start backup of the start pages (see directip). Returns true when it ran.
  bool FirstStartBackup();

  // The window's load: one read of vosk.cfg (a missing file in an existing folder is created
  // first, as the key reader does) gives the 22 values and ConfigText. An unreadable file leaves
  // the values empty and ConfigText unread, then throws FileError; Shown() is still valid.
  servercfg::ShownSettings LoadServerSettings();
  // The command line's read: as LoadServerSettings but creates nothing; a missing or unreadable
  // file throws FileError.
  void ReadServerSettings();
  // The key reader's value for any key, creating nothing; nullopt when no line matches.
  std::optional<std::string> ReadValue(std::string_view key);

  // What the controls show for the last-read values.
  servercfg::ShownSettings Shown() const;
  const std::array<std::string, servercfg::kSettingCount>& lastRead() const {
    return server_.lastRead;
  }
  const servercfg::ServerState& serverState() const { return server_; }

  // The server panel's Save: every shown value checked, then (when the file changed on disk)
  // `ask`, then all lines rewritten in one pass, written, and the values taken from the bytes
  // written. On a failure the file is untouched and the shown values (defaults filled in) kept.
  ServerSaveResult SaveServerSettings(servercfg::ShownSettings shown,
                                      const OutsideChangeQuestion& ask);
  // ConfigText as SaveServerSettings would write it, without writing (a preview).
  std::string PreviewServerSave(servercfg::ShownSettings shown) const;

  // "Game Pass" / "Squad Pass": the entered text is checked, becomes the edited password and is
  // rewritten into ConfigText only. False when the old line was not found.
  bool ChangePassword(PasswordShortcut which, const std::string& entered);
  // Writes ConfigText as it stands (after ChangePassword, on the command line).
  SaveStatus SaveConfigText(const OutsideChangeQuestion& ask);

  // The individual panel.
  const players::SlotTexts& LoadSlot(int slot);
  const players::SlotTexts& slotTexts() const { return slot_; }
  // "Save Changes": `ask` first when vosk.cfg changed on disk; then the slot's eleven fields, then
  // the password lines rewritten and ConfigText saved (even when nothing changed).
  SaveStatus SaveIndividualSettings(int slot, const players::SlotTexts& texts,
                                    const OutsideChangeQuestion& ask);
  // The command line's player edit: the slot's fields only; vosk.cfg is neither read nor written.
  void SavePlayerSlot(int slot, const players::SlotTexts& texts);
  // "Transfer Settings".
  void TransferSettings(int source, int target);

  // "Direct IP": the address checked (Refusal "invalid IP"), the shipped page backed up when that
  // has not happened yet, then the page written. Returns warnings (a second page's backup that
  // failed) that did not stop it.
  std::vector<std::string> DirectIp(std::string_view address);
  // "Restore Default".
  void RestoreDefault();

 private:
  void RequireOpen() const;
  bool AskIfChanged(const OutsideChangeQuestion& ask, SaveStatus& status);
  void WriteConfig(const std::string& bytes);

  std::unique_ptr<Installation> installation_;
  WriteObserver* observer_ = nullptr;
  std::string gameFolder_;
  servercfg::ServerState server_;
  players::SlotTexts slot_;
};

}  // namespace vosk::session
