#include "session/session.h"

#include <stdexcept>

#include "directip/start_pages.h"
#include "gamefolder/file_error.h"
#include "gamefolder/files.h"
#include "players/player_slots.h"
#include "servercfg/config_file.h"

namespace vosk::session {
namespace {

std::size_t PasswordRow(PasswordShortcut which) {
  return servercfg::SettingRow(which == PasswordShortcut::kGame ? "login_password"
                                                                : "squad_password");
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

servercfg::ShownSettings Session::LoadServerSettings() {
  RequireOpen();
  servercfg::ShownSettings shown = servercfg::LoadServerSettings(*installation_, server_);
  servercfg::LoadConfigText(*installation_, server_.config);
  return shown;
}

void Session::ReadServerSettings() {
  RequireOpen();
  servercfg::LoadConfigText(*installation_, server_.config);
  servercfg::LoadServerSettings(*installation_, server_);
}

std::optional<std::string> Session::ReadValue(std::string_view key) {
  RequireOpen();
  return servercfg::ReadConfigValue(*installation_, server_.config.configPath, std::string(key));
}

servercfg::ShownSettings Session::Shown() const {
  return servercfg::ShownFromLastRead(server_);
}

bool Session::AskIfChanged(const OutsideChangeQuestion& ask, SaveStatus& status) {
  if (!server_.config.loaded || !servercfg::ConfigChangedOnDisk(*installation_, server_.config)) {
    return true;
  }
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

ServerSaveResult Session::SaveServerSettings(servercfg::ShownSettings shown,
                                             const OutsideChangeQuestion& ask) {
  RequireOpen();
  ServerSaveResult result;
  if (!AskIfChanged(ask, result.status)) {
    result.shown = result.status == SaveStatus::kReloaded ? Shown() : shown;
    return result;
  }
  try {
    const servercfg::SaveOutcome outcome =
        servercfg::SaveServerSettings(*installation_, server_, shown);
    result.notFound = outcome.notFound;
  } catch (...) {
    throw;
  }
  result.shown = shown;
  return result;
}

std::string Session::PreviewServerSave(servercfg::ShownSettings shown) const {
  servercfg::ServerState copy = server_;
  for (std::size_t row : servercfg::kServerSaveOrder)
    servercfg::RewriteSettingLine(copy, row, shown);
  return copy.config.text;
}

bool Session::ChangePassword(PasswordShortcut which, const std::string& entered) {
  return servercfg::ApplyPasswordShortcut(server_, PasswordRow(which), entered);
}

SaveStatus Session::SaveConfigText(const OutsideChangeQuestion& ask) {
  RequireOpen();
  SaveStatus status = SaveStatus::kSaved;
  if (!AskIfChanged(ask, status)) return status;
  servercfg::SaveConfigText(*installation_, server_.config);
  return status;
}

const players::SlotTexts& Session::LoadSlot(int slot) {
  RequireOpen();
  slot_ = players::LoadPlayerSlot(*installation_, gameFolder_, slot);
  return slot_;
}

SaveStatus Session::SaveIndividualSettings(int slot, const players::SlotTexts& texts,
                                           const OutsideChangeQuestion& ask) {
  RequireOpen();
  SaveStatus status = SaveStatus::kSaved;
  if (!AskIfChanged(ask, status)) return status;
  players::SavePlayerSlot(*installation_, gameFolder_, slot, texts);
  servercfg::RewritePasswordLines(server_);
  servercfg::SaveConfigText(*installation_, server_.config);
  return status;
}

void Session::SavePlayerSlot(int slot, const players::SlotTexts& texts) {
  RequireOpen();
  players::SavePlayerSlot(*installation_, gameFolder_, slot, texts);
}

void Session::TransferSettings(int source, int target) {
  players::CopySettingsBlock(*installation_, source, target);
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

}  // namespace vosk::session
