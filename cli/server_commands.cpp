// settings, set, password: the server settings panel and the password shortcuts for scripts.
#include <algorithm>
#include <istream>
#include <ostream>

#include "cli/commands.h"
#include "cli/terminal.h"
#include "gamefolder/file_error.h"
#include "servercfg/server_settings.h"

namespace vosk::cli {
namespace {

using servercfg::ServerSetting;
using servercfg::ServerSettingTable;
using servercfg::SettingKind;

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

}  // namespace

int RunSettings(CliContext& context, const Invocation& invocation) {
  if (!invocation.args.empty()) throw UsageError("settings takes only --show-passwords");
  const bool showPasswords = invocation.Has("show-passwords");
  session::Session& game = context.game();
  game.ReadServerSettings();
  for (std::size_t row = 0; row < servercfg::kSettingCount; ++row) {
    const ServerSetting& setting = ServerSettingTable[row];
    const std::string& value = game.lastRead()[row];
    const bool hide = !showPasswords && servercfg::IsPassword(setting.kind);
    context.out << setting.key << "=" << (hide ? "********" : ToTerminal(value)) << "\n";
  }
  return kExitDone;
}

int RunSet(CliContext& context, const Invocation& invocation) {
  if (invocation.args.empty()) throw UsageError("set needs at least one KEY=VALUE");
  std::vector<std::pair<std::size_t, std::string>> asked;
  for (const std::string& arg : invocation.args) {
    const std::size_t equals = arg.find('=');
    if (equals == std::string::npos || equals == 0) {
      throw UsageError("set takes KEY=VALUE, not " + ToTerminal(arg));
    }
    const std::string key = arg.substr(0, equals);
    const auto row = servercfg::FindSetting(key);
    if (!row) throw UsageError("unknown setting " + ToTerminal(key));
    asked.emplace_back(*row, arg.substr(equals + 1));
  }
  // Bad values are refused before any file is touched (the load creates a missing file).
  servercfg::ShownSettings check;
  for (const auto& [row, value] : asked) SetShown(row, value, check);

  session::Session& game = context.game();
  servercfg::ShownSettings shown = game.LoadServerSettings();
  for (const auto& [row, value] : asked) SetShown(row, value, shown);

  const session::ServerSaveResult result = game.SaveServerSettings(
      shown, [](const std::string&) { return session::OutsideChange::kOverwrite; });
  int status = kExitDone;
  std::vector<std::size_t> told;
  for (const auto& [row, value] : asked) {
    const bool missed =
        std::find(result.notFound.begin(), result.notFound.end(), row) != result.notFound.end();
    if (!missed || std::find(told.begin(), told.end(), row) != told.end()) continue;
    told.push_back(row);
    context.err << "unchanged: " << ServerSettingTable[row].key << " (line not found)\n";
    status = kExitRefused;
  }
  return status;
}

int RunPassword(CliContext& context, const Invocation& invocation) {
  const auto& args = invocation.args;
  if (args.size() != 1 || (args[0] != "game" && args[0] != "squad")) {
    throw UsageError("password takes game or squad");
  }
  const session::PasswordShortcut which =
      args[0] == "game" ? session::PasswordShortcut::kGame : session::PasswordShortcut::kSquad;
  const std::optional<std::string> line = ReadSecretLine(context.in, context.err, "New password: ");
  if (!line) throw Refusal("No new password: standard input was empty.");

  session::Session& game = context.game();
  game.LoadServerSettings();
  if (!game.ChangePassword(which, FromTerminal(*line))) {
    context.err << "unchanged: "
                << (which == session::PasswordShortcut::kGame ? "login_password" : "squad_password")
                << " (line not found)\n";
    return kExitRefused;
  }
  game.SaveConfigText([](const std::string&) { return session::OutsideChange::kOverwrite; });
  return kExitDone;
}

}  // namespace vosk::cli
