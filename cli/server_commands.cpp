// settings, set, password: the server settings panel and the password shortcuts for scripts.
#include <iostream>
#include <istream>
#include <ostream>

#include "cli/commands.h"
#include "cli/output.h"
#include "cli/terminal.h"
#include "cli/unified_diff.h"
#include "gamefolder/file_error.h"
#include "gamefolder/name_compare.h"
#include "servercfg/line_ends.h"
#include "servercfg/server_settings.h"
#include "servercfg/setting_check.h"

namespace vosk::cli {
namespace {

using servercfg::ServerSetting;
using servercfg::ServerSettingTable;
using servercfg::SettingKind;

constexpr const char* kMasked = "********";

// A list entry named by its position ("2"), its exact name ("TDM"), or a name matching exactly
// one entry without regard to case ("tdm").
std::optional<std::size_t> ListEntry(const ServerSetting& setting, const std::string& value,
                                     const Codec& codec) {
  if (const auto position = servercfg::ListPosition(setting, value)) return position;
  for (std::size_t i = 0; i < setting.entries.size(); ++i) {
    if (value == setting.entries[i]) return i;
  }
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < setting.entries.size(); ++i) {
    if (LowerText(value, codec) == LowerText(setting.entries[i], codec)) {
      if (found) return std::nullopt;
      found = i;
    }
  }
  return found;
}

std::string EntryNames(const ServerSetting& setting) {
  std::string names;
  for (std::size_t i = 0; i < setting.entries.size(); ++i) {
    if (i) names += ", ";
    names += std::to_string(i) + " " + setting.entries[i];
  }
  return names;
}

// A value as the session takes it: a list entry named by the user becomes its position.
std::string InFileTerms(const ServerSetting& setting, const std::string& value,
                        const Codec& codec) {
  if (setting.kind != SettingKind::kPositionList) return value;
  const auto position = ListEntry(setting, value, codec);
  if (!position) {
    throw Refusal(std::string(setting.key) + ": \"" + value +
                  "\" is no entry of the list; it takes one of " + EntryNames(setting));
  }
  return std::to_string(*position);
}

std::string Shown(const CliContext& context, const ServerSetting& setting, const std::string& value,
                  bool showPasswords) {
  return !showPasswords && servercfg::IsPassword(setting.kind) ? kMasked
                                                               : context.ToTerminal(value);
}

session::OutsideChangeQuestion AskAtTerminal(CliContext& context, bool yes) {
  return [&context, yes](const std::string& hostPath) {
    if (yes) return session::OutsideChange::kOverwrite;
    const std::string question =
        hostPath + " was changed by another program since the editor read it.";
    if (&context.in != &std::cin || !StandardInputIsTerminal()) {
      throw Refusal(question + " Nothing was written; give --yes to overwrite it.");
    }
    context.err << kProgramName << ": " << question << " Overwrite it? [y/N] " << std::flush;
    std::string answer;
    std::getline(context.in, answer);
    return answer == "y" || answer == "Y" || answer == "yes" ? session::OutsideChange::kOverwrite
                                                             : session::OutsideChange::kCancel;
  };
}

// The text of the line a diff prints, with a password's value masked.
std::string DiffLine(const CliContext& context, std::string_view line, bool showPasswords) {
  std::string text(line);
  if (!showPasswords) {
    for (const ServerSetting& setting : ServerSettingTable) {
      if (!servercfg::IsPassword(setting.kind)) continue;
      const std::string_view prefix = setting.prefix;
      if (text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0) {
        const bool closed = text.size() > prefix.size() && text.back() == '"';
        text = std::string(prefix) + kMasked + (closed ? "\"" : "");
        break;
      }
    }
  }
  return context.ToTerminal(text);
}

Json ListValue(const CliContext& context, const ServerSetting& setting, const std::string& value) {
  const auto position = servercfg::ListPosition(setting, value);
  if (!position) {
    return Json::Object()
        .Set("position", Json::Null())
        .Set("name", Json::Null())
        .Set("stored", Json::String(context.ToTerminal(value)));
  }
  return Json::Object()
      .Set("position", Json::String(std::to_string(*position)))
      .Set("name", Json::String(setting.entries[*position]));
}

}  // namespace

