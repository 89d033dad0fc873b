// settings, set, password: the server settings panel and the password shortcuts for scripts.
#include <algorithm>
#include <istream>
#include <ostream>

#include "cli/cli.h"
#include "cli/terminal.h"
#include "gamefolder/file_error.h"
#include "servercfg/server_settings.h"

namespace vosk::cli {
namespace {

using servercfg::ServerSetting;
using servercfg::ServerSettingTable;
using servercfg::SettingKind;

servercfg::ServerState FreshState(const CliContext& context) {
  servercfg::ServerState state;
  state.config.configPath = RequireGameFolder(context.installation) + servercfg::kConfigFileName;
  return state;
}

int Settings(CliContext& context, const std::vector<std::string>& args) {
  bool showPasswords = false;
  for (const std::string& arg : args) {
    if (arg != "--show-passwords") throw UsageError("settings takes only --show-passwords");
    showPasswords = true;
  }
  servercfg::ServerState state = FreshState(context);
  servercfg::LoadServerSettings(context.installation, state);
  for (std::size_t row = 0; row < servercfg::kSettingCount; ++row) {
    const ServerSetting& setting = ServerSettingTable[row];
    const std::string& value = state.lastRead[row];
    const bool hide = !showPasswords && servercfg::IsPassword(setting.kind);
    context.out << setting.key << "=" << (hide ? "********" : ToTerminal(value)) << "\n";
  }
  return kExitDone;
}

// Puts a value given in the file's terms into the row's shown value, as a user would set the
// control; a value the control could not hold is a usage error.
void SetShown(std::size_t row, const std::string& value, servercfg::ShownSettings& shown) {
  const ServerSetting& setting = ServerSettingTable[row];
  const std::string key = setting.key;
  if (value.find_first_of("\r\n") != std::string::npos) {
    throw UsageError("the value of " + key + " must be one line");
  }
  servercfg::ShownValue& target = shown[row];
  switch (setting.kind) {
    case SettingKind::kSwitch:
    case SettingKind::kInvertedSwitch: {
      if (value != "0" && value != "1") throw UsageError(key + " takes 0 or 1");
      const bool checked = (value == "1") == (setting.kind == SettingKind::kSwitch);
      target.state =
          checked ? servercfg::SwitchState::kChecked : servercfg::SwitchState::kUnchecked;
      return;
    }
    case SettingKind::kPositionList: {
      const auto position = servercfg::ListPosition(setting, value);
      if (!position) {
        throw UsageError(key + " takes a position from 0 to " +
                         std::to_string(setting.entries.size() - 1));
      }
      target.text = setting.entries[*position];
      target.edited = true;  // written even where the stored value reads like this entry
      return;
    }
    default:
      if (setting.boxLength > 0 && value.size() > static_cast<std::size_t>(setting.boxLength)) {
        throw UsageError("the value of " + key + " is longer than " +
                         std::to_string(setting.boxLength) + " characters");
      }
      target.text = value;
      target.edited = true;
      return;
  }
}

int Set(CliContext& context, const std::vector<std::string>& args) {
  if (args.empty()) throw UsageError("set needs at least one KEY=VALUE");
  std::vector<std::pair<std::size_t, std::string>> asked;
  for (const std::string& arg : args) {
    const std::size_t equals = arg.find('=');
    if (equals == std::string::npos || equals == 0) {
      throw UsageError("set takes KEY=VALUE, not " + ToTerminal(arg));
    }
    const std::string key = arg.substr(0, equals);
    const auto row = servercfg::FindSetting(key);
    if (!row) throw UsageError("unknown setting " + ToTerminal(key));
    asked.emplace_back(*row, arg.substr(equals + 1));
  }
  // Bad values are usage errors before any file is touched (the load creates a missing file).
  servercfg::ShownSettings check;
  for (const auto& [row, value] : asked) SetShown(row, value, check);

  servercfg::ServerState state = FreshState(context);
  servercfg::ShownSettings shown = servercfg::LoadServerSettings(context.installation, state);
  servercfg::LoadConfigText(context.installation, state.config);
  for (const auto& [row, value] : asked) SetShown(row, value, shown);

  const servercfg::SaveOutcome outcome =
      servercfg::SaveServerSettings(context.installation, state, shown);
  int status = kExitDone;
  std::vector<std::size_t> told;
  for (const auto& [row, value] : asked) {
    const bool missed =
        std::find(outcome.notFound.begin(), outcome.notFound.end(), row) != outcome.notFound.end();
    if (!missed || std::find(told.begin(), told.end(), row) != told.end()) continue;
    told.push_back(row);
    context.err << "unchanged: " << ServerSettingTable[row].key << " (line not found)\n";
    status = kExitRefused;
  }
  return status;
}

int Password(CliContext& context, const std::vector<std::string>& args) {
  if (args.size() != 1 || (args[0] != "game" && args[0] != "squad")) {
    throw UsageError("password takes game or squad");
  }
  const std::size_t row =
      servercfg::SettingRow(args[0] == "game" ? "login_password" : "squad_password");
  const std::optional<std::string> line = ReadSecretLine(context.in, context.err, "New password: ");
  if (!line) throw Refusal("No new password: standard input was empty.");

  servercfg::ServerState state = FreshState(context);
  servercfg::LoadServerSettings(context.installation, state);
  servercfg::LoadConfigText(context.installation, state.config);
  if (!servercfg::ApplyPasswordShortcut(state, row, FromTerminal(*line))) {
    context.err << "unchanged: " << ServerSettingTable[row].key << " (line not found)\n";
    return kExitRefused;
  }
  servercfg::SaveConfigText(context.installation, state.config);
  return kExitDone;
}

const CommandRegistration kSettings{{"settings", "settings [--show-passwords]",
                                     "the 22 server settings as KEY=VALUE lines", Settings, 30}};
const CommandRegistration kSet{
    {"set", "set KEY=VALUE ...", "change server settings as the panel's Save does", Set, 40}};
const CommandRegistration kPassword{{"password", "password game|squad",
                                     "change the login or squad password, read from standard input",
                                     Password, 50}};

}  // namespace
}  // namespace vosk::cli
