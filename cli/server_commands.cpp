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

// The mask has a fixed length, so it gives nothing away about how long the password is. Shown uses
// it for single values and MaskedDiffLine for lines of the file.
constexpr const char* kMasked = "********";

// A list entry named by its position ("2"), its exact name ("TDM"), or a name matching exactly
// one entry without regard to case ("tdm").
std::optional<std::size_t> ListEntry(const ServerSetting& setting, const std::string& value,
                                     const Codec& codec) {
  // The order of the three tries matters: a value that reads as a position wins over an entry that
  // happens to have the same text as its name, and an exact name wins over one that differs only
  // in case.
  if (const auto position = servercfg::ListPosition(setting, value)) return position;
  for (std::size_t i = 0; i < setting.entries.size(); ++i) {
    if (value == setting.entries[i]) return i;
  }
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < setting.entries.size(); ++i) {
    if (LowerText(value, codec) == LowerText(setting.entries[i], codec)) {
      // A second match makes the name ambiguous, and that counts as no entry at all. With entries
      // "TDM" and "tdm", typing "tdm" was already settled by the exact pass, while "Tdm" ends
      // here.
      if (found) return std::nullopt;
      found = i;
    }
  }
  return found;
}

// Feeds the refusal in InFileTerms. Positions count from zero, as ListEntry takes them: entries DM
// and TDM give "0 DM, 1 TDM".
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
  // Only position lists are translated; every other kind goes on unchanged, to be judged by
  // CheckServerValues later.
  if (setting.kind != SettingKind::kPositionList) return value;
  const auto position = ListEntry(setting, value, codec);
  if (!position) {
    throw Refusal(std::string(setting.key) + ": \"" + value +
                  "\" is no entry of the list; it takes one of " + EntryNames(setting));
  }
  // The index is written back as decimal text, so "TDM", "tdm" and "1" all become "1" when TDM is
  // the second entry.
  return std::to_string(*position);
}

// A password is masked unless asked for; an empty one is shown empty, as it is.
std::string Shown(const CliContext& context, const ServerSetting& setting, const std::string& value,
                  bool showPasswords) {
  const bool masked = !showPasswords && servercfg::IsPassword(setting.kind) && !value.empty();
  return masked ? kMasked : context.ToTerminal(value);
}

// The JSON form of a list setting. The position is a string rather than a number, and a stored
// value that names no entry gives null for both position and name, with the raw text under
// "stored" so that it is not lost.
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

// Builds the callback that a save uses to ask about a file changed from outside. The callback
// holds the context by reference, so it must not outlive it. It answers only overwrite or cancel,
// or throws when there is nobody to ask.
session::OutsideChangeQuestion AskAtTerminal(CliContext& context, bool yes) {
  return [&context, yes](const std::string& hostPath) {
    if (yes) return session::OutsideChange::kOverwrite;
    const std::string question =
        hostPath + " was changed by another program since the editor read it.";
    // Both tests are needed: a context given some other stream must not count as interactive just
    // because the process itself was started at a terminal. Without a person to answer, the
    // command refuses instead of waiting for input or overwriting.
    if (&context.in != &std::cin || !StandardInputIsTerminal()) {
      throw Refusal(question + " Nothing was written; give --yes to overwrite it.");
    }
    context.err << kProgramName << ": " << Foreign{question} << " Overwrite it? [y/N] ";
    // The question has no line end, so it is flushed before getline starts to wait; otherwise it
    // could stay in a buffer unseen.
    context.err.Flush();
    std::string answer;
    std::getline(context.in, answer);
    // Anything but these three spellings cancels. At the end of the input the answer stays empty,
    // which also means cancel.
    return answer == "y" || answer == "Y" || answer == "yes" ? session::OutsideChange::kOverwrite
                                                             : session::OutsideChange::kCancel;
  };
}

// Folds ASCII capitals in the line only. The key is compared as given, so a capital letter in it
// would never match. This is a prefix test: what follows the key is not looked at.
bool StartsWithKey(std::string_view line, std::string_view key) {
  if (line.size() < key.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const char c = line[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != key[i]) return false;
  }
  return true;
}

// Works on the raw text of a config line, not on a parsed value. The part up to the value is kept
// with its spacing, so a line such as key = "abc" comes out as key = ********, quotes hidden too.
std::string MaskedDiffLine(std::string_view line) {
  for (const ServerSetting& setting : ServerSettingTable) {
    if (!servercfg::IsPassword(setting.kind) || !StartsWithKey(line, setting.key)) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::string(line);
    const std::size_t value = line.find_first_not_of(' ', equals + 1);
    // With only spaces after the '=', there is no value to cut at. The empty rest makes the line
    // return whole below, before substr could be given npos as its length.
    const std::string_view rest = value == std::string_view::npos ? "" : line.substr(value);
    // Whatever the spacing, nothing after the '=' is shown; an empty value stays visibly empty.
    if (rest.empty() || rest == "\"\"") return std::string(line);
    return std::string(line.substr(0, value)) + kMasked;
  }
  return std::string(line);
}

