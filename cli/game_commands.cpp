// where, get: what the editor finds of the game.
#include <algorithm>
#include <ostream>

#include "cli/commands.h"
#include "cli/output.h"
#include "servercfg/server_settings.h"

namespace vosk::cli {
namespace {

// The key reader takes the first line that starts with the key, so a part of a password's key
// ("login_pass") reads the password as well as the whole key does.
bool MayReadPassword(std::string_view key) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (const servercfg::ServerSetting& setting : servercfg::ServerSettingTable) {
    if (!servercfg::IsPassword(setting.kind)) continue;
    const std::string_view name = setting.key;
    const std::size_t common = std::min(name.size(), key.size());
    bool same = true;
    for (std::size_t i = 0; i < common && same; ++i) same = lower(key[i]) == name[i];
    if (same) return true;
  }
  return false;
}

}  // namespace

int RunInstalls(CliContext& context, const Invocation& invocation) {
  if (!invocation.args.empty()) throw UsageError("installs takes no arguments");
  const DiscoveryEnvironment environment = DiscoveryEnvironment::FromProcess();
  const DiscoveryResult found = DiscoverInstalls(environment);
  const Choice choice =
      ChooseInstall(context.ExplicitFromOptions(), found,
                    ReadRememberedChoice(RememberedChoicePath(environment.ConfigHome())), false);
  const bool verbose = invocation.Has("verbose");
  if (context.options().json) {
    Json list = Json::Array();
    for (std::size_t i = 0; i < found.found.size(); ++i) {
      const FoundInstall& install = found.found[i];
      list.Add(Json::Object()
                   .Set("launcher", Json::String(install.launcher))
                   .SetText("prefix", install.prefix)
                   .Set("game_folder", Json::String(context.ToTerminal(install.gameFolder)))
                   .SetText("host_folder", install.hostFolder)
                   .Set("in_use", Json::Bool(choice.foundIndex == i)));
    }
    Json document = Json::Object().Set("installs", std::move(list));
    if (verbose) {
      Json skipped = Json::Array();
      for (const Candidate& candidate : found.candidates) {
        if (candidate.reason.empty()) continue;
        skipped.Add(Json::Object()
                        .Set("launcher", Json::String(candidate.launcher))
                        .SetText("prefix", candidate.prefix)
                        .SetText("reason", candidate.reason));
      }
      document.Set("skipped", std::move(skipped));
      Json overlong = Json::Array();
      for (const Candidate& candidate : found.candidates) {
        if (candidate.skippedRegistryLines == 0) continue;
        overlong.Add(Json::Object()
                         .SetText("prefix", candidate.prefix)
                         .Set("lines", Json::Number(static_cast<long long>(
                                           candidate.skippedRegistryLines))));
      }
      document.Set("overlong_registry_lines", std::move(overlong));
    }
    // No game is the same refusal with or without --json: the list, then the error.
    if (found.found.empty()) {
      context.err.Message(DescribeNotFound(found));
      Json error = Json::Object();
      error.SetText("message", DescribeNotFound(found))
          .Set("status", Json::Number(kExitRefused))
          .Set("file", Json::Null());
      document.Set("error", std::move(error));
    }
    context.out.Document(document);
    return found.found.empty() ? kExitRefused : kExitDone;
  }
  for (std::size_t i = 0; i < found.found.size(); ++i) {
    const FoundInstall& install = found.found[i];
    context.out << (choice.foundIndex == i ? "* " : "  ") << install.launcher << "  "
                << Foreign{install.prefix} << "  "
                << Foreign{context.ToTerminal(install.gameFolder)} << "  "
                << Foreign{install.hostFolder} << "\n";
  }
  if (verbose) {
    for (const Candidate& candidate : found.candidates) {
      if (candidate.reason.empty()) continue;
      context.out << "  skipped " << candidate.launcher << "  " << Foreign{candidate.prefix} << ": "
                  << Foreign{candidate.reason} << "\n";
    }
    // A line longer than a registry line may be is passed over unread: say where.
    for (const Candidate& candidate : found.candidates) {
      if (candidate.skippedRegistryLines == 0) continue;
      context.out << "  note " << Foreign{candidate.prefix}
                  << "/system.reg: " << candidate.skippedRegistryLines
                  << (candidate.skippedRegistryLines == 1 ? " line" : " lines")
                  << " longer than 1 MiB passed over unread\n";
    }
  }
  if (found.found.empty()) return context.Fail(kExitRefused, DescribeNotFound(found));
  return kExitDone;
}

int RunWhere(CliContext& context, const Invocation& invocation) {
  if (!invocation.args.empty()) throw UsageError("where takes no arguments");
  session::Session& game = context.game();
  const std::string folder = context.ToTerminal(game.gameFolder());
  const std::string host = game.installation().HostPath(game.gameFolder());
  if (context.options().json) {
    context.out.Document(
        Json::Object().Set("game_folder", Json::String(folder)).SetText("host_folder", host));
    return kExitDone;
  }
  context.out << "game folder: " << Foreign{folder} << "\n"
              << "host folder: " << Foreign{host} << "\n";
  return kExitDone;
}

int RunGet(CliContext& context, const Invocation& invocation) {
  if (invocation.args.size() != 1 || invocation.args[0].empty()) {
    throw UsageError("get takes one key");
  }
  const std::string& key = invocation.args[0];
  session::Session& game = context.game();
  const std::optional<std::string> value = game.ReadValue(key);
  if (!value) {
    return context.Fail(kExitRefused, "no line of vosk.cfg starts with " + context.ToTerminal(key),
                        game.ConfigHostPath());
  }
  const bool masked = MayReadPassword(key) && !invocation.Has("show-passwords") && !value->empty();
  const std::string shown = masked ? "********" : context.ToTerminal(*value);
  if (context.options().json) {
    context.out.Document(Json::Object().Set(context.ToTerminal(key), Json::String(shown)));
    return kExitDone;
  }
  context.out << Foreign{shown} << "\n";
  return kExitDone;
}

}  // namespace vosk::cli