std::string KeyHint(std::string_view key) {
  const auto lower = [](std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    return lowered;
  };
  const std::string typed = lower(key);
  const ServerSetting* nearest = nullptr;
  std::size_t best = 3;  // more than two edits away is no typo
  for (const ServerSetting& setting : ServerSettingTable) {
    if (key == setting.key) return {};
    const std::size_t distance = Distance(typed, lower(setting.key));
    if (distance < best) {
      best = distance;
      nearest = &setting;
    }
  }
  return nearest ? std::string(" (did you mean ") + nearest->key + "?)" : std::string();
}

void WarnOfLoneLineFeeds(CliContext& context, const session::Session& game) {
  if (const std::size_t count = game.loneLineFeeds()) {
    context.err << kProgramName
                << ": warning: " << servercfg::LoneLineFeedWarning(game.ConfigHostPath(), count)
                << "\n";
  }
}

int RunSettings(CliContext& context, const Invocation& invocation) {
  if (!invocation.args.empty()) throw UsageError("settings takes no arguments");
  const bool showPasswords = invocation.Has("show-passwords");
  const bool names = invocation.Has("names");
  session::Session& game = context.game();
  game.ReadServerValues();
  WarnOfLoneLineFeeds(context, game);
  if (context.options().json) {
    Json document = Json::Object();
    for (std::size_t row = 0; row < servercfg::kSettingCount; ++row) {
      const ServerSetting& setting = ServerSettingTable[row];
      const std::string& value = game.lastRead()[row];
      document.Set(setting.key, setting.kind == SettingKind::kPositionList
                                    ? ListValue(context, setting, value)
                                    : Json::String(Shown(context, setting, value, showPasswords)));
    }
    context.out << document.Dump();
    return kExitDone;
  }
  const bool terminal = IsTerminal(context.out);
  for (std::size_t row = 0; row < servercfg::kSettingCount; ++row) {
    const ServerSetting& setting = ServerSettingTable[row];
    const std::string& value = game.lastRead()[row];
    context.out << setting.key << "="
                << ForDisplay(Shown(context, setting, value, showPasswords), terminal);
    if (names && setting.kind == SettingKind::kPositionList) {
      const auto position = servercfg::ListPosition(setting, value);
      context.out << " (" << (position ? setting.entries[*position] : "no entry") << ")";
    }
    context.out << "\n";
  }
  return kExitDone;
}

