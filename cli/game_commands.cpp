// where, get: what the editor finds of the game.
#include <ostream>

#include "cli/commands.h"

namespace vosk::cli {

int RunWhere(CliContext& context, const Invocation& invocation) {
  if (!invocation.args.empty()) throw UsageError("where takes no arguments");
  session::Session& game = context.game();
  context.out << ToTerminal(game.gameFolder()) << "\n"
              << game.installation().HostPath(game.gameFolder()) << "\n";
  return kExitDone;
}

int RunGet(CliContext& context, const Invocation& invocation) {
  if (invocation.args.size() != 1 || invocation.args[0].empty()) {
    throw UsageError("get takes one key");
  }
  const std::optional<std::string> value = context.game().ReadValue(invocation.args[0]);
  context.out << ToTerminal(value.value_or("")) << "\n";
  return kExitDone;
}

}  // namespace vosk::cli
