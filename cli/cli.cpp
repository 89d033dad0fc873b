#include "cli/cli.h"

#include <algorithm>
#include <functional>
#include <iostream>

#include "cli/command_table.h"
#include "cli/commands.h"
#include "gamefolder/codepage.h"
#include "gamefolder/file_error.h"
#include "servercfg/setting_check.h"

namespace vosk::cli {
namespace {

constexpr const char* kVersion = VOSK_VERSION;  // the project's version, from CMake

constexpr const char* kGlobalUsage =
    "Usage: voskedit-cli [--prefix DIR | --game-folder DIR] [--code-page N] [--json] COMMAND "
    "[ARGS]\n";

void PrintHelp(std::ostream& out) {
  out << kGlobalUsage
      << "Reads and rewrites the files of an installed Iron Marsh.\n\n"
         "Options:\n"
         "  --prefix DIR        use that Wine prefix (default: the registry on Windows;\n"
         "                      else $WINEPREFIX, else the one remembered or found --\n"
         "                      see 'installs')\n"
         "  --game-folder DIR   use that folder as the game folder, no registry\n"
         "  --code-page N       the game's files are in code page N (1250, 1251 or 1252);\n"
         "                      default: the Wine prefix's, else 1252 (see 'where')\n"
         "  --json              print one JSON document (installs, where, get, settings,\n"
         "                      player, history)\n"
         "  -h, --help          show this help\n"
         "  -V, --version       show the version\n\n"
         "Commands:\n";
  for (const Command& command : Commands()) {
    std::string usage = command.name;
    if (*command.synopsis) usage += std::string(" ") + command.synopsis;
    out << "  " << usage;
    if (usage.size() < 30)
      out << std::string(30 - usage.size(), ' ');
    else
      out << "\n" << std::string(32, ' ');
    out << command.summary << "\n";
  }
  out << "\nExit status: 0 done; 1 refused; 2 usage; 3 a file could not be read or written.\n"
         "Run 'voskedit-cli help COMMAND' for a command's options.\n";
}

void PrintCommandHelp(std::ostream& out, const Command& command) {
  out << "Usage: voskedit-cli " << command.name;
  if (*command.synopsis) out << " " << command.synopsis;
  out << "\n" << command.summary << "\n";
  if (!command.options.empty()) {
    out << "\nOptions:\n";
    for (const CommandOption& option : command.options) {
      std::string form = std::string("--") + option.name;
      if (option.argument) form += std::string(" ") + option.argument;
      out << "  " << form;
      if (form.size() < 22)
        out << std::string(22 - form.size(), ' ');
      else
        out << "\n" << std::string(24, ' ');
      out << option.help << "\n";
    }
  }
}

}  // namespace

std::size_t Distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1] ? 1 : 0)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

