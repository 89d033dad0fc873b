// where, get, installs, choose: what the editor finds of the game.
#include <algorithm>
#include <memory>
#include <ostream>
#include <vector>

#include "cli/commands.h"
#include "cli/output.h"
#include "gamefolder/file_error.h"
#include "servercfg/server_settings.h"

namespace vosk::cli {

namespace {

// The key reader takes the first line that starts with the key, so a part of a password's key
// ("login_pass") reads the password as well as the whole key does.
bool MayReadPassword(std::string_view key) {
  // Folds ASCII letters alone, whatever the locale: 'A' (65) becomes 'a' (97), and the bytes of
  // other characters stay as they are. It is applied to `key`, not to the table's names, which
  // therefore have to be in lower case.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (const servercfg::ServerSetting& setting : servercfg::ServerSettingTable) {
    if (!servercfg::IsPassword(setting.kind)) continue;
    const std::string_view name = setting.key;
    // Comparing over the shorter length accepts a match in both directions: "login_pass" as the
    // start of a password's key, and a word that goes on after the whole key. An empty key would
    // match the first password setting; RunGet refuses it beforehand.
    const std::size_t common = std::min(name.size(), key.size());
    bool same = true;
    for (std::size_t i = 0; i < common && same; ++i) same = lower(key[i]) == name[i];
    if (same) return true;
  }
  return false;
}

// A line of `installs`, in the terminal's text; `choose N` remembers row N's `pick`.
struct InstallRow {
  std::string launcher;
  std::string prefix;      // empty for a game folder
  std::string gameFolder;  // as the registry (or the user) names it
  std::string hostFolder;
  // Marks the installation that the current options and the remembered choice lead to; `installs`
  // prints "* " before it.
  bool inUse = false;
  // A path and its kind, not a row number. It stays at its default on Windows, where `choose`
  // refuses.
  RememberedChoice pick;
};

// The discovery result travels with the rows because --verbose and the not-found message tell of
// candidates that did not become rows.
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
    // The registry's text is in the system code page. Without a codec for that page the row falls
    // back to the context's own conversion, while HostPath gets the folder as it was read.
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
  // --prefix and --game-folder count here as well, so the same options have to be given to
  // `installs` and `choose` for the numbers to agree.
  const ExplicitOptions options = context.ExplicitFromOptions();
  list.discovery = DiscoverInstalls(environment, options.winePrefix);
  const Choice choice =
      ChooseInstall(options, list.discovery,
                    ReadRememberedChoice(RememberedChoicePath(environment.ConfigHome())), false);
  // Rows follow the order of `found`, so row i + 1 has the number that DescribeFoundInstalls
  // prints for the same discovery.
  for (std::size_t i = 0; i < list.discovery.found.size(); ++i) {
    const FoundInstall& install = list.discovery.found[i];
    list.rows.push_back({install.launcher,
                         install.prefix,
                         context.ToTerminal(install.gameFolder),
                         install.hostFolder,
                         choice.foundIndex == i,
                         {RememberedChoice::Kind::kPrefix, install.prefix}});
  }
  // A folder chosen by hand goes after the prefixes and leaves their numbers alone: with two
  // prefixes found it is row 3. It has no prefix, and its one path serves as both game folder and
  // host folder.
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

// Shared by `installs` and `choose`, so both explain an empty list in the same words: the registry
// lookup on Windows, the discovery's findings elsewhere.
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
  // Numbers start at 1, as `choose` takes them. With nothing found the result is empty, without
  // even a line end.
  for (std::size_t i = 0; i < found.found.size(); ++i) {
    const FoundInstall& install = found.found[i];
    text += "\n  " + std::to_string(i + 1) + "  " + install.launcher + "  " + install.prefix;
  }
  return text;
}

