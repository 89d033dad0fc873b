// where, get: what the editor finds of the game.
#include <memory>
#include <ostream>
#include <vector>

#include "cli/commands.h"
#include "cli/output.h"
#include "gamefolder/file_error.h"

namespace vosk::cli {

namespace {

// A line of `installs`, in the terminal's text; `choose N` remembers row N's `pick`.
struct InstallRow {
  std::string launcher;
  std::string prefix;      // empty for a game folder
  std::string gameFolder;  // as the registry (or the user) names it
  std::string hostFolder;
  bool inUse = false;
  RememberedChoice pick;
};

struct InstallList {
  std::vector<InstallRow> rows;
  DiscoveryResult discovery;  // empty on Windows
};

// What `installs` shows: on Windows the registry's installation; elsewhere $WINEPREFIX's, each
// prefix found, and a game folder chosen in the window (or named with --game-folder).
InstallList ListInstalls(CliContext& context) {
  InstallList list;
#ifdef _WIN32
  const std::unique_ptr<Installation> system = MakeSystemInstallation();
  const std::string folder = FindGameFolder(*system);
  if (!folder.empty()) {
    const Codec* codec = FindCodec(system->CodePage());
    list.rows.push_back({"Registry",
                         "",
                         codec ? codec->ToUtf8(folder) : context.ToTerminal(folder),
                         system->HostPath(folder),
                         true,
                         {}});
  }
  return list;
#else
  const DiscoveryEnvironment environment = DiscoveryEnvironment::FromProcess();
  const ExplicitOptions options = context.ExplicitFromOptions();
  list.discovery = DiscoverInstalls(environment, options.winePrefix);
  const Choice choice =
      ChooseInstall(options, list.discovery,
                    ReadRememberedChoice(RememberedChoicePath(environment.ConfigHome())), false);
  for (std::size_t i = 0; i < list.discovery.found.size(); ++i) {
    const FoundInstall& install = list.discovery.found[i];
    list.rows.push_back({install.launcher,
                         install.prefix,
                         context.ToTerminal(install.gameFolder),
                         install.hostFolder,
                         choice.foundIndex == i,
                         {RememberedChoice::Kind::kPrefix, install.prefix}});
  }
  if (!choice.gameFolder.empty()) {
    const bool chosen = choice.source == ChoiceSource::kRemembered;
    list.rows.push_back({chosen ? "Chosen folder" : "--game-folder",
                         "",
                         choice.gameFolder,
                         choice.gameFolder,
                         true,
                         {RememberedChoice::Kind::kGameFolder, choice.gameFolder}});
  }
  return list;
#endif
}

std::string NotFoundMessage(const InstallList& list) {
#ifdef _WIN32
  (void)list;
  return std::string("Iron Marsh was not found: the ") +
         MakeSystemInstallation()->DescribeLookup() + " is missing or empty.\n" + NotFoundHint();
#else
  return DescribeNotFound(list.discovery);
#endif
}

}  // namespace

std::string DescribeFoundInstalls(const DiscoveryResult& found) {
  std::string text;
  for (std::size_t i = 0; i < found.found.size(); ++i) {
    const FoundInstall& install = found.found[i];
    text += "\n  " + std::to_string(i + 1) + "  " + install.launcher + "  " + install.prefix;
  }
  return text;
}

int RunInstalls(CliContext& context, const Invocation& invocation) {
  if (!invocation.args.empty()) throw UsageError("installs takes no arguments");
  const InstallList list = ListInstalls(context);
  const bool verbose = invocation.Has("verbose");
  if (context.options().json) {
    Json rows = Json::Array();
    for (std::size_t i = 0; i < list.rows.size(); ++i) {
      const InstallRow& row = list.rows[i];
      rows.Add(Json::Object()
                   .Set("number", Json::Number(static_cast<long long>(i + 1)))
                   .Set("launcher", Json::String(row.launcher))
                   .Set("prefix", Json::String(row.prefix))
                   .Set("game_folder", Json::String(row.gameFolder))
                   .Set("host_folder", Json::String(row.hostFolder))
                   .Set("in_use", Json::Bool(row.inUse)));
    }
    Json document = Json::Object().Set("installs", std::move(rows));
    if (verbose) {
      Json skipped = Json::Array();
      for (const Candidate& candidate : list.discovery.candidates) {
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
  for (std::size_t i = 0; i < list.rows.size(); ++i) {
    const InstallRow& row = list.rows[i];
    context.out << (row.inUse ? "* " : "  ") << i + 1 << "  " << row.launcher << "  "
                << ForDisplay(row.prefix.empty() ? "-" : row.prefix, terminal) << "  "
                << ForDisplay(row.gameFolder, terminal) << "  "
                << ForDisplay(row.hostFolder, terminal) << "\n";
  }
  if (verbose) {
    for (const Candidate& candidate : list.discovery.candidates) {
      if (candidate.reason.empty()) continue;
      context.out << "  skipped " << candidate.launcher << "  "
                  << ForDisplay(candidate.prefix, terminal) << ": " << candidate.reason << "\n";
    }
  }
  if (list.rows.empty()) {
    context.err << kProgramName << ": " << NotFoundMessage(list) << "\n";
    return kExitRefused;
  }
  return kExitDone;
}

int RunChoose(CliContext& context, const Invocation& invocation) {
  if (invocation.args.size() != 1) throw UsageError("choose takes one number, as installs lists");
#ifdef _WIN32
  (void)context;
  throw Refusal("On Windows the registry names the game; there is nothing to choose.");
#else
  const std::string& word = invocation.args[0];
  if (word.empty() || word.size() > 4 ||
      word.find_first_not_of("0123456789") != std::string::npos) {
    throw UsageError("choose takes a number, as installs lists, not " + context.ToTerminal(word));
  }
  const InstallList list = ListInstalls(context);
  if (list.rows.empty()) throw Refusal(NotFoundMessage(list));
  const std::size_t number = std::stoul(word);
  if (number < 1 || number > list.rows.size()) {
    throw Refusal("installs lists " + std::to_string(list.rows.size()) +
                  (list.rows.size() == 1 ? " installation" : " installations") +
                  "; choose takes 1 to " + std::to_string(list.rows.size()) + ".");
  }
  const InstallRow& row = list.rows[number - 1];
  const DiscoveryEnvironment environment = DiscoveryEnvironment::FromProcess();
  WriteRememberedChoice(RememberedChoicePath(environment.ConfigHome()), row.pick);
  context.out << "chosen: " << number << "  " << row.launcher << "  " << row.pick.path << "\n";
  return kExitDone;
#endif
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
