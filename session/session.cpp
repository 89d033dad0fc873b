#include "session/session.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <stdexcept>
#include <thread>
#include <utility>

#include "directip/start_pages.h"
#include "gamefolder/codepage.h"
#include "gamefolder/file_error.h"
#include "gamefolder/files.h"
#include "gamefolder/ini_file.h"
#include "gamefolder/store_files.h"
#include "players/player_slots.h"
#include "servercfg/config_file.h"
#include "servercfg/line_ends.h"
#include "servercfg/setting_check.h"

namespace vosk::session {
namespace {

constexpr const char* kConfigName = "vosk.cfg";
constexpr const char* kProfileName = "voskplyr.sav";

// vosk.cfg is only ever replaced whole, by a rename, so its earlier inode can be kept by a link;
// voskplyr.sav is patched in place, so its earlier bytes are always copied.
KeepBy KeepByFor(std::string_view gameName) {
  return gameName == kConfigName ? KeepBy::kLinkWhereReplaced : KeepBy::kCopy;
}

servercfg::Setting PasswordSetting(PasswordShortcut which) {
  return which == PasswordShortcut::kGame ? servercfg::Setting::kLoginPassword
                                          : servercfg::Setting::kSquadPassword;
}

// What a save changed, in one line, for the history: "time_limit 30 -> 45, game_password".
std::string ConfigSummary(const std::array<std::string, servercfg::kSettingCount>& before,
                          const std::array<std::string, servercfg::kSettingCount>& after) {
  std::string summary;
  for (std::size_t row = 0; row < servercfg::kSettingCount; ++row) {
    if (before[row] == after[row]) continue;
    const servercfg::ServerSetting& setting = servercfg::ServerSettingTable[row];
    if (!summary.empty()) summary += ", ";
    summary += setting.key;
    if (!servercfg::IsPassword(setting.kind)) summary += " " + before[row] + " -> " + after[row];
  }
  return summary.empty() ? "no setting changed" : summary;
}

std::string SlotSummary(int slot, const players::SlotTexts& before,
                        const players::SlotTexts& after) {
  std::string changed;
  if (before.name != after.name) changed += " name";
  for (int i = 0; i < players::kMacroCount; ++i) {
    if (before.macros[i] != after.macros[i]) changed += " macro" + std::to_string(i + 1);
  }
  return "player " + std::to_string(slot) +
         (changed.empty() ? ": no field changed" : ":" + changed);
}

}  // namespace

namespace {

const Installation& Require(const std::unique_ptr<Installation>& installation) {
  if (!installation) throw std::invalid_argument("a session needs an installation");
  return *installation;
}

}  // namespace

Session::Session(std::unique_ptr<Installation> installation)
    : installation_(std::move(installation)),
      codec_(&RequireCodec(Require(installation_).CodePage())) {}  // Refusal: a page not known

Session::~Session() = default;

void Session::Open() {
  gameFolder_ = RequireGameFolder(*installation_);
  server_.config.configPath = gameFolder_ + servercfg::kConfigFileName;
}

void Session::EnableHistory(const std::string& stateFolder) {
  RequireOpen();
  if (!history_) {
    history_ = std::make_unique<History>(stateFolder, installation_->HostPath(gameFolder_));
    stateFolder_ = stateFolder;
  }
}

std::vector<std::string> Session::TakeHistoryWarnings() {
  return history_ ? history_->TakeWarnings() : std::vector<std::string>();
}

void Session::RequireOpen() const {
  if (!isOpen()) throw std::logic_error("the session has no game folder yet");
}

std::string Session::ConfigHostPath() const {
  RequireOpen();
  return installation_->HostPath(server_.config.configPath);
}

std::string Session::ProfileHostPath() const {
  RequireOpen();
  return installation_->HostPath(players::ProfilePath(gameFolder_));
}

std::string Session::HostFile(const std::string& folder, const std::string& name) const {
  return installation_->HostPath(folder + "\\" + name);
}

Session::FirstStart Session::RunFirstStartBackup(const std::string& folder,
                                                 const std::vector<std::string>& listing,
                                                 bool secondPageThrows,
                                                 const std::function<void()>& beforeFlag) {
  FirstStart outcome;
  const std::string flagHost =
      HostFile(folder, directip::NameToWrite(listing, directip::kFlagFile));
  std::optional<std::string> flagBytes;
  try {
    flagBytes = ReadIniBytes(flagHost).value_or("");
  } catch (const FileError& error) {
    // Unread, the file cannot be written either without losing what it holds.
    outcome.flagWarning = std::string(directip::kFlagFile) + " was not written: " + error.what();
  }
  if (flagBytes && IniRead(*flagBytes, directip::kFlagSection, directip::kFlagKey, *codec_) ==
                       directip::kFlagDone) {
    if (beforeFlag) beforeFlag();
    return outcome;
  }
  outcome.ran = true;

  for (const directip::BackupStep& step : directip::PlanFirstStartBackup(listing)) {
    const std::string page = HostFile(folder, step.page);
    try {
      // Only a missing page (a dangling link too) has nothing to back up: anything else in its
      // place is no page the backup can keep, and the flag must not say it was kept.
      switch (PathKindOf(page)) {
        case PathKind::kMissing:
          continue;
        case PathKind::kFolder:
          throw FileError("Cannot read", page, SystemReason(EISDIR));
        case PathKind::kOther:
          throw FileError("Cannot read", page, "not a regular file");
        case PathKind::kFile:
          break;
      }
      const std::string backup = HostFile(folder, step.backup);
      // A backup there already may be the only copy of the shipped page: it is kept.
      if (step.backupListed && PathKindOf(backup) == PathKind::kFile) continue;
      CopyFileAtomic(page, backup);
    } catch (const FileError& error) {
      if (step.replacedPage || secondPageThrows) throw;
      outcome.backupWarnings.push_back(step.backup + " was not made: " + error.what());
    }
  }
  if (beforeFlag) beforeFlag();
  // The flag stands for every backup: with one missing, the next run tries it again.
  if (!outcome.backupWarnings.empty() || !flagBytes) return outcome;
  try {
    const std::string written = IniWrite(*flagBytes, directip::kFlagSection, directip::kFlagKey,
                                         directip::kFlagDone, *codec_);
    if (written != *flagBytes) WriteFileAtomic(flagHost, written);
  } catch (const FileError& error) {
    outcome.flagWarning = std::string(directip::kFlagFile) + " was not written: " + error.what();
  }
  return outcome;
}

bool Session::FirstStartBackup() {
  RequireOpen();
  const std::vector<std::string> listing = ListFolder(installation_->HostPath(gameFolder_));
  // At start-up a flag that could not be written is ignored: the backups are kept either way.
  return RunFirstStartBackup(gameFolder_, listing, true, {}).ran;
}

namespace {

// Runs `work` in a thread of its own until Join(), or until it goes out of scope; what `work`
// throws comes out of Join().
class Beside {
 public:
  explicit Beside(std::function<void()> work)
      : thread_([this, work = std::move(work)] {
          try {
            work();
          } catch (...) {
            failure_ = std::current_exception();
          }
        }) {}
  Beside(const Beside&) = delete;
  Beside& operator=(const Beside&) = delete;
  ~Beside() {
    if (thread_.joinable()) thread_.join();
  }
  void Join() {
    if (thread_.joinable()) thread_.join();
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  }