// Both output forms give the list first and the failure after it, and both return kExitRefused
// when no row was found.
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
                   .SetText("prefix", row.prefix)
                   .Set("game_folder", Json::String(row.gameFolder))
                   .SetText("host_folder", row.hostFolder)
                   .Set("in_use", Json::Bool(row.inUse)));
    }
    Json document = Json::Object().Set("installs", std::move(rows));
    if (verbose) {
      Json skipped = Json::Array();
      Json overlong = Json::Array();
      for (const Candidate& candidate : list.discovery.candidates) {
        // Tested before the reason, so a candidate that was accepted (empty reason) still reports
        // its unread lines. One candidate can therefore appear in both lists.
        if (candidate.skippedRegistryLines > 0) {
          overlong.Add(Json::Object()
                           .SetText("prefix", candidate.prefix)
                           .Set("lines", Json::Number(static_cast<long long>(
                                             candidate.skippedRegistryLines))));
        }
        if (candidate.reason.empty()) continue;
        skipped.Add(Json::Object()
                        .Set("launcher", Json::String(candidate.launcher))
                        .SetText("prefix", candidate.prefix)
                        .SetText("reason", candidate.reason));
      }
      // With --verbose both keys are present even when their lists are empty; without it both are
      // absent.
      document.Set("skipped", std::move(skipped));
      document.Set("overlong_registry_lines", std::move(overlong));
    }
    // No game is the same refusal with or without --json: the list, then the error.
    if (list.rows.empty()) {
      // The message goes to standard error and also into the document. The error object is built
      // here so that one document carries the empty list and the error together.
      const std::string message = NotFoundMessage(list);
      context.err.Message(message);
      Json error = Json::Object();
      error.SetText("message", message)
          .Set("status", Json::Number(kExitRefused))
          .Set("file", Json::Null());
      document.Set("error", std::move(error));
    }
    context.out.Document(document);
    return list.rows.empty() ? kExitRefused : kExitDone;
  }
  for (std::size_t i = 0; i < list.rows.size(); ++i) {
    const InstallRow& row = list.rows[i];
    // A row without a prefix prints "-" in its place, so that the columns after it do not move.
    context.out << (row.inUse ? "* " : "  ") << i + 1 << "  " << row.launcher << "  "
                << Foreign{row.prefix.empty() ? "-" : row.prefix} << "  " << Foreign{row.gameFolder}
                << "  " << Foreign{row.hostFolder} << "\n";
  }
  if (verbose) {
    for (const Candidate& candidate : list.discovery.candidates) {
      if (candidate.reason.empty()) continue;
      context.out << "  skipped " << candidate.launcher << "  " << Foreign{candidate.prefix} << ": "
                  << Foreign{candidate.reason} << "\n";
    }
    // A line longer than a registry line may be is passed over unread: say where.
    for (const Candidate& candidate : list.discovery.candidates) {
      if (candidate.skippedRegistryLines == 0) continue;
      context.out << "  note " << Foreign{candidate.prefix}
                  << "/system.reg: " << candidate.skippedRegistryLines
                  << (candidate.skippedRegistryLines == 1 ? " line" : " lines")
                  << " longer than 1 MiB passed over unread\n";
    }
  }
  // Comes after the skipped and note lines, so --verbose has already told why candidates were
  // passed over when the error appears.
  if (list.rows.empty()) return context.Fail(kExitRefused, NotFoundMessage(list));
  return kExitDone;
}

