// where, get: what the editor finds of the game.
#include <ostream>

#include "cli/cli.h"
#include "servercfg/config_file.h"

namespace vosk::cli {
namespace {

int Where(CliContext& context, const std::vector<std::string>& args) {
  if (!args.empty()) throw UsageError("where takes no arguments");
  const std::string folder = RequireGameFolder(context.installation);
  context.out << ToTerminal(folder) << "\n" << context.installation.HostPath(folder) << "\n";
  return kExitDone;
}

int Get(CliContext& context, const std::vector<std::string>& args) {
  if (args.size() != 1 || args[0].empty()) throw UsageError("get takes one key");
  const std::string folder = RequireGameFolder(context.installation);
  const std::string value = servercfg::ReadConfigValue(
      context.installation, folder + servercfg::kConfigFileName, args[0]);
  context.out << ToTerminal(value) << "\n";
  return kExitDone;
}

const CommandRegistration kWhere{
    {"where", "where", "the game folder as found, then the host folder", Where, 10}};
const CommandRegistration kGet{{"get", "get KEY", "the value of KEY in vosk.cfg", Get, 20}};

}  // namespace
}  // namespace vosk::cli