int RunSet(CliContext& context, const Invocation& invocation) {
  std::vector<std::pair<std::size_t, std::string>> asked;
  if (invocation.Has("stdin")) {
    if (invocation.args.size() != 1) throw UsageError("set --stdin takes one KEY");
    const auto row = servercfg::FindSetting(invocation.args[0]);
    if (!row) {
      const std::string typed = context.ToTerminal(invocation.args[0]);
      throw UsageError("unknown setting " + typed + KeyHint(typed));
    }
    if (!servercfg::IsPassword(ServerSettingTable[*row].kind)) {
      throw UsageError("set --stdin is for the password settings; give " + invocation.args[0] +
                       "=VALUE");
    }
    const std::optional<std::string> line =
        ReadSecretLine(context.in, context.err, std::string(ServerSettingTable[*row].key) + ": ");
    if (!line) throw Refusal("No value: standard input was empty.");
    asked.emplace_back(
        *row, servercfg::TypedToBytes(ServerSettingTable[*row].key, *line, context.codec(), true));
  } else {
    if (invocation.args.empty()) throw UsageError("set needs at least one KEY=VALUE");
    for (const std::string& arg : invocation.args) {
      const std::size_t equals = arg.find('=');
      if (equals == std::string::npos || equals == 0) {
        throw UsageError("set takes KEY=VALUE, not " + context.ToTerminal(arg));
      }
      const std::string key = arg.substr(0, equals);
      const auto row = servercfg::FindSetting(key);
      if (!row) {
        const std::string typed = context.ToTerminal(key);
        throw UsageError("unknown setting " + typed + KeyHint(typed));
      }
      asked.emplace_back(*row, arg.substr(equals + 1));
    }
  }
  const bool showPasswords = invocation.Has("show-passwords");
  session::SettingValues values;
  for (const auto& [row, value] : asked) {
    values.emplace_back(static_cast<servercfg::Setting>(row),
                        InFileTerms(ServerSettingTable[row], value, context.codec()));
  }
  session::EditOptions options;
  options.dryRun = invocation.Has("dry-run");
  options.ask = AskAtTerminal(context, invocation.Has("yes"));

  // Every value is checked before the game is looked for, and before any file is touched.
  context.session().CheckServerValues(values);
  session::Session& game = context.game();
  const session::ServerEditResult result = game.SetServerValues(values, options);
  WarnOfLoneLineFeeds(context, game);
  switch (result.status) {
    case session::SaveStatus::kNotFound:
      // All or nothing: a named setting whose line is missing stops the save before any write.
      for (servercfg::Setting setting : result.notFound) {
        context.err << kProgramName << ": unchanged: " << servercfg::TableRow(setting).key
                    << " (line not found)\n";
      }
      context.err << kProgramName << ": nothing written\n";
      return kExitRefused;
    case session::SaveStatus::kCancelled:
    case session::SaveStatus::kReloaded:
      context.err << kProgramName << ": nothing written\n";
      return kExitRefused;
    case session::SaveStatus::kPreviewed: {
      const std::string diff = UnifiedDiff(
          result.oldText, result.newText, "vosk.cfg",
          [&](std::string_view line) { return DiffLine(context, line, showPasswords); });
      context.out << (diff.empty() ? "no change\n" : diff);
      return kExitDone;
    }
    case session::SaveStatus::kSaved:
    case session::SaveStatus::kUnchanged:
      break;
  }
  for (const session::ValueChange& change : result.changes) {
    const ServerSetting& setting = servercfg::TableRow(change.setting);
    context.out << setting.key << ": " << Shown(context, setting, change.before, showPasswords)
                << " -> " << Shown(context, setting, change.after, showPasswords) << "\n";
  }
  if (result.changes.empty()) context.out << "no change\n";
  for (const std::string& warning : game.TakeHistoryWarnings()) {
    context.err << kProgramName << ": " << warning << "\n";
  }
  return kExitDone;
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
  const servercfg::Setting setting = which == session::PasswordShortcut::kGame
                                         ? servercfg::Setting::kLoginPassword
                                         : servercfg::Setting::kSquadPassword;
  const std::string entered =
      servercfg::TypedToBytes(servercfg::TableRow(setting).key, *line, context.codec(), true);
  servercfg::CheckSettingValue(setting, entered, context.codec(), servercfg::CheckMode::kStrict);

  session::Session& game = context.game();
  game.ReadServerSettings();
  if (!game.ChangePassword(which, entered)) {
    context.err << kProgramName << ": unchanged: "
                << (which == session::PasswordShortcut::kGame ? "login_password" : "squad_password")
                << " (line not found)\n";
    return kExitRefused;
  }
  const session::SaveStatus status =
      game.SaveConfigText(AskAtTerminal(context, invocation.Has("yes")));
  if (status == session::SaveStatus::kCancelled) {
    context.err << kProgramName << ": nothing written\n";
    return kExitRefused;
  }
  for (const std::string& warning : game.TakeHistoryWarnings()) {
    context.err << kProgramName << ": " << warning << "\n";
  }
  return kExitDone;
}

}  // namespace vosk::cli