// Masking comes before the conversion for the terminal, because MaskedDiffLine has to see the line
// as it stands in the file.
std::string DiffLine(const CliContext& context, std::string_view line, bool showPasswords) {
  return context.ToTerminal(showPasswords ? std::string(line) : MaskedDiffLine(line));
}

namespace {

// What a value-level edit did, for --json.
Json EditDocument(const CliContext& context, const session::ServerEditResult& result,
                  bool showPasswords, const std::vector<std::string>& warnings,
                  const std::vector<std::string>& files) {
  Json changes = Json::Array();
  for (const session::ValueChange& change : result.changes) {
    const ServerSetting& setting = servercfg::TableRow(change.setting);
    // Both sides go through Shown, so a changed password appears as the same mask before and after
    // unless passwords were asked for.
    changes.Add(
        Json::Object()
            .Set("key", Json::String(setting.key))
            .Set("before", Json::String(Shown(context, setting, change.before, showPasswords)))
            .Set("after", Json::String(Shown(context, setting, change.after, showPasswords))));
  }
  return Json::Object()
      .Set("changes", std::move(changes))
      .SetTexts("warnings", warnings)
      .SetTexts("files", files);
}

}  // namespace

// Gives the ending for an "unknown setting" message, or an empty string when no key is near
// enough. It compares edit distances with ASCII case ignored, so a key that differs only in case
// has distance 0.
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
    // An exact key needs no hint, and suggesting the very word that was typed would make no sense.
    if (key == setting.key) return {};
    const std::size_t distance = Distance(typed, lower(setting.key));
    // The strict comparison keeps the earlier table row when two keys are equally near.
    if (distance < best) {
      best = distance;
      nearest = &setting;
    }
  }
  return nearest ? std::string(" (did you mean ") + nearest->key + "?)" : std::string();
}

// Goes to the error stream, so that settings output and JSON on standard output stay free of it.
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
  // The values shown below come from lastRead(), which is indexed by table row, so the read has to
  // come before both loops.
  game.ReadServerValues();
  WarnOfLoneLineFeeds(context, game);
  if (context.options().json) {
    Json document = Json::Object();
    for (std::size_t row = 0; row < servercfg::kSettingCount; ++row) {
      const ServerSetting& setting = ServerSettingTable[row];
      const std::string& value = game.lastRead()[row];
      // List settings always carry their name here, so --names changes only the text output.
      document.Set(setting.key, setting.kind == SettingKind::kPositionList
                                    ? ListValue(context, setting, value)
                                    : Json::String(Shown(context, setting, value, showPasswords)));
    }
    context.out.Document(document);
    return kExitDone;
  }
  for (std::size_t row = 0; row < servercfg::kSettingCount; ++row) {
    const ServerSetting& setting = ServerSettingTable[row];
    const std::string& value = game.lastRead()[row];
    context.out << setting.key << "=" << Foreign{Shown(context, setting, value, showPasswords)};
    if (names && setting.kind == SettingKind::kPositionList) {
      const auto position = servercfg::ListPosition(setting, value);
      // The name follows the stored value: a 2 whose entry is TDM prints as "=2 (TDM)".
      context.out << " (" << (position ? setting.entries[*position] : "no entry") << ")";
    }
    context.out << "\n";
  }
  return kExitDone;
}

