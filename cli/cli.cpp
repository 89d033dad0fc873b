#include "cli/cli.h"

#include <algorithm>
#include <iostream>
#include <map>

#include "gamefolder/codepage.h"
#include "gamefolder/file_error.h"

namespace vosk::cli {
namespace {

std::map<std::string, CliCommand>& Commands() {
  static std::map<std::string, CliCommand> commands;
  return commands;
}

constexpr const char* kVersion = "voskedit-cli 3.0.0";

void PrintHelp(std::ostream& out) {
  out << "Usage: voskedit-cli [--prefix DIR | --game-folder DIR] COMMAND [ARGS]\n"
         "Reads and rewrites the files of an installed Iron Marsh.\n\n"
         "Options:\n"
         "  --prefix DIR        use that Wine prefix (default: the registry on Windows,\n"
         "                      else $WINEPREFIX, else ~/.wine)\n"
         "  --game-folder DIR   use that folder as the game folder, no registry\n"
         "  --help              show this help\n"
         "  --version           show the version\n\n"
         "Commands:\n";
  std::vector<const CliCommand*> sorted;
  for (const auto& [name, command] : Commands()) sorted.push_back(&command);
  std::sort(sorted.begin(), sorted.end(),
            [](const CliCommand* a, const CliCommand* b) { return a->order < b->order; });
  for (const CliCommand* command : sorted) {
    std::string usage = command->usage;
    out << "  " << usage;
    if (usage.size() < 30)
      out << std::string(30 - usage.size(), ' ');
    else
      out << "\n" << std::string(32, ' ');
    out << command->summary << "\n";
  }
  out << "\nExit status: 0 done; 1 refused; 2 usage; 3 a file could not be read or written.\n";
}

int Usage(std::ostream& err, const std::string& message) {
  err << "voskedit-cli: " << message << "\nTry 'voskedit-cli --help'.\n";
  return kExitUsage;
}

}  // namespace

CommandRegistration::CommandRegistration(const CliCommand& command) {
  Commands()[command.name] = command;
}

// A Windows console takes the system code page itself.
#ifdef _WIN32
std::string ToTerminal(const std::string& bytes) {
  return bytes;
}
std::string FromTerminal(const std::string& text) {
  return text;
}
#else
std::string ToTerminal(const std::string& bytes) {
  return Cp1252ToUtf8(bytes);
}
std::string FromTerminal(const std::string& utf8) {
  return Utf8ToCp1252(utf8);
}
#endif

int RunCli(const std::vector<std::string>& argv, std::istream& in, std::ostream& out,
           std::ostream& err) {
  std::optional<std::string> prefix;
  std::optional<std::string> gameFolder;
  std::size_t i = 1;
  for (; i < argv.size(); ++i) {
    const std::string& word = argv[i];
    if (word == "--help" || word == "-h") {
      PrintHelp(out);
      return kExitDone;
    }
    if (word == "--version") {
      out << kVersion << "\n";
      return kExitDone;
    }
    if (word == "--prefix" || word == "--game-folder") {
      if (i + 1 >= argv.size()) return Usage(err, word + " needs a folder");
      if (prefix || gameFolder) return Usage(err, "give at most one of --prefix and --game-folder");
      (word == "--prefix" ? prefix : gameFolder) = argv[++i];
      continue;
    }
    if (word.rfind("--", 0) == 0) return Usage(err, "unknown option " + word);
    break;
  }
  if (i >= argv.size()) return Usage(err, "no command given");
  const auto found = Commands().find(argv[i]);
  if (found == Commands().end()) return Usage(err, "unknown command " + argv[i]);
  std::vector<std::string> args;
  for (std::size_t k = i + 1; k < argv.size(); ++k) args.push_back(FromTerminal(argv[k]));

  try {
    std::unique_ptr<Installation> installation;
    if (gameFolder) {
      installation = MakeFolderInstallation(*gameFolder);
    } else {
#ifdef _WIN32
      if (prefix) return Usage(err, "--prefix is for Wine; on Windows the registry is used");
#endif
      installation = MakeSystemInstallation(prefix);
    }
    CliContext context{*installation, in, out, err};
    return found->second.run(context, args);
  } catch (const UsageError& usage) {
    return Usage(err, usage.what());
  } catch (const Refusal& refusal) {
    err << refusal.what() << "\n";
    return kExitRefused;
  } catch (const FileError& error) {
    err << error.what() << "\n";
    return kExitFile;
  } catch (const std::exception& error) {
    err << "voskedit-cli: " << error.what() << "\n";
    return kExitFile;
  }
}

}  // namespace vosk::cli
