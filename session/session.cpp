#include "session/session.h"

#include <algorithm>
#include <stdexcept>

#include "directip/start_pages.h"
#include "gamefolder/codepage.h"
#include "gamefolder/file_error.h"
#include "gamefolder/files.h"
#include "players/player_slots.h"
#include "servercfg/config_file.h"
#include "servercfg/setting_check.h"

namespace vosk::session {
namespace {

constexpr const char* kConfigName = "vosk.cfg";
constexpr const char* kProfileName = "voskplyr.sav";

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
  if (!history_)
    history_ = std::make_unique<History>(stateFolder, installation_->HostPath(gameFolder_));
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
  return players::ProfileHostPath(*installation_, gameFolder_);
}

bool Session::FirstStartBackup() {
  RequireOpen();
  return directip::FirstStartBackup(*installation_, gameFolder_);
}

void Session::ReplaceWhole(const std::string& hostPath, const char* gameName,
                           const std::string* previous, const std::string& bytes,
                           std::string_view summary) {
  if (history_ && previous && !history_->keeping()) history_->Keep(hostPath, *previous, gameName);
  try {
    if (history_) history_->Describe(summary, bytes);
    WriteFileAtomic(hostPath, bytes);
  } catch (...) {
    if (history_) history_->Discard();
    throw;
  }
  if (history_) history_->Finish();
}

void Session::PatchProfile(const std::function<void()>& patch, std::string_view summary) {
  const std::string hostPath = ProfileHostPath();
  if (history_) {
    if (const auto previous = ReadFileIfExists(hostPath)) {
      history_->Keep(hostPath, *previous, kProfileName);
    }
  }
  try {
    patch();
    if (history_) history_->Describe(summary, ReadFileIfExists(hostPath).value_or(""));
  } catch (...) {
    if (history_) history_->Discard();
    throw;
  }
  if (history_) history_->Finish();
}

void Session::TakeConfig(std::string bytes) {
  servercfg::LoadServerSettingsFromText(server_, std::move(bytes));
  server_.config.loaded = true;
}

void Session::ForgetConfig() {
  server_.lastRead = {};
  server_.newPwGame.clear();
  server_.newPwSquad.clear();
  server_.config.text.clear();
  server_.config.onDisk = {};
  server_.config.modified = false;
  server_.config.loaded = false;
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
  } catch (...) {
    ForgetConfig();
    throw;
  }
}

namespace {

std::vector<std::optional<std::string>> ReadKeysInPieces(const std::string& hostPath,
                                                         std::span<const std::string_view> keys) {
  servercfg::ConfigValuesReader reader(keys);
  ReadFileChunks(hostPath, [&](std::string_view piece) { reader.Feed(piece); });
  return reader.Finish();
}

}  // namespace

void Session::ReadServerValues() {
  ForgetConfig();
  std::array<std::string_view, servercfg::kSettingCount> keys;
  for (std::size_t row = 0; row < servercfg::kSettingCount; ++row) {
    keys[row] = servercfg::ServerSettingTable[row].key;
  }
  std::vector<std::optional<std::string>> values = ReadKeysInPieces(ConfigHostPath(), keys);
  for (std::size_t row = 0; row < servercfg::kSettingCount; ++row) {
    if (values[row]) server_.lastRead[row] = std::move(*values[row]);
  }
}

std::optional<std::string> Session::ReadValue(std::string_view key) {
  if (key.empty()) throw std::invalid_argument("a key to read");
  const std::string_view keys[] = {key};
  return std::move(ReadKeysInPieces(ConfigHostPath(), keys)[0]);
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
    const std::string_view text = server_.config.text;
    std::size_t at = 0;
    bool same = true;
    disk.exists = ReadFileChunksIfExists(hostPath, [&](std::string_view chunk) {
      same = same && at + chunk.size() <= text.size() && text.compare(at, chunk.size(), chunk) == 0;
      at += chunk.size();
    });
    disk.asLoaded = disk.exists && same && at == text.size();
  }
  if (!disk.asLoaded) {
    disk.bytes = ReadFileIfExists(hostPath);
    disk.exists = disk.bytes.has_value();
    disk.asLoaded = disk.exists && servercfg::FingerprintOf(*disk.bytes) == server_.config.onDisk;
  }
  if (disk.asLoaded) return true;
  const OutsideChange answer = ask ? ask(hostPath) : OutsideChange::kCancel;
  if (answer == OutsideChange::kOverwrite) return true;
  if (answer == OutsideChange::kReload) {
    LoadServerSettings();
    status = SaveStatus::kReloaded;
  } else {
    status = SaveStatus::kCancelled;
  }
  return false;
}

void Session::KeepBeforeRewrite(const OnDisk& disk) {
  // The earlier bytes are ConfigText itself until the rewrite replaces it: keep them now.
  if (history_ && disk.asLoaded && !disk.bytes && !server_.config.modified) {
    history_->Keep(ConfigHostPath(), server_.config.text, kConfigName);
  }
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
  if (same) {
    // The file already holds these bytes: nothing is written, the values come from them.
    if (history_) history_->Discard();
    servercfg::AdoptWrittenText(server_);
    return SaveStatus::kUnchanged;
  }
  const auto after = servercfg::ReadAllSettingValues(bytes);
  ReplaceWhole(ConfigHostPath(), kConfigName, disk.bytes ? &*disk.bytes : nullptr, bytes,
               ConfigSummary(before, after));
  servercfg::AdoptWrittenText(server_);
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

}  // namespace

