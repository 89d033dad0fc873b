/*
 * Reads a command line, picks the installation it is about and runs the command's handler, turning
 * failures into messages and an exit status. RunCli makes the context and Run parses the line;
 * RunOne then serves one installation, while RunOnEach gives each of several a context of its own
 * and closes with a table or one JSON document. The context makes its session, history and lock on
 * first use, so its options and its writes flag must be set before that. Words stay UTF-8 until
 * the session exists, because its code page decides their bytes.
 */
#include "cli/cli.h"

#include <algorithm>
#include <functional>
#include <iostream>
#include <sstream>

#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "gamefolder/codepage.h"
#include "gamefolder/file_error.h"
#include "servercfg/setting_check.h"

namespace vosk::cli {
namespace {

constexpr const char* kVersion = VOSK_VERSION;  // the project's version, from CMake

constexpr const char* kGlobalUsage =
    "Usage: voskedit-cli [--prefix DIR... | --game-folder DIR... | --all] [--stop-on-error]\n"
    "                    [--code-page N] [--json] COMMAND [ARGS]\n";

// `text` in lines of at most 78 columns, the first after `lead`, the rest indented by `indent`.
std::string Wrapped(const std::string& lead, std::string_view text, std::size_t indent) {
  std::string out = lead;
  std::size_t column = lead.size();
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(at, end - at);
    // At column 70 a word of 7 letters still fits (70 + 1 + 7 = 78) and one of 8 moves to the next
    // line. The test against `indent` keeps a word longer than a whole line from leaving an empty
    // line before it; such a word runs past the edge.
    if (column > indent && column + 1 + word.size() > 78) {
      out += '\n';
      out.append(indent, ' ');
      column = indent;
    } else if (column > lead.size() || at > 0) {
      // The first word gets no space of its own, since `lead` brings the spacing.
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    // After the last word this is one past the end of the text, which ends the loop.
    at = end + 1;
  }
  return out + "\n";
}

// The commands and exit statuses come from their tables, so a new row there shows up here by
// itself.
void PrintHelp(Sink& out) {
  out << kGlobalUsage
      << "Reads and rewrites the files of an installed Iron Marsh.\n\n"
         "Options:\n"
         "  --prefix DIR        use that Wine prefix (default: the registry on Windows;\n"
         "                      else $WINEPREFIX, else the one remembered or found --\n"
         "                      see 'installs')\n"
         "  --game-folder DIR   use that folder as the game folder, no registry\n"
         "                      (either may be given more than once: the command runs on\n"
         "                      each installation, then a table tells how each went)\n"
         "  --all               run on every installation 'installs' finds\n"
         "  --stop-on-error     with several installations: stop at the first that fails\n"
         "  --code-page N       the game's files are in code page N (1250, 1251 or 1252);\n"
         "                      default: the Wine prefix's, else 1252 (see 'where')\n"
         "  --json              print one JSON document, also for a failure\n"
         "  -h, --help          show this help\n"
         "  -V, --version       show the version\n\n"
         "Commands:\n";
  for (const Command& command : Commands()) {
    std::string usage = command.name;
    if (*command.synopsis) usage += std::string(" ") + command.synopsis;
    out << "  " << usage;
    // Two leading spaces and 30 padded columns put the summary at column 32. A usage of 30 or more
    // characters leaves no gap, so its summary goes to the next line, indented by the same 32.
    if (usage.size() < 30)
      out << std::string(30 - usage.size(), ' ');
    else
      out << "\n" << std::string(32, ' ');
    out << command.summary << "\n";
  }
  out << "\nExit status:\n";
  for (const ExitStatusRow& row : ExitStatuses()) {
    // Two spaces, a one-digit status and two spaces make 5 columns, which is the indent of the
    // lines that follow.
    out << Wrapped("  " + std::to_string(row.status) + "  ", row.meaning, 5);
  }
  out << "\nRun 'voskedit-cli help COMMAND' for a command's options.\n";
}

void PrintCommandHelp(Sink& out, const Command& command) {
  out << "Usage: voskedit-cli " << command.name;
  if (*command.synopsis) out << " " << command.synopsis;
  out << "\n" << command.summary << "\n";
  if (!command.options.empty()) {
    out << "\nOptions:\n";
    for (const CommandOption& option : command.options) {
      std::string form = std::string("--") + option.name;
      // An option without an argument name is a plain flag. The layout is that of PrintHelp with
      // narrower columns: 2 + 22 = 24.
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

// Counts the fewest single-letter insertions, deletions and replacements that turn `a` into `b`,
// telling upper from lower case. One row is enough: before round i, row[j] is the distance from
// the first i - 1 letters of `a` to the first j of `b`. "chek" and "check" are 1 apart.
std::size_t Distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The value of the previous round is saved before it is overwritten, because the next column
      // needs it as its diagonal.
      const std::size_t above = row[j];
      // The cheapest of dropping a letter of `a`, adding one of `b`, or pairing the two, which is
      // free when they are equal.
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
  // Two swapped letters count as two replacements, so "hlep" is still close enough to suggest
  // "help". The strict comparison below leaves a tie to the command listed first.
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

// Reports a mistake in the command line through Fail, which also writes the error document under
// --json, and adds the hint on the error stream only.
int Usage(CliContext& context, const std::string& message) {
  context.Fail(kExitUsage, message);
  context.err << "Try 'voskedit-cli --help'.\n";
  return kExitUsage;
}

// --json among the options of a line that could not be parsed, for its error document.
bool AsksForJson(const std::vector<std::string>& argv) {
  // Starts after the program's name and stops at "--", since the words behind that are arguments.
  for (std::size_t i = 1; i < argv.size() && argv[i] != "--"; ++i) {
    if (argv[i] == "--json") return true;
  }
  return false;
}

// An installation named on the command line: a Wine prefix or a game folder.
struct Target {
  // True when `folder` is a Wine prefix, false when it is the game folder itself.
  bool prefix = false;
  std::string folder;
};

// What Parse made of the line. `command` is null when no command word was given, which is valid
// with --help or --version; Run refuses it otherwise. A single target is also copied into
// `global`, whereas several are left for RunOnEach to hand out.
struct ParsedLine {
  GlobalOptions global;
  std::vector<Target> targets;
  bool all = false;
  bool stopOnError = false;
  const Command* command = nullptr;
  Invocation invocation;
  bool help = false;
  bool version = false;
};

// Without a command there are no options to search, so a command's own option is known only after
// the command's word; before it, Parse refuses the option as unknown.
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
    // A lone "-" is an argument, and so is every word after "--", including a second "--".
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
    // Only the first equals sign divides the word: --name=a=b is the option `name` with the value
    // a=b.
    const std::size_t equals = word.find('=');
    const std::string name =
        word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    // Kept apart from an empty string so that "--name=" gives an empty value, while "--name" alone
    // takes the next word.
    std::optional<std::string> inlineValue;
    if (equals != std::string::npos) inlineValue = word.substr(equals + 1);
    const auto takeValue = [&](const std::string& what) -> std::string {
      if (inlineValue) return *inlineValue;
      if (i + 1 >= argv.size()) throw UsageError("--" + name + " needs " + what);
      // Moving the loop's own index keeps the value from being read again as a word of its own.
      // The next word is taken whatever it looks like, even when it starts with a dash.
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
      const bool prefix = name == "prefix";
      // Comparing with the first target is enough, as each later one had to pass this test before
      // it was added.
      if (!parsed.targets.empty() && parsed.targets.front().prefix != prefix) {
        throw UsageError("give --prefix or --game-folder, not both");
      }
      parsed.targets.push_back({prefix, value});
      continue;
    }
    if (name == "all" || name == "stop-on-error") {
      if (inlineValue) throw UsageError("--" + name + " takes no value");
      (name == "all" ? parsed.all : parsed.stopOnError) = true;
      continue;
    }
    if (name == "code-page") {
      const std::string value = takeValue("a code page");
      // The digits are compared as text, so a form such as 01252 is refused too; 0 stands for no
      // match.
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
      // Values gather in a list under the option's name, so an option given twice keeps both in
      // the order typed.
      parsed.invocation.options[name].push_back(takeValue("a value"));
    } else {
      if (inlineValue) throw UsageError("--" + name + " takes no value");
      // A flag is recorded under its name with an empty value, once for each time it was given.
      parsed.invocation.options[name].push_back({});
    }
  }
  // Checked after the loop, because --all may stand before or after the folders.
  if (parsed.all && !parsed.targets.empty()) {
    throw UsageError("give --all or --prefix / --game-folder, not both");
  }
  // One target takes the ordinary way through RunOne, which looks for its folder in the global
  // options.
  if (parsed.targets.size() == 1) {
    (parsed.targets[0].prefix ? parsed.global.prefix : parsed.global.gameFolder) =
        parsed.targets[0].folder;
  }
  return parsed;
}

}  // namespace

CliContext::CliContext(GlobalOptions options, std::istream& in, std::ostream& out,
                       std::ostream& err)
    : in(in), out(out), err(err), options_(std::move(options)) {}

CliContext::~CliContext() = default;

// Writes each line to the error stream and, with --json, one error document on standard output
// with the lines joined by line feeds; `file` is null there when no file is to blame. It returns
// the status it was given, so a caller can fail and return in one statement.
int CliContext::Fail(int status, const std::vector<std::string>& lines, std::string_view file) {
  std::string message;
  for (const std::string& line : lines) {
    err.Message(line);
    message += (message.empty() ? "" : "\n") + line;
  }
  if (options_.json) {
    Json error = Json::Object();
    error.SetText("message", message).Set("status", Json::Number(status));
    if (file.empty())
      error.Set("file", Json::Null());
    else
      error.SetText("file", file);
    out.Document(Json::Object().Set("error", std::move(error)));
  }
  return status;
}

// Hands the list back after printing it, so the caller can use the same warnings in its own
// output.
std::vector<std::string> CliContext::Warn(std::vector<std::string> warnings) {
  for (const std::string& warning : warnings) err.Message(warning);
  return warnings;
}

// Chooses the installation on the first call and returns the same session from then on. The
// options and the writes flag count only at that moment, so they must be set earlier.
session::Session& CliContext::session() {
  if (!session_) {
#ifdef _WIN32
    if (options_.prefix) throw UsageError("--prefix is for Wine; on Windows the registry is used");
#endif
    // The explicit choice alone, else the remembered one, else the first installation found.
    const Choice choice =
        FindInstall(ExplicitFromOptions(), DiscoveryEnvironment::FromProcess(), false);
    // Reached when neither the user nor a remembered choice settled it. The flag set by SetWrites
    // decides between refusing and going on with a notice, which goes to the error stream to keep
    // it out of the command's result.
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
    // Has to come before the next line, which moves the installation into the session and leaves
    // this pointer empty.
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

// Adds to session() what work on the game's files needs: the opened game, its history and, for a
// command that writes, the lock. Each is set up once, so handlers may call this as often as they
// like.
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

// The newest time in the history, to be passed to KeptSince after the command has run. Times are
// compared as text, and an empty result, meaning no history or no entries, sorts before any time.
std::string CliContext::NewestKept() {
  std::string newest;
  session::History* history = game().history();
  if (!history) return newest;
  for (const session::HistoryEntry& entry : history->List()) newest = std::max(newest, entry.time);
  return newest;
}

std::string CliContext::KeptSince(const std::string& mark) {
  std::string changed;
  // Looks at the session as it stands instead of calling game(), so asking what changed does not
  // open the game or take the lock.
  session::History* history = session_ && session_->isOpen() ? session_->history() : nullptr;
  if (!history) return "-";
  std::vector<session::HistoryEntry> entries = history->List();
  // Sorted here so that the changes are told from oldest to newest, whatever order List() gives.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.time < b.time; });
  for (const session::HistoryEntry& entry : entries) {
    // Entries up to and including the mark were there before the command ran. With nothing newer
    // the result is "-".
    if (entry.time <= mark) continue;
    if (!changed.empty()) changed += "; ";
    changed += entry.file + ": " + ToTerminal(entry.summary);
  }
  return changed.empty() ? "-" : changed;
}

int RunHelp(CliContext& context, const Invocation& invocation) {
  if (invocation.args.empty()) {
    PrintHelp(context.out);
    return kExitDone;
  }
  if (invocation.args.size() > 1) throw UsageError("help takes at most one command");
  const Command* command = FindCommand(invocation.args[0]);
  // The topic is looked up like a command word, so a misspelt one gets the same suggestion.
  if (!command) throw UsageError(UnknownCommand(invocation.args[0]));
  PrintCommandHelp(context.out, *command);
  return kExitDone;
}

// The terminal's text is UTF-8 on every platform (terminal.h); the files' is in their code page.
const Codec& CliContext::codec() const {
  // Before there is a session the default code page answers, so words meant for the game's files
  // may be converted only after session() has run.
  return session_ ? session_->codec() : RequireCodec(kDefaultCodePage);
}

namespace {

// The commands that work without the game; their words are names and addresses.
bool NeedsNoGame(const Command& command) {
  const std::string_view name = command.name;
  return name == "help" || name == "installs" || name == "token" || name == "preset" ||
         name == "choose";
}

// The command's words in the files' code page, which is the installation's: the session for the
// command is made first, and a character its code page cannot hold is refused, naming it.
Invocation InSessionCodePage(CliContext& context, const Command& command, const Invocation& typed) {
  // Help's words name commands; a preset's are names, keys and paths, in UTF-8 as typed.
  if (command.name == std::string_view("help") || command.name == std::string_view("preset")) {
    return typed;
  }
  // Makes the session now, so that the conversions below use the installation's code page and not
  // the default one.
  if (!NeedsNoGame(command)) context.session();
  // A value for a file is refused as the window refuses it, naming what it is for.
  const auto named = [&](const std::string& word, std::string_view separator,
                         const std::function<std::optional<std::string>(std::string_view)>& name,
                         const std::function<bool(std::string_view)>& secret) {
    // Splits at the first separator: time_limit=45 becomes the head time_limit and the value 45.
    // Without a separator, with nothing before it, or with a head that `name` does not know, the
    // word is converted whole and left to the command to judge.
    const std::size_t at = word.find(separator);
    if (at == std::string::npos || at == 0) return context.FromTerminal(word);
    const std::string head = word.substr(0, at);
    const std::optional<std::string> what = name(head);
    if (!what) return context.FromTerminal(word);
    return context.FromTerminal(head) + std::string(separator) +
           servercfg::TypedToBytes(*what, std::string_view(word).substr(at + 1), context.codec(),
                                   secret(head));
  };
  // An unknown key gives no name here, so it causes no refusal at this point.
  const auto settingKey = [](std::string_view key) -> std::optional<std::string> {
    if (!servercfg::FindSetting(key)) return std::nullopt;
    return std::string(key);
  };
  const auto isPassword = [](std::string_view key) {
    const auto row = servercfg::FindSetting(key);
    return row && servercfg::IsPassword(servercfg::ServerSettingTable[*row].kind);
  };
  // Gives the name used when a value is refused: for --macro 3=text it is macro3. The part before
  // the equals sign is not checked here.
  const auto macroName = [](std::string_view number) -> std::optional<std::string> {
    return "macro" + std::string(number);
  };
  const auto notSecret = [](std::string_view) { return false; };
  const bool isSet = command.name == std::string_view("set");
  Invocation converted;
  for (const std::string& word : typed.args) {
    // Only the arguments of `set` are pairs of key and value; in other commands an equals sign is
    // ordinary text.
    converted.args.push_back(isSet ? named(word, "=", settingKey, isPassword)
                                   : context.FromTerminal(word));
  }
  // Flags pass through here as well with their empty value, so they are still present in the
  // converted options.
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
  // The answer decides whether session() may take the first of several installations and whether
  // game() takes the lock. A new command that writes the game's files has to be added here, or it
  // would run as a read, without the lock. Dry runs count as reads.
  const std::string_view name = command.name;
  if (name == "set") return !invocation.Has("dry-run");
  if (name == "player") return invocation.Has("name") || invocation.Has("macro");
  if (name == "history") return invocation.Has("purge");
  if (name == "check") return invocation.Has("fix") && !invocation.Has("dry-run");
  if (name == "preset") {
    return !invocation.args.empty() && invocation.args[0] == "apply" && !invocation.Has("dry-run");
  }
  return name == "password" || name == "transfer" || name == "direct-ip" || name == "restore" ||
         name == "undo";
}

}  // namespace

namespace {

// One command on one installation: its failures become messages and exit statuses. With
// `changed`, it also tells what the command kept in history (what it changed).
int RunOne(CliContext& context, const Command& command, const Invocation& typed,
           std::string* changed) {
  try {
    // Known before the installation is chosen: a write refuses to guess among several.
    context.SetWrites(Writes(command, typed));
    // The mark is taken after this conversion and before the handler, so what KeptSince reports is
    // what was kept from then on.
    const Invocation invocation = InSessionCodePage(context, command, typed);
    std::string mark;
    if (changed) mark = context.NewestKept();
    const int status = command.handler(context, invocation);
    // Not reached when the handler throws, in which case the caller's earlier text stays.
    if (changed) *changed = context.KeptSince(mark);
    return status;
  } catch (const UsageError& usage) {
    // Handlers are tried in the order written, so std::exception stands last; placed earlier it
    // would also take the types derived from it and their own exit statuses would be lost.
    return Usage(context, usage.what());
  } catch (const Refusal& refusal) {
    return context.Fail(kExitRefused, refusal.what());
  } catch (const FileError& error) {
    return context.Fail(kExitFile, error.what(), error.path());
  } catch (const std::exception& error) {
    return context.Fail(kExitFile, error.what());
  }
}

// The commands that run on each of several installations: the reads, and the writes that are
// all or nothing within one installation.
bool RunsOnEach(const Command& command, const Invocation& invocation) {
  // Of the preset commands only `apply` works on an installation, so the others are not repeated
  // for each.
  const std::string_view name = command.name;
  if (name == "preset") return !invocation.args.empty() && invocation.args[0] == "apply";
  return name == "get" || name == "settings" || name == "check" || name == "where" ||
         name == "history" || name == "set" || name == "direct-ip" || name == "restore";
}

const char* ResultWord(int status) {
  switch (status) {
    case kExitDone:
      return "done";
    case kExitRefused:
      return "refused";
    case kExitUsage:
      return "usage";
    default:
      return "file error";
  }
}

// Drops all line feeds at the end, so a document fits inside another and an output of nothing else
// counts as empty.
std::string WithoutFinalNewline(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Several installations: each in turn (one failing leaves the others to run, unless
// --stop-on-error), each printed under a header, then a table; the highest status wins.
int RunOnEach(CliContext& context, const ParsedLine& parsed, std::istream& in) {
  // Decided before any installation is touched, so a command that cannot be repeated runs on none
  // of them.
  if (!RunsOnEach(*parsed.command, parsed.invocation)) {
    return Usage(context, std::string(parsed.command->name) +
                              " works on one installation at a time; give one --prefix or "
                              "--game-folder");
  }
  std::vector<Target> targets = parsed.targets;
  if (parsed.all) {
    try {
      // Parse does not let --all go with named folders, so the list holds only found prefixes
      // here.
      for (const FoundInstall& found :
           DiscoverInstalls(DiscoveryEnvironment::FromProcess()).found) {
        targets.push_back({true, found.prefix});
      }
    } catch (const Refusal& refusal) {
      return context.Fail(kExitRefused, refusal.what());
    }
    if (targets.empty()) {
      return context.Fail(kExitRefused, "--all: 'installs' finds no installation");
    }
  }
  struct Row {
    std::string folder;
    std::optional<int> status;  // none: not run (--stop-on-error)
    std::string changed;
    std::string output;  // the JSON document, with --json
    std::string error;
  };
  std::vector<Row> rows;
  const bool json = parsed.global.json;
  int highest = kExitDone;
  bool stopped = false;
  for (const Target& target : targets) {
    // These values stand for a target that is not run; "-" also remains when the command fails
    // with an exception, because RunOne then sets nothing.
    Row row{target.folder, std::nullopt, "-", "", ""};
    // Targets after the stop still get a row, so the table accounts for each one.
    if (stopped) {
      rows.push_back(std::move(row));
      continue;
    }
    // A fresh copy for each target: with several targets Parse leaves both folders unset, so
    // exactly one of them is filled in here.
    GlobalOptions global = parsed.global;
    (target.prefix ? global.prefix : global.gameFolder) = target.folder;
    std::ostringstream captured;
    std::ostringstream messages;
    if (!json) {
      context.out << "== " << Foreign{target.folder} << " ==\n";
      // The command writes to the same stream through a sink of its own, so the header has to
      // leave this one first to stay above its output.
      context.out.Flush();
    }
    int status = kExitDone;
    {
      std::ostream& out = context.out.stream();
      std::ostream& err = context.err.stream();
      // Lives only within these braces, so its session and lock are gone before the next target
      // starts. With --json both of its streams are captured, because its document becomes a part
      // of the final one.
      CliContext one(global, in, json ? static_cast<std::ostream&>(captured) : out,
                     json ? static_cast<std::ostream&>(messages) : err);
      status = RunOne(one, *parsed.command, parsed.invocation, &row.changed);
      // Output that could not be written makes the run a file error, even when the command itself
      // succeeded.
      if (const std::optional<std::string> unwritten = one.out.Finish()) {
        one.err.Message("cannot write standard output: " + *unwritten);
        status = kExitFile;
      }
      one.err.Finish();
    }
    if (json) {
      // The captured messages still appear on the error stream, besides going into the row's
      // "error".
      context.err << messages.str();
      row.output = WithoutFinalNewline(captured.str());
      row.error = WithoutFinalNewline(messages.str());
    } else {
      context.out << "\n";
    }
    row.status = status;
    highest = std::max(highest, status);
    if (status != kExitDone && parsed.stopOnError) stopped = true;
    rows.push_back(std::move(row));
  }
  if (json) {
    // Put together as text because each row's output is already a JSON document: it goes in
    // unquoted, or as null when the command printed nothing, while the other texts pass through
    // JsonQuote.
    std::string document = "{\n  \"installations\": [";
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const Row& row = rows[i];
      document += i ? ",\n    {" : "\n    {";
      document += "\"folder\": " + JsonQuote(row.folder);
      document += ", \"result\": " + JsonQuote(row.status ? ResultWord(*row.status) : "not run");
      document += ", \"status\": " + (row.status ? std::to_string(*row.status) : "null");
      document += ", \"changed\": " + JsonQuote(row.changed);
      if (!row.error.empty()) document += ", \"error\": " + JsonQuote(row.error);
      document += ", \"output\": " + (row.output.empty() ? "null" : row.output) + "}";
    }
    document += rows.empty() ? "]\n}\n" : "\n  ]\n}\n";
    context.out << document;
    return highest;
  }
  // The length of the heading "folder", which is the least width of that column.
  std::size_t width = 6;
  for (const Row& row : rows) width = std::max(width, row.folder.size());
  const auto cell = [](const std::string& text, std::size_t size) {
    // The comparison guards the subtraction, which is unsigned and would wrap to a huge count for
    // a text longer than its cell.
    return text + std::string(size > text.size() ? size - text.size() : 0, ' ');
  };
  // 10 is the length of "file error", the longest of the result words.
  context.out << cell("folder", width) << "  " << cell("result", 10) << "  changed\n";
  for (const Row& row : rows) {
    context.out << Foreign{cell(row.folder, width)} << "  "
                << cell(row.status ? ResultWord(*row.status) : "not run", 10) << "  "
                << Foreign{row.changed} << "\n";
  }
  return highest;
}

}  // namespace

namespace {

int Run(CliContext& context, const std::vector<std::string>& argv) {
  ParsedLine parsed;
  try {
    parsed = Parse(argv);
  } catch (const UsageError& usage) {
    // Parse threw before it returned anything, so --json is looked for on its own; without that
    // the error would come out without its document.
    GlobalOptions asked;
    asked.json = AsksForJson(argv);
    context.SetOptions(asked);
    return Usage(context, usage.what());
  }
  context.SetOptions(parsed.global);
  // Help comes before the version and before the test for a missing command, so --help works
  // alone. It needs a line that parses, though: an unknown option is reported first.
  if (parsed.help) {
    if (parsed.command)
      PrintCommandHelp(context.out, *parsed.command);
    else
      PrintHelp(context.out);
    return kExitDone;
  }
  if (parsed.version) {
    context.out << kProgramName << " " << kVersion << "\n";
    return kExitDone;
  }
  if (!parsed.command) return Usage(context, "no command given");
  // --all takes this way even when it finds a single installation, so the form of the output does
  // not depend on how many there are.
  if (parsed.all || parsed.targets.size() > 1) return RunOnEach(context, parsed, context.in);
  return RunOne(context, *parsed.command, parsed.invocation, nullptr);
}

}  // namespace

// Runs one command line from start to end and returns the exit status. The context is closed
// before the return, and both sinks are finished first, since only then is it known whether the
// output was written.
int RunCli(const std::vector<std::string>& argv, std::istream& in, std::ostream& out,
           std::ostream& err) {
  int status = kExitDone;
  std::optional<std::string> unwritten;
  {
    CliContext context({}, in, out, err);
    status = Run(context, argv);
    unwritten = context.out.Finish();
    if (unwritten) {
      // Whatever the command did, a script reading its output did not get it.
      context.err.Message("cannot write standard output: " + *unwritten);
      status = kExitFile;
    }
    // Finished after the output, so that a message about unwritten output still gets through.
    context.err.Finish();
  }
  return status;
}

}  // namespace vosk::cli