namespace {

std::string UnknownCommand(const std::string& word) {
  std::string message = "unknown command " + word;
  const Command* nearest = nullptr;
  std::size_t best = 3;  // more than two edits away is no typo
  for (const Command& command : Commands()) {
    const std::size_t distance = Distance(word, command.name);
    if (distance < best) {
      best = distance;
      nearest = &command;
    }
  }
  if (nearest) message += std::string(" (did you mean ") + nearest->name + "?)";
  return message;
}

int Usage(std::ostream& err, const std::string& message) {
  err << kProgramName << ": " << message << "\nTry 'voskedit-cli --help'.\n";
  return kExitUsage;
}

struct ParsedLine {
  GlobalOptions global;
  const Command* command = nullptr;
  Invocation invocation;
  bool help = false;
  bool version = false;
};

const CommandOption* FindOption(const Command* command, std::string_view name) {
  if (!command) return nullptr;
  for (const CommandOption& option : command->options) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

// GNU forms: options before or after the command, "--name=value" or "--name value", "--" ends
// the options. The words stay UTF-8 until the files' code page is known.
ParsedLine Parse(const std::vector<std::string>& argv) {
  ParsedLine parsed;
  bool optionsEnded = false;
  std::optional<std::string> commandWord;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string& word = argv[i];
    const bool isOption = !optionsEnded && word.size() > 1 && word[0] == '-';
    if (!isOption) {
      if (!commandWord) {
        commandWord = word;
        parsed.command = FindCommand(word);
        if (!parsed.command) throw UsageError(UnknownCommand(word));
      } else {
        parsed.invocation.args.push_back(word);
      }
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    if (word == "-h" || word == "--help") {
      parsed.help = true;
      continue;
    }
    if (word == "-V" || word == "--version") {
      parsed.version = true;
      continue;
    }
    if (word.rfind("--", 0) != 0) {
      // "-1" and the like are arguments (a player number the command refuses), not options.
      if (!commandWord) throw UsageError("unknown option " + word);
      parsed.invocation.args.push_back(word);
      continue;
    }
    const std::size_t equals = word.find('=');
    const std::string name =
        word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    std::optional<std::string> inlineValue;
    if (equals != std::string::npos) inlineValue = word.substr(equals + 1);
    const auto takeValue = [&](const std::string& what) -> std::string {
      if (inlineValue) return *inlineValue;
      if (i + 1 >= argv.size()) throw UsageError("--" + name + " needs " + what);
      return argv[++i];
    };

    if (name == "json") {
      if (inlineValue) throw UsageError("--json takes no value");
      parsed.global.json = true;
      continue;
    }
    if (name == "prefix" || name == "game-folder") {
      const std::string value = takeValue("a folder");
      if (value.empty()) throw UsageError("--" + name + " needs a folder, not an empty word");
      if (parsed.global.prefix || parsed.global.gameFolder) {
        throw UsageError("give at most one of --prefix and --game-folder");
      }
      (name == "prefix" ? parsed.global.prefix : parsed.global.gameFolder) = value;
      continue;
    }
    if (name == "code-page") {
      const std::string value = takeValue("a code page");
      const int number = value == "1250"   ? 1250
                         : value == "1251" ? 1251
                         : value == "1252" ? 1252
                                           : 0;
      if (!number) throw UsageError("--code-page takes 1250, 1251 or 1252, not " + value);
#ifdef _WIN32
      throw UsageError("--code-page is for Wine and game folders; Windows uses its own code page");
#endif
      parsed.global.codePage = number;
      continue;
    }
    const CommandOption* option = FindOption(parsed.command, name);
    if (!option) throw UsageError("unknown option --" + name);
    if (option->argument) {
      parsed.invocation.options[name].push_back(takeValue("a value"));
    } else {
      if (inlineValue) throw UsageError("--" + name + " takes no value");
      parsed.invocation.options[name].push_back({});
    }
  }
  return parsed;
}

}  // namespace

CliContext::CliContext(GlobalOptions options, std::istream& in, std::ostream& out,
                       std::ostream& err)
    : in(in), out(out), err(err), options_(std::move(options)) {}

CliContext::~CliContext() = default;

session::Session& CliContext::session() {
  if (!session_) {
#ifdef _WIN32
    if (options_.prefix) throw UsageError("--prefix is for Wine; on Windows the registry is used");
#endif
    // The explicit choice alone, else the remembered one, else the first installation found.
    const Choice choice =
        FindInstall(ExplicitFromOptions(), DiscoveryEnvironment::FromProcess(), false);
    if (choice.source == ChoiceSource::kFirstFound) {
      // Several found and none chosen: a read may take the first, a write may not guess.
      const std::string found = DescribeFoundInstalls(choice.discovery);
      if (writes_) {
        throw Refusal("Iron Marsh was found in " + std::to_string(choice.discovery.found.size()) +
                      " Wine prefixes and none was chosen, so nothing was written:" + found +
                      "\nChoose one with 'voskedit-cli choose N' or 'voskedit --choose' (either "
                      "is remembered), or name it with --prefix DIR or --game-folder DIR.");
      }
      err << kProgramName << ": reading the first of " << choice.discovery.found.size()
          << " installations found (" << choice.launcher << "  " << choice.prefix
          << "); 'voskedit-cli choose N' picks one:" << found << "\n";
    }
    std::unique_ptr<Installation> installation = MakeInstallation(choice);
    if (options_.codePage) installation->UseCodePage(*options_.codePage);
    session_ = std::make_unique<session::Session>(std::move(installation));
  }
  return *session_;
}

ExplicitOptions CliContext::ExplicitFromOptions() const {
  ExplicitOptions explicitOptions;
  explicitOptions.prefix = options_.prefix;
  explicitOptions.gameFolder = options_.gameFolder;
  explicitOptions.winePrefix = WinePrefixFromProcess();
  return explicitOptions;
}

session::Session& CliContext::game() {
  session::Session& current = session();
  if (!current.isOpen()) {
    current.Open();
    // Every save keeps the file's earlier bytes, so that `undo` can put them back.
    current.EnableHistory(session::DefaultStateFolder());
  }
  if (writes_ && !lock_) {
    // Two editors of one user take turns: each reads, changes and renames while holding it.
    lock_ = std::make_unique<session::InstallLock>(
        session::DefaultStateFolder(), current.installation().HostPath(current.gameFolder()));
    lock_->Take();
  }
  return current;
}

int RunHelp(CliContext& context, const Invocation& invocation) {
  if (invocation.args.empty()) {
    PrintHelp(context.out);
    return kExitDone;
  }
  if (invocation.args.size() > 1) throw UsageError("help takes at most one command");
  const Command* command = FindCommand(invocation.args[0]);
  if (!command) throw UsageError(UnknownCommand(invocation.args[0]));
  PrintCommandHelp(context.out, *command);
  return kExitDone;
}

// The terminal's text is UTF-8 on every platform (terminal.h); the files' is in their code page.
const Codec& CliContext::codec() const {
  return session_ ? session_->codec() : RequireCodec(kDefaultCodePage);
}

namespace {

// The commands that work without the game; their words are names and addresses.
bool NeedsNoGame(const Command& command) {
  const std::string_view name = command.name;
  return name == "help" || name == "installs" || name == "token" || name == "choose";
}

// The command's words in the files' code page, which is the installation's: the session for the
// command is made first, and a character its code page cannot hold is refused, naming it.
Invocation InSessionCodePage(CliContext& context, const Command& command, const Invocation& typed) {
  if (command.name == std::string_view("help")) return typed;
  if (!NeedsNoGame(command)) context.session();
  // A value for a file is refused as the window refuses it, naming what it is for.
  const auto named = [&](const std::string& word, std::string_view separator,
                         const std::function<std::optional<std::string>(std::string_view)>& name,
                         const std::function<bool(std::string_view)>& secret) {
    const std::size_t at = word.find(separator);
    if (at == std::string::npos || at == 0) return context.FromTerminal(word);
    const std::string head = word.substr(0, at);
    const std::optional<std::string> what = name(head);
    if (!what) return context.FromTerminal(word);
    return context.FromTerminal(head) + std::string(separator) +
           servercfg::TypedToBytes(*what, std::string_view(word).substr(at + 1), context.codec(),
                                   secret(head));
  };
  const auto settingKey = [](std::string_view key) -> std::optional<std::string> {
    if (!servercfg::FindSetting(key)) return std::nullopt;
    return std::string(key);
  };
  const auto isPassword = [](std::string_view key) {
    const auto row = servercfg::FindSetting(key);
    return row && servercfg::IsPassword(servercfg::ServerSettingTable[*row].kind);
  };
  const auto macroName = [](std::string_view number) -> std::optional<std::string> {
    return "macro" + std::string(number);
  };
  const auto notSecret = [](std::string_view) { return false; };
  const bool isSet = command.name == std::string_view("set");
  Invocation converted;
  for (const std::string& word : typed.args) {
    converted.args.push_back(isSet ? named(word, "=", settingKey, isPassword)
                                   : context.FromTerminal(word));
  }
  for (const auto& [name, values] : typed.options) {
    for (const std::string& value : values) {
      if (name == "name") {
        converted.options[name].push_back(
            servercfg::TypedToBytes("name", value, context.codec(), false));
      } else if (name == "macro") {
        converted.options[name].push_back(named(value, "=", macroName, notSecret));
      } else {
        converted.options[name].push_back(context.FromTerminal(value));
      }
    }
  }
  return converted;
}

// The commands (and forms of them) that write a file of the game or the history.
bool Writes(const Command& command, const Invocation& invocation) {
  const std::string_view name = command.name;
  if (name == "set") return !invocation.Has("dry-run");
  if (name == "player") return invocation.Has("name") || invocation.Has("macro");
  if (name == "history") return invocation.Has("purge");
  return name == "password" || name == "transfer" || name == "direct-ip" || name == "restore" ||
         name == "undo";
}

}  // namespace

int RunCli(const std::vector<std::string>& argv, std::istream& in, std::ostream& out,
           std::ostream& err) {
  ParsedLine parsed;
  try {
    parsed = Parse(argv);
  } catch (const UsageError& usage) {
    return Usage(err, usage.what());
  }
  if (parsed.help) {
    if (parsed.command)
      PrintCommandHelp(out, *parsed.command);
    else
      PrintHelp(out);
    return kExitDone;
  }
  if (parsed.version) {
    out << kProgramName << " " << kVersion << "\n";
    return kExitDone;
  }
  if (!parsed.command) return Usage(err, "no command given");

  try {
    CliContext context(parsed.global, in, out, err);
    // Known before the installation is chosen: a write refuses to guess among several.
    context.SetWrites(Writes(*parsed.command, parsed.invocation));
    const Invocation invocation = InSessionCodePage(context, *parsed.command, parsed.invocation);
    return parsed.command->handler(context, invocation);
  } catch (const UsageError& usage) {
    return Usage(err, usage.what());
  } catch (const Refusal& refusal) {
    err << kProgramName << ": " << refusal.what() << "\n";
    return kExitRefused;
  } catch (const FileError& error) {
    err << kProgramName << ": " << error.what() << "\n";
    return kExitFile;
  } catch (const std::exception& error) {
    err << kProgramName << ": " << error.what() << "\n";
    return kExitFile;
  }
}

}  // namespace vosk::cli