void Session::CheckServerValues(const SettingValues& values) const {
  servercfg::ShownSettings check;
  for (const auto& [setting, value] : values) PutShown(setting, value, *codec_, check[setting]);
}

ServerEditResult Session::SetServerValues(const SettingValues& values, const EditOptions& options) {
  RequireOpen();
  CheckServerValues(values);  // before any file is touched

  // A missing vosk.cfg is reported, not made: it would hold no line to change.
  ReadServerSettings();
  servercfg::ShownSettings shown = Shown();
  for (const auto& [setting, value] : values) PutShown(setting, value, *codec_, shown[setting]);
  servercfg::CheckShownSettings(server_, shown, *codec_);

  ServerEditResult result;
  // The rewrite is tried on a copy: ConfigText stays as read until every line asked for is
  // found, and a dry run leaves it as it is.
  servercfg::ServerState rewritten = server_;
  const servercfg::SaveOutcome outcome = servercfg::RewriteForSave(rewritten, shown, *codec_);
  for (const auto& [setting, value] : values) {
    const bool missing = std::find(outcome.notFound.begin(), outcome.notFound.end(),
                                   servercfg::Index(setting)) != outcome.notFound.end();
    if (missing && std::find(result.notFound.begin(), result.notFound.end(), setting) ==
                       result.notFound.end()) {
      result.notFound.push_back(setting);
    }
  }
  if (!result.notFound.empty()) {
    result.status = SaveStatus::kNotFound;
    return result;
  }
  const auto after = servercfg::ReadAllSettingValues(rewritten.config.text);
  for (std::size_t row = 0; row < servercfg::kSettingCount; ++row) {
    if (server_.lastRead[row] == after[row]) continue;
    result.changes.push_back(
        {static_cast<servercfg::Setting>(row), server_.lastRead[row], after[row]});
  }
  if (options.dryRun) {
    result.oldText = server_.config.text;
    result.newText = std::move(rewritten.config.text);
    result.status = SaveStatus::kPreviewed;
    return result;
  }
  rewritten = {};
  result.status = SaveShown(shown, options.ask).status;
  if (result.status != SaveStatus::kSaved && result.status != SaveStatus::kUnchanged) {
    result.changes.clear();
  }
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

const players::SlotTexts& Session::LoadSlot(int slot) {
  RequireOpen();
  slot_ = players::LoadPlayerSlot(*installation_, gameFolder_, slot);
  return slot_;
}

void Session::SavePlayerSlot(int slot, const players::SlotTexts& texts) {
  RequireOpen();
  players::CheckSlotTexts(texts);
  const players::SlotTexts before = players::LoadPlayerSlot(*installation_, gameFolder_, slot);
  PatchProfile([&] { players::SavePlayerSlot(*installation_, gameFolder_, slot, texts); },
               SlotSummary(slot, before, texts));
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
  SavePlayerSlot(slot, texts);
  if (!disk.bytes && disk.exists) disk.bytes = ReadFileIfExists(ConfigHostPath());
  const auto before = servercfg::ReadAllSettingValues(disk.bytes.value_or(""));
  servercfg::RewritePasswordLines(server_, *codec_);
  WriteConfigText(disk, before);
  return SaveStatus::kSaved;
}

void Session::TransferSettings(int source, int target) {
  RequireOpen();
  PatchProfile(
      [&] { players::CopySettingsBlock(*installation_, source, target); },
      "player " + std::to_string(target) + ": settings of player " + std::to_string(source));
}

std::vector<std::string> Session::DirectIp(std::string_view address) {
  std::vector<std::string> warnings;
  for (const directip::BackupWarning& warning : directip::DirectIp(*installation_, address)) {
    warnings.push_back(warning.Message());
  }
  return warnings;
}

void Session::RestoreDefault() {
  directip::RestoreStartPages(*installation_);
}

bool Session::ChangedSinceLastWrite(const HistoryEntry& newest) const {
  const std::string hostPath = newest.file == kConfigName ? ConfigHostPath() : ProfileHostPath();
  const std::optional<std::string> now = ReadFileIfExists(hostPath);
  return newest.writtenHash.empty() || ContentHash(now.value_or("")) != newest.writtenHash;
}

void Session::PutBack(const HistoryEntry& entry) {
  RequireOpen();
  const bool config = entry.file == kConfigName;
  const std::string hostPath = config ? ConfigHostPath() : ProfileHostPath();
  const std::string bytes = history_ ? history_->Read(entry) : ReadWholeFile(entry.path);
  const std::optional<std::string> current = ReadFileIfExists(hostPath);
  ReplaceWhole(hostPath, config ? kConfigName : kProfileName, current ? &*current : nullptr, bytes,
               "undo: put back the version of " + entry.time);
  if (config) TakeConfig(bytes);
}

}  // namespace vosk::session