// Works in stages: arguments become table rows with raw values, list names become positions, all
// values are checked, and only then is the game opened and edited. Each stage can throw, so a
// mistake in the last argument stops the command before the first one has any effect.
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
      throw UsageError("set --stdin is for the password settings; give " +
                       context.ToTerminal(invocation.args[0]) + "=VALUE");
    }
    const std::optional<std::string> line =
        ReadSecretLine(context.in, context.err, std::string(ServerSettingTable[*row].key) + ": ");
    // Only the end of the input is refused here. An empty line is a value, and goes on to the
    // checks as an empty password.
    if (!line) throw Refusal("No value: standard input was empty.");
    asked.emplace_back(
        *row, servercfg::TypedToBytes(ServerSettingTable[*row].key, *line, context.codec(), true));
  } else {
    if (invocation.args.empty()) throw UsageError("set needs at least one KEY=VALUE");
    for (const std::string& arg : invocation.args) {
      // The first '=' splits, so KEY=a=b sets the value "a=b" and KEY= sets an empty one. An
      // argument that starts with '=' has no key and is refused.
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
    // The cast takes a row number as the enum value, so the enumerators of Setting must keep the
    // order of the rows in ServerSettingTable.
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
    case session::SaveStatus::kNotFound: {
      // All or nothing: a named setting whose line is missing stops the save before any write.
      std::vector<std::string> lines;
      for (servercfg::Setting setting : result.notFound) {
        lines.push_back(std::string("unchanged: ") + servercfg::TableRow(setting).key +
                        " (line not found)");
      }
      lines.push_back("nothing written");
      return context.Fail(kExitRefused, lines, game.ConfigHostPath());
    }
    case session::SaveStatus::kCancelled:
    case session::SaveStatus::kReloaded:
      return context.Fail(kExitRefused, "nothing written", game.ConfigHostPath());
    case session::SaveStatus::kPreviewed: {
      const std::string diff =
          UnifiedDiff(result.oldText, result.newText, "vosk.cfg", [&](std::string_view line) {
            // The texts handed to UnifiedDiff are unmasked; passwords are hidden as each line is
            // formatted. The flag is true only for text output at a terminal, never for JSON.
            return ForDisplay(DiffLine(context, line, showPasswords),
                              context.out.terminal() && !context.options().json);
          });
      if (context.options().json) {
        // A preview has written nothing, so its list of files is empty.
        context.out.Document(EditDocument(context, result, showPasswords, {}, {})
                                 .Set("dry_run", Json::Bool(true))
                                 .Set("diff", Json::String(diff)));
      } else {
        context.out << (diff.empty() ? "no change\n" : diff);
      }
      return kExitDone;
    }
    case session::SaveStatus::kSaved:
    case session::SaveStatus::kUnchanged:
      break;
  }
  const std::vector<std::string> warnings = context.Warn(game.TakeHistoryWarnings());
  if (context.options().json) {
    std::vector<std::string> files;
    // An unchanged result reaches this point too, but reports no file, since none was written.
    if (result.status == session::SaveStatus::kSaved) files.push_back(game.ConfigHostPath());
    context.out.Document(EditDocument(context, result, showPasswords, warnings, files));
    return kExitDone;
  }
  for (const session::ValueChange& change : result.changes) {
    const ServerSetting& setting = servercfg::TableRow(change.setting);
    context.out << setting.key << ": "
                << Foreign{Shown(context, setting, change.before, showPasswords)} << " -> "
                << Foreign{Shown(context, setting, change.after, showPasswords)} << "\n";
  }
  if (result.changes.empty()) context.out << "no change\n";
  return kExitDone;
}

// Takes the password from standard input, never from the arguments, and checks it before the game
// is opened. After that the order is read, change, save: ChangePassword edits what was read, and
// SaveConfigText writes it out.
int RunPassword(CliContext& context, const Invocation& invocation) {
  const auto& args = invocation.args;
  if (args.size() != 1 || (args[0] != "game" && args[0] != "squad")) {
    throw UsageError("password takes game or squad");
  }
  const session::PasswordShortcut which =
      args[0] == "game" ? session::PasswordShortcut::kGame : session::PasswordShortcut::kSquad;
  const std::optional<std::string> line = ReadSecretLine(context.in, context.err, "New password: ");
  if (!line) throw Refusal("No new password: standard input was empty.");
  // The shortcut and the setting name the same password in two ways: the setting picks the key and
  // the checks, the shortcut tells the session what to change. They have to stay paired.
  const servercfg::Setting setting = which == session::PasswordShortcut::kGame
                                         ? servercfg::Setting::kLoginPassword
                                         : servercfg::Setting::kSquadPassword;
  const std::string entered =
      servercfg::TypedToBytes(servercfg::TableRow(setting).key, *line, context.codec(), true);
  servercfg::CheckSettingValue(setting, entered, context.codec(), servercfg::CheckMode::kStrict);
  const char* key = servercfg::TableRow(setting).key;

  session::Session& game = context.game();
  game.ReadServerSettings();
  // Returning here skips the save, so a missing line leaves the file as it was.
  if (!game.ChangePassword(which, entered)) {
    return context.Fail(kExitRefused, std::string("unchanged: ") + key + " (line not found)",
                        game.ConfigHostPath());
  }
  const session::SaveStatus status =
      game.SaveConfigText(AskAtTerminal(context, invocation.Has("yes")));
  if (status == session::SaveStatus::kCancelled) {
    return context.Fail(kExitRefused, "nothing written", game.ConfigHostPath());
  }
  const std::vector<std::string> warnings = context.Warn(game.TakeHistoryWarnings());
  const bool saved = status == session::SaveStatus::kSaved;
  // The change names only its key, without the before and after that set reports, so not even a
  // mask appears for the password.
  context.Document(
      Json::Object()
          .Set("changes", Json::Array().Add(Json::Object().Set("key", Json::String(key))))
          .SetTexts("warnings", warnings)
          .SetTexts("files",
                    saved ? std::vector{game.ConfigHostPath()} : std::vector<std::string>{}));
  return kExitDone;
}

}  // namespace vosk::cli
