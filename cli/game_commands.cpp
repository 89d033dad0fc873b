// where, get: what the editor finds of the game.
#include <ostream>

#include "cli/commands.h"
#include "cli/output.h"

namespace vosk::cli {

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
                   .Set("prefix", Json::String(install.prefix))
                   .Set("game_folder", Json::String(context.ToTerminal(install.gameFolder)))
                   .Set("host_folder", Json::String(install.hostFolder))
                   .Set("in_use", Json::Bool(choice.foundIndex == i)));
    }
    Json document = Json::Object().Set("installs", std::move(list));
    if (verbose) {
      Json skipped = Json::Array();
      for (const Candidate& candidate : found.candidates) {
        if (candidate.reason.empty()) continue;
        skipped.Add(Json::Object()
                        .Set("launcher", Json::String(candidate.launcher))
                        .Set("prefix", Json::String(candidate.prefix))
                        .Set("reason", Json::String(candidate.reason)));
      }
      document.Set("skipped", std::move(skipped));
    }
    context.out << document.Dump();
    return kExitDone;
  }
  const bool terminal = IsTerminal(context.out);
  for (std::size_t i = 0; i < found.found.size(); ++i) {
    const FoundInstall& install = found.found[i];
    context.out << (choice.foundIndex == i ? "* " : "  ") << install.launcher << "  "
                << ForDisplay(install.prefix, terminal) << "  "
                << ForDisplay(context.ToTerminal(install.gameFolder), terminal) << "  "
                << ForDisplay(install.hostFolder, terminal) << "\n";
  }
  if (verbose) {
    for (const Candidate& candidate : found.candidates) {
      if (candidate.reason.empty()) continue;
      context.out << "  skipped " << candidate.launcher << "  "
                  << ForDisplay(candidate.prefix, terminal) << ": " << candidate.reason << "\n";
    }
  }
  if (found.found.empty()) {
    context.err << kProgramName << ": " << DescribeNotFound(found) << "\n";
    return kExitRefused;
  }
  return kExitDone;
}

int RunWhere(CliContext& context, const Invocation& invocation) {
  if (!invocation.args.empty()) throw UsageError("where takes no arguments");
  session::Session& game = context.game();
  const std::string folder = context.ToTerminal(game.gameFolder());
  const std::string host = game.installation().HostPath(game.gameFolder());
  const std::string origin = game.installation().CodePageOrigin();
  if (context.options().json) {
    context.out << Json::Object()
                       .Set("game_folder", Json::String(folder))
                       .Set("host_folder", Json::String(host))
                       .Set("code_page", Json::Number(game.codec().codePage()))
                       .Set("code_page_from", Json::String(origin))
                       .Dump();
    return kExitDone;
  }
  const bool terminal = IsTerminal(context.out);
  context.out << "game folder: " << ForDisplay(folder, terminal) << "\n"
              << "host folder: " << ForDisplay(host, terminal) << "\n"
              << "code page: " << game.codec().Describe() << ", from "
              << ForDisplay(origin, terminal) << "\n";
  return kExitDone;
}

int RunGet(CliContext& context, const Invocation& invocation) {
  if (invocation.args.size() != 1 || invocation.args[0].empty()) {
    throw UsageError("get takes one key");
  }
  const std::string& key = invocation.args[0];
  session::Session& game = context.game();
  const std::optional<std::string> value = game.ReadValue(key);
  WarnOfLoneLineFeeds(context, game);
  if (!value) {
    const std::string typed = context.ToTerminal(key);
    context.err << kProgramName << ": no line of vosk.cfg starts with " << typed << KeyHint(typed)
                << "\n";
    return kExitRefused;
  }
  if (context.options().json) {
    context.out << Json::Object()
                       .Set(context.ToTerminal(key), Json::String(context.ToTerminal(*value)))
                       .Dump();
    return kExitDone;
  }
  context.out << ForDisplay(context.ToTerminal(*value), IsTerminal(context.out)) << "\n";
  return kExitDone;
}

}  // namespace vosk::cli