 private:
  std::exception_ptr failure_;
  std::thread thread_;
};

// Thrown out of a held file's save when the hold ended under it.
struct HoldLost {};

}  // namespace

void Session::ReplaceWhole(const std::string& hostPath, const char* gameName,
                           const std::string* previous, const std::string& bytes,
                           std::string_view summary, std::string_view bytesHash,
                           const History::KnownFile* onDisk) {
  const KeepBy by = KeepByFor(gameName);
  // A file kept by a link is kept once the replacement is written, with its record written
  // once, whole: the link needs no bytes. A copy needs them now, before anything changes.
  // Everything of the history that can fail comes before the rename; after it, only warnings.
  // (A file to keep that was given by its hash alone is read from disk then, if it can no
  // longer be linked.)
  const bool keepAtReplace =
      history_ && !history_->keeping() &&
      (onDisk || (previous && by == KeepBy::kLinkWhereReplaced && IsSoleOwnFile(hostPath)));
  if (history_ && previous && !history_->keeping() && !keepAtReplace) {
    history_->Keep(hostPath, *previous, gameName, by);
  }
  History::KnownFile known = keepAtReplace && onDisk ? *onDisk : History::KnownFile{};
  known.summary = std::string(summary);
  known.writtenHash = std::string(bytesHash);
  try {
    // The hashes for the record are taken beside the write, which waits on the disk.
    std::optional<Beside> hashing;
    if (history_) {
      hashing.emplace([&] {
        if (known.writtenHash.empty()) known.writtenHash = ContentHash(bytes);
        if (keepAtReplace && !known.size) {
          known.size = previous->size();
          known.hash = ContentHash(*previous);
        }
        if (known.size || previous) {
          history_->LetGoOfPruned(gameName, known.size ? *known.size : previous->size());
        }
      });
    }
    WriteFileAtomicInPieces(
        hostPath, [&](const std::function<void(std::string_view)>& write) { write(bytes); },
        [&] {
          if (!history_) return;
          hashing->Join();
          if (keepAtReplace) {
            history_->KeepFile(hostPath, gameName, by, known);
          } else {
            history_->DescribeWithHash(known.summary, known.writtenHash);
          }
        });
  } catch (...) {
    if (history_) history_->Discard();
    throw;
  }
  if (history_) history_->Finish();
}

void Session::PatchProfile(const players::ProfilePatch& patch,
                           const std::optional<std::string>& previous, std::string_view summary) {
  const std::string hostPath = ProfileHostPath();
  if (history_ && previous) {
    // The bytes the patch leaves are known before it runs, so the record is written once,
    // whole, before the slot is touched.
    std::string after = *previous;
    if (after.size() < patch.offset() + patch.size()) {
      after.resize(patch.offset() + patch.size(), '\0');
    }
    after.replace(patch.offset(), patch.size(),
                  patch.ApplyTo(after.substr(patch.offset(), patch.size())));
    history_->Keep(hostPath, *previous, kProfileName, KeepBy::kCopy, summary, ContentHash(after));
  }
  try {
    PatchFileSpan(hostPath, patch.offset(), patch.size(),
                  [&](std::string& span) { span = patch.ApplyTo(std::move(span)); });
  } catch (...) {
    if (history_) history_->Discard();
    throw;
  }
  if (history_) history_->Finish();
}

void Session::TakeConfig(std::string bytes) {
  servercfg::LoadServerSettingsFromRead(server_, std::move(bytes));
}

void Session::ForgetConfig() {
  server_.lastRead = {};
  server_.newPwGame.clear();
  server_.newPwSquad.clear();
  server_.config.text.clear();
  server_.config.onDisk = {};
  server_.config.onDiskPending = false;
  server_.config.modified = false;
  server_.config.loaded = false;
  server_.keyLines = {};
}

servercfg::ShownSettings Session::LoadServerSettings() {
  const std::string hostPath = ConfigHostPath();
  std::optional<std::string> bytes;
  try {
    bytes = ReadFileIfExists(hostPath);
    if (!bytes) {
      // As the key reader does: a missing file in an existing folder is made, holding its path.
      if (!IsDirectory(installation_->HostPath(gameFolder_))) {
        ReadWholeFile(hostPath);  // throws, naming the file and the reason
      }
      std::string created = "//" + server_.config.configPath + "\r\n";
      ReplaceWhole(hostPath, kConfigName, nullptr, created, "created");
      bytes = std::move(created);
    }
  } catch (...) {
    ForgetConfig();
    throw;
  }
  TakeConfig(std::move(*bytes));
  return Shown();
}

void Session::ReadServerSettings() {
  try {
    TakeConfig(ReadWholeFile(ConfigHostPath()));
    loneLineFeeds_ = servercfg::LoneLineFeedCount(server_.config.text);
  } catch (...) {
    ForgetConfig();
    throw;
  }
}

namespace {

std::vector<std::optional<std::string>> ReadKeysInPieces(const std::string& hostPath,
                                                         std::span<const std::string_view> keys,
                                                         std::size_t& loneLineFeeds) {
  servercfg::ConfigValuesReader reader(keys);
  servercfg::LoneLineFeedCounter lineFeeds(0);  // the count alone
  ReadFileChunks(hostPath, [&](std::string_view piece) {
    reader.Feed(piece);
    lineFeeds.Feed(piece);
  });
  loneLineFeeds = lineFeeds.count();
  return reader.Finish();
}

}  // namespace

void Session::ReadServerValues() {
  ForgetConfig();
  std::array<std::string_view, servercfg::kSettingCount> keys;
  for (std::size_t row = 0; row < servercfg::kSettingCount; ++row) {
    keys[row] = servercfg::ServerSettingTable[row].key;
  }
  std::vector<std::optional<std::string>> values =
      ReadKeysInPieces(ConfigHostPath(), keys, loneLineFeeds_);
  for (std::size_t row = 0; row < servercfg::kSettingCount; ++row) {
    if (values[row]) server_.lastRead[row] = std::move(*values[row]);
  }
}

std::optional<std::string> Session::ReadValue(std::string_view key) {
  if (key.empty()) throw std::invalid_argument("a key to read");
  const std::string_view keys[] = {key};
  return std::move(ReadKeysInPieces(ConfigHostPath(), keys, loneLineFeeds_)[0]);
}

servercfg::ShownSettings Session::Shown() const {
  return servercfg::ShownFromLastRead(server_);
}

bool Session::AskIfChanged(const OutsideChangeQuestion& ask, SaveStatus& status, OnDisk& disk) {
  if (!server_.config.loaded) return true;  // the write itself refuses an unread text
  const std::string hostPath = ConfigHostPath();
  if (!server_.config.modified) {
    // ConfigText is what was read: the file, compared with it piece by piece, tells whether it
    // still holds that, without a second copy of it in memory.
    // The pieces are hashed as they pass, for the history's record of the file.
    const std::string_view text = server_.config.text;
    std::size_t at = 0;
    bool same = true;
    ContentHasher hasher;
    disk.exists = ReadFileChunksIfExists(hostPath, [&](std::string_view chunk) {
      same = same && at + chunk.size() <= text.size() && text.compare(at, chunk.size(), chunk) == 0;
      at += chunk.size();
      if (same) hasher.Feed(chunk);
    });
    disk.asLoaded = disk.exists && same && at == text.size();
    if (disk.asLoaded) disk.hash = hasher.Finish();
  }
  if (!disk.asLoaded) {
    disk.bytes = ReadFileIfExists(hostPath);
    disk.exists = disk.bytes.has_value();
    disk.asLoaded = disk.exists && servercfg::FingerprintOf(*disk.bytes) == server_.config.onDisk;
  }
  if (disk.asLoaded) return true;
  return AnswerOutsideChange(ask, status);
}

bool Session::AnswerOutsideChange(const OutsideChangeQuestion& ask, SaveStatus& status) {
  const OutsideChange answer = ask ? ask(ConfigHostPath()) : OutsideChange::kCancel;
  if (answer == OutsideChange::kOverwrite) return true;
  if (answer == OutsideChange::kReload) {
    LoadServerSettings();
    status = SaveStatus::kReloaded;
  } else {
    status = SaveStatus::kCancelled;
  }
  return false;
}

void Session::KeepBeforeRewrite(OnDisk& disk) {
  // The earlier bytes are ConfigText itself until the rewrite replaces it: a copy of them is
  // kept now. A link keeps the file itself once the replacement is written; its record needs
  // only the size and the hash, taken now.
  if (!history_ || !disk.asLoaded || disk.bytes || server_.config.modified) return;
  const std::string hostPath = ConfigHostPath();
  if (IsSoleOwnFile(hostPath)) {
    History::KnownFile& kept = disk.kept.emplace();
    kept.size = server_.config.text.size();
    kept.hash = disk.hash.empty() ? ContentHash(server_.config.text) : disk.hash;
    return;
  }
  history_->Keep(hostPath, server_.config.text, kConfigName, KeepByFor(kConfigName));
}

void Session::RequireLoaded() const {
  if (!server_.config.loaded) {
    throw Refusal(ConfigHostPath() +
                  " was not written: it could not be read, so the editor does not know "
                  "what it holds.");
  }
}

SaveStatus Session::WriteConfigText(
    const OnDisk& disk, const std::array<std::string, servercfg::kSettingCount>& before) {
  RequireLoaded();
  servercfg::AddFinalLineEnd(server_.config);
  const std::string& bytes = server_.config.text;
  const bool same = disk.bytes ? *disk.bytes == bytes : disk.asLoaded && !server_.config.modified;
  // The values of the bytes to write, from the lines that start with a key (the rewrite keeps
  // where they are): the file is not walked again.
  auto after = servercfg::CurrentValues(server_);
  if (same) {
    // The file already holds these bytes: nothing is written, the values come from them.
    if (history_) history_->Discard();
    servercfg::AdoptWrittenText(server_, std::move(after));
    return SaveStatus::kUnchanged;
  }
  ReplaceWhole(ConfigHostPath(), kConfigName, disk.bytes ? &*disk.bytes : nullptr, bytes,
               ConfigSummary(before, after), {}, disk.kept ? &*disk.kept : nullptr);
  servercfg::AdoptWrittenText(server_, std::move(after));
  return SaveStatus::kSaved;
}

ServerSaveResult Session::SaveServerSettings(servercfg::ShownSettings shown,
                                             const OutsideChangeQuestion& ask) {
  RequireOpen();
  return SaveShown(shown, ask);
}

ServerSaveResult Session::SaveShown(servercfg::ShownSettings& shown,
                                    const OutsideChangeQuestion& ask) {
  servercfg::CheckShownSettings(server_, shown, *codec_);
  ServerSaveResult result;
  OnDisk disk;
  if (!AskIfChanged(ask, result.status, disk)) {
    result.shown = result.status == SaveStatus::kReloaded ? Shown() : shown;
    return result;
  }
  RequireLoaded();
  const auto before = server_.lastRead;
  KeepBeforeRewrite(disk);
  // The rewrites stay in ConfigText and the last-read values even when the write fails, so that
  // a retry writes them.
  const servercfg::SaveOutcome outcome = servercfg::RewriteForSave(server_, shown, *codec_);
  result.notFound = outcome.notFound;
  try {
    result.status = WriteConfigText(disk, before);
  } catch (...) {
    if (history_) history_->Discard();
    throw;
  }
  result.shown = Shown();
  return result;
}

namespace {

// A value in the file's terms as the control that shows it would hold it. Refusal for a value
// the game cannot use, naming it.
void PutShown(servercfg::Setting setting, const std::string& value, const Codec& codec,
              servercfg::ShownValue& target) {
  const servercfg::ServerSetting& row = servercfg::TableRow(setting);
  servercfg::CheckSettingValue(setting, value, codec, servercfg::CheckMode::kStrict);
  if (servercfg::IsSwitch(row.kind)) {
    const bool checked = (value == "1") == (row.kind == servercfg::SettingKind::kSwitch);
    target.state = checked ? servercfg::SwitchState::kChecked : servercfg::SwitchState::kUnchecked;
    return;
  }
  target.text = row.kind == servercfg::SettingKind::kPositionList
                    ? std::string(row.entries[*servercfg::ListPosition(row, value)])
                    : value;
  target.edited = true;  // written even where the stored value reads like it
}

// All or nothing: every setting asked for must have its line. The missing ones, each once, go
// into `result` (status kNotFound); true when there is none.
bool AllAskedFound(const SettingValues& values, const std::vector<std::size_t>& notFound,
                   ServerEditResult& result) {
  for (const auto& [setting, value] : values) {
    const bool missing =
        std::find(notFound.begin(), notFound.end(), servercfg::Index(setting)) != notFound.end();
    if (missing && std::find(result.notFound.begin(), result.notFound.end(), setting) ==
                       result.notFound.end()) {
      result.notFound.push_back(setting);
    }
  }
  if (!result.notFound.empty()) result.status = SaveStatus::kNotFound;
  return result.notFound.empty();
}

}  // namespace

servercfg::ShownSettings Session::ShownWith(const SettingValues& values) const {
  servercfg::ShownSettings shown = Shown();
  for (const auto& [setting, value] : values) PutShown(setting, value, *codec_, shown[setting]);
  servercfg::CheckShownSettings(server_, shown, *codec_);
  return shown;
}

void Session::CheckServerValues(const SettingValues& values) const {
  servercfg::ShownSettings check;
  for (const auto& [setting, value] : values) PutShown(setting, value, *codec_, check[setting]);
}

namespace {

std::vector<ValueChange> Changes(const std::array<std::string, servercfg::kSettingCount>& before,
                                 const std::array<std::string, servercfg::kSettingCount>& after) {
  std::vector<ValueChange> changes;
  for (std::size_t row = 0; row < servercfg::kSettingCount; ++row) {
    if (before[row] != after[row]) {
      changes.push_back({static_cast<servercfg::Setting>(row), before[row], after[row]});
    }
  }
  return changes;
}

}  // namespace

std::optional<ServerEditResult> Session::SetOnHeldFile(const SettingValues& values,
                                                       const EditOptions& options) {
  const std::string hostPath = ConfigHostPath();
  std::unique_ptr<HeldFile> held = HoldFileForReading(hostPath);
  if (!held) return std::nullopt;
  const std::string_view text = held->bytes();
  ForgetConfig();
  // The lone LFs are counted beside the values' reading and the plan.
  std::size_t loneLineFeeds = 0;
  Beside counting([&] { loneLineFeeds = servercfg::LoneLineFeedCount(text); });
  servercfg::TakeValuesOfText(server_, text);
  servercfg::ShownSettings shown = ShownWith(values);
  const auto before = server_.lastRead;
  const std::optional<servercfg::SavePlan> plan =
      servercfg::PlanSaveOver(server_, text, shown, *codec_);
  counting.Join();
  loneLineFeeds_ = loneLineFeeds;
  if (!plan) {
    ForgetConfig();  // the text is read whole and saved the usual way
    return std::nullopt;
  }
  ServerEditResult result;
  const auto restorePasswords = [&] {
    server_.newPwGame = server_.lastReadOf(servercfg::Setting::kLoginPassword);
    server_.newPwSquad = server_.lastReadOf(servercfg::Setting::kSquadPassword);
  };
  if (!AllAskedFound(values, plan->notFound, result)) {
    restorePasswords();
    return result;
  }
  // Held since it was read, the file has not been opened for writing: only a rename can have
  // put another in its place.
  if (!held->StillAt(hostPath) && !AnswerOutsideChange(options.ask, result.status)) {
    if (result.status == SaveStatus::kCancelled) restorePasswords();
    return result;
  }
  if (!plan->changed) {
    restorePasswords();
    result.status = SaveStatus::kUnchanged;
    return result;
  }
  // The written text in pieces of the held one and the new lines. Its values, its hash and the
  // earlier bytes' hash are taken beside the write; the earlier file is kept (by a link where it
  // can be) once the replacement is written.
  const std::vector<std::string_view> pieces = plan->Pieces(text);
  std::array<std::string, servercfg::kSettingCount> after;
  History::KnownFile known;
  try {
    Beside scanning([&] {
      after = servercfg::ReadSettingValuesOfPieces(pieces);
      if (!history_) return;
      ContentHasher written;
      for (const std::string_view piece : pieces) written.Feed(piece);
      known.writtenHash = written.Finish();
      known.size = text.size();
      known.hash = ContentHash(text);
      history_->LetGoOfPruned(kConfigName, text.size());
    });
    WriteFileAtomicInPieces(
        hostPath,
        [&](const std::function<void(std::string_view)>& write) {
          for (const std::string_view piece : pieces) write(piece);
        },
        [&] {
          scanning.Join();
          // Another program asked to write the file meanwhile: it waits for the hold to end
          // (or went ahead after the system's lease-break time), so what was written from the
          // view may not be the file's. The replacement is dropped and the file read whole.
          if (!held->StillHeld()) throw HoldLost{};
          if (!history_) return;
          known.summary = ConfigSummary(before, after);
          history_->KeepFile(hostPath, kConfigName, KeepByFor(kConfigName), known);
        });
  } catch (const HoldLost&) {
    if (history_) history_->Discard();
    ForgetConfig();
    return std::nullopt;
  } catch (...) {
    if (history_) history_->Discard();
    ForgetConfig();
    throw;
  }
  held.reset();
  if (history_) history_->Finish();
  // The session holds the values written, not the text.
  server_.lastRead = after;
  restorePasswords();
  result.status = SaveStatus::kSaved;
  result.changes = Changes(before, after);
  return result;
}

ServerEditResult Session::SetServerValues(const SettingValues& values, const EditOptions& options) {
  RequireOpen();
  CheckServerValues(values);  // before any file is touched
  if (!options.dryRun) {
    // Read in place where the file can be held against other writers: no copy of it is made.
    if (std::optional<ServerEditResult> result = SetOnHeldFile(values, options)) return *result;
  }

  // A missing vosk.cfg is reported, not made: it would hold no line to change.
  ReadServerSettings();
  servercfg::ShownSettings shown = ShownWith(values);

  ServerEditResult result;
  const auto allFound = [&](const std::vector<std::size_t>& notFound) {
    return AllAskedFound(values, notFound, result);
  };
  const auto before = server_.lastRead;
  if (options.dryRun) {
    // The text as read and the text a save would write, side by side.
    servercfg::ServerState rewritten = server_;
    rewritten.config.onDiskPending = false;  // never written: no hash of it is needed
    const servercfg::SaveOutcome outcome = servercfg::RewriteForSave(rewritten, shown, *codec_);
    if (!allFound(outcome.notFound)) return result;
    result.changes = Changes(before, servercfg::CurrentValues(rewritten));
    result.oldText = server_.config.text;
    result.newText = std::move(rewritten.config.text);
    result.status = SaveStatus::kPreviewed;
    return result;
  }
  // The rewrite is made in ConfigText itself, once the lines asked for are found and the file
  // is known to hold what was read; the values written are taken from the lines it touched.
  const std::string newPwGame = server_.newPwGame;
  const std::string newPwSquad = server_.newPwSquad;
  OnDisk disk;
  try {
    const servercfg::SaveOutcome outcome = servercfg::RewriteForSave(
        server_, shown, *codec_, [&](const servercfg::SaveOutcome& planned) {
          if (!allFound(planned.notFound)) return false;
          if (!AskIfChanged(options.ask, result.status, disk)) return false;
          KeepBeforeRewrite(disk);
          // The text is written next or forgotten: no hash of the bytes read is needed.
          server_.config.onDiskPending = false;
          return true;
        });
    if (!outcome.applied) {
      if (result.status == SaveStatus::kNotFound) {
        server_.newPwGame = newPwGame;  // the session's text and values stay as read
        server_.newPwSquad = newPwSquad;
      }
      return result;
    }
    result.status = WriteConfigText(disk, before);
  } catch (...) {
    // The file is as it was; the session's text is not kept (a command reads it again).
    if (history_) history_->Discard();
    ForgetConfig();
    throw;
  }
  result.changes = Changes(before, server_.lastRead);
  return result;
}

Session::ServerPreview Session::PreviewServerSaveOutcome(servercfg::ShownSettings shown) const {
  servercfg::CheckShownSettings(server_, shown, *codec_);
  servercfg::ServerState copy = server_;
  ServerPreview preview;
  preview.notFound = servercfg::RewriteForSave(copy, shown, *codec_).notFound;
  preview.text = std::move(copy.config.text);
  return preview;
}

bool Session::ChangePassword(PasswordShortcut which, const std::string& entered) {
  const servercfg::Setting setting = PasswordSetting(which);
  servercfg::CheckSettingValue(setting, entered, *codec_);
  return servercfg::ApplyPasswordShortcut(server_, setting, entered, *codec_);
}

SaveStatus Session::SaveConfigText(const OutsideChangeQuestion& ask) {
  RequireOpen();
  SaveStatus status = SaveStatus::kSaved;
  OnDisk disk;
  if (!AskIfChanged(ask, status, disk)) return status;
  if (!disk.bytes && disk.exists) disk.bytes = ReadFileIfExists(ConfigHostPath());
  return WriteConfigText(disk, servercfg::ReadAllSettingValues(disk.bytes.value_or("")));
}

namespace {

players::ProfileHead ReadProfileHead(const std::string& hostPath) {
  players::ProfileHead head;
  if (std::optional<FileSpan> span = ReadFileSpanIfExists(hostPath, 0, players::kProfileSize)) {
    head.bytes = std::move(span->bytes);
    head.fileSize = span->fileSize;
  }
  return head;
}

}  // namespace

const players::SlotTexts& Session::LoadSlot(int slot) {
  RequireOpen();
  players::RequireSlot(slot);
  slot_ = players::ReadSlotTexts(ReadProfileHead(ProfileHostPath()), slot);
  return slot_;
}

void Session::InFolder(const std::string& folder, const std::function<void()>& work) {
  if (folder == gameFolder_) {
    work();
    return;
  }
  std::unique_ptr<History> history;
  if (history_) history = std::make_unique<History>(stateFolder_, installation_->HostPath(folder));
  std::string saved = folder;
  std::swap(gameFolder_, saved);
  std::swap(history_, history);
  struct Back {
    Session& session;
    std::string& folder;
    std::unique_ptr<History>& history;
    ~Back() {
      std::swap(session.gameFolder_, folder);
      std::swap(session.history_, history);
    }
  } back{*this, saved, history};
  work();
}

SaveStatus Session::WriteProfile(const std::string& folder, const players::ProfilePatch& patch,
                                 std::string_view summary) {
  SaveStatus status = SaveStatus::kUnchanged;
  InFolder(folder, [&] {
    const std::string hostPath = ProfileHostPath();
    // One read: what the patch is checked against and what history keeps.
    const std::optional<std::string> previous = ReadFileIfExists(hostPath);
    players::ProfileHead head;
    if (previous) {
      head.bytes = previous->substr(0, players::kProfileSize);
      head.fileSize = previous->size();
    }
    // A patch that changes no byte writes nothing and keeps nothing.
    if (patch.ChangesNothing(head)) return;
    PatchProfile(patch, previous, summary);
    status = SaveStatus::kSaved;
  });
  return status;
}

SaveStatus Session::SavePlayerSlot(int slot, const players::SlotTexts& texts) {
  RequireOpen();
  const players::ProfilePatch patch = players::SlotPatch(slot, texts);
  const players::SlotTexts before =
      players::ReadSlotTexts(ReadProfileHead(ProfileHostPath()), slot);
  return WriteProfile(gameFolder_, patch, SlotSummary(slot, before, texts));
}

SaveStatus Session::SaveIndividualSettings(int slot, const players::SlotTexts& texts,
                                           const OutsideChangeQuestion& ask) {
  RequireOpen();
  players::CheckSlotTexts(texts);
  SaveStatus status = SaveStatus::kSaved;
  OnDisk disk;
  // Asked before anything is written: a cancel leaves the profile as it was too.
  if (!AskIfChanged(ask, status, disk)) return status;
  RequireLoaded();
  const SaveStatus profile = SavePlayerSlot(slot, texts);
  if (!disk.bytes && disk.exists) disk.bytes = ReadFileIfExists(ConfigHostPath());
  const auto before = servercfg::ReadAllSettingValues(disk.bytes.value_or(""));
  servercfg::RewritePasswordLines(server_, *codec_);
  const SaveStatus config = WriteConfigText(disk, before);
  return profile == SaveStatus::kSaved || config == SaveStatus::kSaved ? SaveStatus::kSaved
                                                                       : SaveStatus::kUnchanged;
}

SaveStatus Session::TransferSettings(int source, int target) {
  RequireOpen();
  players::RequireSlot(source);
  players::RequireSlot(target);
  // The game as the registry names it now; the write and its history are of that folder.
  const std::string folder = RequireGameFolder(*installation_);
  const players::ProfilePatch patch = players::SettingsTransferPatch(
      ReadProfileHead(installation_->HostPath(players::ProfilePath(folder))), source, target);
  return WriteProfile(
      folder, patch,
      "player " + std::to_string(target) + ": settings of player " + std::to_string(source));
}

Session::DirectIpOutcome Session::DirectIp(std::string_view address) {
  const std::string page = directip::DirectIpPage(directip::CheckAddress(address));
  const std::string folder = RequireGameFolder(*installation_);
  const std::vector<std::string> listing = ListFolder(installation_->HostPath(folder));
  const std::string pageHost =
      HostFile(folder, directip::NameToWrite(listing, directip::kStartPage));
  // Nothing is made for a page that cannot be replaced.
  RequireReplaceable(pageHost);
  // The shipped page is saved before it is first replaced; the flag waits for the page.
  const FirstStart backup =
      RunFirstStartBackup(folder, listing, false, [&] { WriteFileAtomic(pageHost, page); });
  return {backup.backupWarnings, backup.flagWarning, pageHost};
}

std::vector<std::string> Session::RestoreDefault() {
  const std::string folder = RequireGameFolder(*installation_);
  const std::vector<std::string> listing = ListFolder(installation_->HostPath(folder));

  struct Restore {
    std::string backup;  // host paths
    std::string page;
    std::optional<std::string> previous;  // nullopt: the page does not exist
  };
  std::vector<Restore> restores;
  for (const directip::RestoreStep& step : directip::PlanRestore(listing)) {
    Restore restore{HostFile(folder, step.backup), HostFile(folder, step.page), std::nullopt};
    if (PathKindOf(restore.backup) != PathKind::kFile) continue;  // no backup, only its name
    restores.push_back(std::move(restore));
  }
  // Every page is checked and read (for putting it back) before any is written.
  for (Restore& restore : restores) {
    RequireReplaceable(restore.page);
    restore.previous = ReadFileIfExists(restore.page);
  }

  std::vector<std::string> written;
  for (std::size_t i = 0; i < restores.size(); ++i) {
    try {
      CopyFileAtomic(restores[i].backup, restores[i].page);
    } catch (const FileError&) {
      // Put back the pages already restored, so a failed restore leaves both as they were.
      for (std::size_t done = 0; done < i; ++done) {
        try {
          if (restores[done].previous) {
            WriteFileAtomic(restores[done].page, *restores[done].previous);
          } else {
            RemoveFile(restores[done].page);
          }
        } catch (const FileError&) {
          // The first failure is the one to report.
        }
      }
      throw;
    }
    written.push_back(restores[i].page);
  }
  return written;
}

bool Session::ChangedSinceLastWrite(const HistoryEntry& newest) const {
  const std::string hostPath = newest.file == kConfigName ? ConfigHostPath() : ProfileHostPath();
  if (!newest.checked) {
    const std::optional<std::string> now = ReadFileIfExists(hostPath);
    return !HoldsWhatWasWritten(newest, now.value_or(""));
  }
  // Hashed in pieces: the file is never held whole for this.
  ContentHasher hasher;
  ReadFileChunksIfExists(hostPath, [&](std::string_view piece) { hasher.Feed(piece); });
  return newest.writtenHash.empty() || hasher.Finish() != newest.writtenHash;
}

void Session::PutBack(const HistoryEntry& entry, bool acceptUnchecked) {
  RequireOpen();
  if (!entry.checked && !acceptUnchecked) {
    throw Refusal("The history entry " + entry.path +
                  " was kept by an earlier version of the editor, which kept no check of it; it "
                  "is put back only when that is confirmed.");
  }
  const bool config = entry.file == kConfigName;
  const std::string hostPath = config ? ConfigHostPath() : ProfileHostPath();
  const char* gameName = config ? kConfigName : kProfileName;
  // The file now is kept as it is on disk, once the replacement is written: by a link where it
  // can be, hashed in pieces for its record beside the write (one read of the entry, in pieces,
  // straight into the replacement, checked against its record before it takes the file's
  // place), with the record written once.
  const History reader({}, {});
  const History& store = history_ ? *history_ : reader;
  const KeepBy by = KeepByFor(gameName);
  History::KnownFile now;
  now.summary = "undo: put back the version of " + entry.time;
  if (entry.checked) now.writtenHash = entry.keptHash;  // a checked entry's hash is the bytes'
  try {
    std::optional<Beside> hashing;
    if (history_ && by == KeepBy::kLinkWhereReplaced && IsSoleOwnFile(hostPath)) {
      hashing.emplace([&] {
        ContentHasher hasher;
        if (ReadFileChunksIfExists(hostPath, [&](std::string_view piece) { hasher.Feed(piece); })) {
          now.size = hasher.size();
          now.hash = hasher.Finish();
          history_->LetGoOfPruned(gameName, *now.size);
        }
      });
    }
    WriteFileAtomicInPieces(
        hostPath,
        [&](const std::function<void(std::string_view)>& write) {
          store.ReadInPieces(entry, write);
        },
        [&] {
          if (!history_) return;
          if (hashing) hashing->Join();
          history_->KeepFile(hostPath, gameName, by, now);
        });
  } catch (...) {
    if (history_) history_->Discard();
    throw;
  }
  if (history_) history_->Finish();
  // What the session read of vosk.cfg is no longer what it holds: read again when next needed.
  if (config) ForgetConfig();
}

}  // namespace vosk::session