// The list is not stored between runs: ListInstalls runs again here, and the number counts in the
// list as it is now. A badly formed word is refused before that search begins.
int RunChoose(CliContext& context, const Invocation& invocation) {
  if (invocation.args.size() != 1) throw UsageError("choose takes one number, as installs lists");
#ifdef _WIN32
  (void)context;
  throw Refusal("On Windows the registry names the game; there is nothing to choose.");
#else
  const std::string& word = invocation.args[0];
  // Four digits at most, so std::stoul below can neither throw nor overflow. "007" passes and
  // means 7; "0" passes too and is refused by the range test.
  if (word.empty() || word.size() > 4 ||
      word.find_first_not_of("0123456789") != std::string::npos) {
    throw UsageError("choose takes a number, as installs lists, not " + context.ToTerminal(word));
  }
  const InstallList list = ListInstalls(context);
  if (list.rows.empty()) throw Refusal(NotFoundMessage(list));
  const std::size_t number = std::stoul(word);
  // With three rows, 1 to 3 are accepted and lead to indexes 0 to 2.
  if (number < 1 || number > list.rows.size()) {
    throw Refusal("installs lists " + std::to_string(list.rows.size()) +
                  (list.rows.size() == 1 ? " installation" : " installations") +
                  "; choose takes 1 to " + std::to_string(list.rows.size()) + ".");
  }
  const InstallRow& row = list.rows[number - 1];
  const DiscoveryEnvironment environment = DiscoveryEnvironment::FromProcess();
  // What is written is the row's path, so the choice still means the same installation when later
  // runs number the rows differently.
  WriteRememberedChoice(RememberedChoicePath(environment.ConfigHome()), row.pick);
  context.out << "chosen: " << number << "  " << row.launcher << "  " << Foreign{row.pick.path}
              << "\n";
  return kExitDone;
#endif
}

int RunWhere(CliContext& context, const Invocation& invocation) {
  if (!invocation.args.empty()) throw UsageError("where takes no arguments");
  session::Session& game = context.game();
  const std::string folder = context.ToTerminal(game.gameFolder());
  // HostPath gets the game folder as the session holds it; the converted `folder` is for output
  // alone.
  const std::string host = game.installation().HostPath(game.gameFolder());
  const std::string origin = game.installation().CodePageOrigin();
  if (context.options().json) {
    context.out.Document(Json::Object()
                             .Set("game_folder", Json::String(folder))
                             .SetText("host_folder", host)
                             .Set("code_page", Json::Number(game.codec().codePage()))
                             .SetText("code_page_from", origin));
    return kExitDone;
  }
  context.out << "game folder: " << Foreign{folder} << "\n"
              << "host folder: " << Foreign{host} << "\n"
              << "code page: " << game.codec().Describe() << ", from " << Foreign{origin} << "\n";
  return kExitDone;
}

int RunGet(CliContext& context, const Invocation& invocation) {
  // An empty key is refused because the reader takes the first line that starts with the key, and
  // each line starts with nothing.
  if (invocation.args.size() != 1 || invocation.args[0].empty()) {
    throw UsageError("get takes one key");
  }
  const std::string& key = invocation.args[0];
  session::Session& game = context.game();
  const std::optional<std::string> value = game.ReadValue(key);
  // Comes before the test for a missing value, so the warning appears whether or not the key was
  // found.
  WarnOfLoneLineFeeds(context, game);
  if (!value) {
    const std::string typed = context.ToTerminal(key);
    // KeyHint wants UTF-8 and so gets the converted text, while ReadValue was given the key as
    // typed.
    return context.Fail(kExitRefused, "no line of vosk.cfg starts with " + typed + KeyHint(typed),
                        game.ConfigHostPath());
  }
  // Masking goes by the key that was asked for, not by the line that was found. An empty password
  // is shown as empty, so "none set" can be told from "hidden"; the mask has eight asterisks
  // whatever the length, so it does not give the length away.
  const bool masked = MayReadPassword(key) && !invocation.Has("show-passwords") && !value->empty();
  const std::string shown = masked ? "********" : context.ToTerminal(*value);
  if (context.options().json) {
    // The document's one key is the word as typed, so `get login_pass` answers under "login_pass"
    // and not under the setting's full name.
    context.out.Document(Json::Object().Set(context.ToTerminal(key), Json::String(shown)));
    return kExitDone;
  }
  context.out << Foreign{shown} << "\n";
  return kExitDone;
}

}  // namespace vosk::cli
