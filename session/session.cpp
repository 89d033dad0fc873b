#include "session/session.h"

#include <filesystem>
#include <stdexcept>

#include "directip/start_pages.h"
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

Session::Session(std::unique_ptr<Installation> installation)
    : installation_(std::move(installation)) {
  if (!installation_) throw std::invalid_argument("a session needs an installation");
}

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
                           const std::optional<std::string>& previous, const std::string& bytes,
                           std::string summary) {
  if (history_) {
    history_->SetSummary(std::move(summary));
    history_->BeforeWrite(hostPath, previous, gameName);
  }
  try {
    WriteFileAtomic(hostPath, bytes);
  } catch (...) {
    if (history_) history_->WriteFailed(hostPath);
    throw;
  }
  if (history_) history_->AfterWrite(hostPath, bytes);
}

void Session::PatchProfile(const std::function<void()>& patch, std::string summary) {
  const std::string hostPath = ProfileHostPath();
  if (history_) {
    history_->SetSummary(std::move(summary));
    history_->BeforeWrite(hostPath, ReadFileIfExists(hostPath), kProfileName);
  }
  try {
    patch();
  } catch (...) {
    if (history_) history_->WriteFailed(hostPath);
    throw;
  }
  if (history_) history_->AfterWrite(hostPath, ReadFileIfExists(hostPath).value_or(""));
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
      std::error_code ec;
      const auto folder = std::filesystem::path(hostPath).parent_path();
      if (!std::filesystem::is_directory(folder.empty() ? "." : folder, ec)) {
        ReadWholeFile(hostPath);  // throws, naming the file and the reason
      }
      std::string created = "//" + server_.config.configPath + "\r\n";
      ReplaceWhole(hostPath, kConfigName, std::nullopt, created, "created");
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

std::optional<std::string> Session::ReadValue(std::string_view key) {
  return servercfg::FindConfigValue(ReadWholeFile(ConfigHostPath()), key);
}

servercfg::ShownSettings Session::Shown() const {
  return servercfg::ShownFromLastRead(server_);
}

bool Session::AskIfChanged(const OutsideChangeQuestion& ask, SaveStatus& status,
                           std::optional<std::string>& current) {
  if (!server_.config.loaded) return true;  // the write itself refuses an unread text
  current = ReadFileIfExists(ConfigHostPath());
  if (current && servercfg::FingerprintOf(*current) == server_.config.onDisk) return true;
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

void Session::RequireLoaded() const {
  if (!server_.config.loaded) {
    throw Refusal(ConfigHostPath() +
                  " was not written: it could not be read, so the editor does not know "
                  "what it holds.");
  }
}

SaveStatus Session::WriteConfigText(
    const std::optional<std::string>& current,
    const std::array<std::string, servercfg::kSettingCount>& before) {
  RequireLoaded();
  servercfg::AddFinalLineEnd(server_.config);
  const std::string& bytes = server_.config.text;
  if (current && *current == bytes) {
    // The file already holds these bytes: nothing is written, the values come from them.
    servercfg::AdoptWrittenText(server_);
    return SaveStatus::kUnchanged;
  }
  const auto after = servercfg::ReadAllSettingValues(bytes);
  ReplaceWhole(ConfigHostPath(), kConfigName, current, bytes, ConfigSummary(before, after));
  servercfg::AdoptWrittenText(server_);
  return SaveStatus::kSaved;
}

ServerSaveResult Session::SaveServerSettings(
    servercfg::ShownSettings shown, const OutsideChangeQuestion& ask,
    const std::function<bool(const ServerSaveResult&)>& proceed) {
  RequireOpen();
  servercfg::CheckShownSettings(server_, shown);
  ServerSaveResult result;
  std::optional<std::string> current;
  if (!AskIfChanged(ask, result.status, current)) {
    result.shown = result.status == SaveStatus::kReloaded ? Shown() : shown;
    return result;
  }
  RequireLoaded();
  const auto before = server_.lastRead;
  // The rewrites stay in ConfigText and the last-read values even when the write fails, so that
  // a retry writes them; the shown values keep the defaults filled in.
  const servercfg::SaveOutcome outcome = servercfg::RewriteForSave(server_, shown);
  result.notFound = outcome.notFound;
  if (proceed && !proceed(result)) {
    result.status = SaveStatus::kCancelled;
    result.shown = shown;
    return result;
  }
  result.status = WriteConfigText(current, before);
  result.shown = Shown();
  return result;
}

Session::ServerPreview Session::PreviewServerSaveOutcome(servercfg::ShownSettings shown) const {
  servercfg::CheckShownSettings(server_, shown);
  servercfg::ServerState copy = server_;
  ServerPreview preview;
  preview.notFound = servercfg::RewriteForSave(copy, shown).notFound;
  preview.text = std::move(copy.config.text);
  return preview;
}

bool Session::ChangePassword(PasswordShortcut which, const std::string& entered) {
  const servercfg::Setting setting = PasswordSetting(which);
  servercfg::CheckSettingValue(setting, entered);
  return servercfg::ApplyPasswordShortcut(server_, setting, entered);
}

SaveStatus Session::SaveConfigText(const OutsideChangeQuestion& ask) {
  RequireOpen();
  SaveStatus status = SaveStatus::kSaved;
  std::optional<std::string> current;
  if (!AskIfChanged(ask, status, current)) return status;
  return WriteConfigText(current, servercfg::ReadAllSettingValues(current.value_or("")));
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
  std::optional<std::string> current;
  // Asked before anything is written: a cancel leaves the profile as it was too.
  if (!AskIfChanged(ask, status, current)) return status;
  RequireLoaded();
  SavePlayerSlot(slot, texts);
  const auto before = servercfg::ReadAllSettingValues(current.value_or(""));
  servercfg::RewritePasswordLines(server_);
  WriteConfigText(current, before);
  return SaveStatus::kSaved;
}

void Session::TransferSettings(int source, int target) {
  RequireOpen();
  PatchProfile(
      [&] { players::CopySettingsBlock(*installation_, source, target); },
      "player " + std::to_string(target) + ": settings of player " + std::to_string(source));
}

std::vector<std::string> Session::DirectIp(std::string_view address) {
  const std::string checked = directip::CheckAddress(address);
  const std::string folder = RequireGameFolder(*installation_);
  directip::FirstStartBackup(*installation_, folder);
  directip::WriteDirectIpPage(*installation_, checked);
  return {};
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
  ReplaceWhole(hostPath, config ? kConfigName : kProfileName, ReadFileIfExists(hostPath), bytes,
               "undo: put back the version of " + entry.time);
  if (config) TakeConfig(bytes);
}

servercfg::ShownSettings ShownAsSaved(const Session& session, servercfg::ShownSettings shown) {
  servercfg::ServerState copy = session.serverState();
  servercfg::RewriteForSave(copy, shown);
  return shown;
}

}  // namespace vosk::session
