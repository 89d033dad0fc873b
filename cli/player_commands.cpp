// player, transfer: the individual settings panel and the settings transfer for scripts.
#include <array>
#include <optional>
#include <ostream>

#include "cli/cli.h"
#include "gamefolder/file_error.h"
#include "players/player_slots.h"
#include "servercfg/config_file.h"
#include "servercfg/server_settings.h"

namespace vosk::cli {
namespace {

int RequirePlayerNumber(const std::string& word) {
  const std::optional<int> slot = players::ParsePlayerNumber(word);
  if (!slot) throw Refusal(players::kInvalidPlayerNumber);
  return *slot;
}

struct SlotEdits {
  std::optional<std::string> name;
  std::array<std::optional<std::string>, players::kMacroCount> macros;
  bool any = false;
};

SlotEdits ParseEdits(const std::vector<std::string>& args) {
  SlotEdits edits;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& option = args[i];
    if (option != "--name" && option != "--macro") throw UsageError("unknown option " + option);
    if (i + 1 >= args.size()) throw UsageError(option + " needs a value");
    const std::string& value = args[++i];
    edits.any = true;
    if (option == "--name") {
      if (value.size() > static_cast<std::size_t>(players::kNameWidth)) {
        throw UsageError("a player name holds at most 15 characters");
      }
      edits.name = value;
      continue;
    }
    const std::size_t equals = value.find('=');
    const std::string number = value.substr(0, equals);
    int macro = 0;
    if (equals != std::string::npos && !number.empty() && number.size() <= 2 &&
        number.find_first_not_of("0123456789") == std::string::npos && number[0] != '0') {
      macro = std::stoi(number);
    }
    if (macro < 1 || macro > players::kMacroCount) {
      throw UsageError("--macro takes I=TEXT with I from 1 to 10");
    }
    std::string text = value.substr(equals + 1);
    if (text.size() > static_cast<std::size_t>(players::kMacroWidth)) {
      throw UsageError("a macro holds at most 39 characters");
    }
    edits.macros[macro - 1] = std::move(text);
  }
  return edits;
}

void PrintSlot(std::ostream& out, const players::SlotTexts& texts) {
  out << "name=" << ToTerminal(texts.name) << "\n";
  for (int i = 1; i <= players::kMacroCount; ++i) {
    out << "macro" << i << "=" << ToTerminal(texts.macros[i - 1]) << "\n";
  }
}

int Player(CliContext& context, const std::vector<std::string>& args) {
  if (args.empty()) throw UsageError("player takes a player number");
  const SlotEdits edits = ParseEdits(args);
  const std::string folder = RequireGameFolder(context.installation);
  const int slot = RequirePlayerNumber(args[0]);

  players::SlotTexts texts = players::LoadPlayerSlot(context.installation, folder, slot);
  if (!edits.any) {
    PrintSlot(context.out, texts);
    return kExitDone;
  }
  if (edits.name) texts.name = *edits.name;
  for (int i = 0; i < players::kMacroCount; ++i) {
    if (edits.macros[i]) texts.macros[i] = *edits.macros[i];
  }

  // The configuration as start-up leaves it (a missing vosk.cfg is created by the key reader),
  // read before the profile is written so an unreadable file stops the command early.
  servercfg::ServerState server;
  server.config.configPath = folder + servercfg::kConfigFileName;
  servercfg::LoadServerSettings(context.installation, server);
  servercfg::LoadConfigText(context.installation, server.config);

  players::SavePlayerSlot(context.installation, folder, slot, texts);
  servercfg::RewritePasswordLines(server);
  servercfg::SaveConfigText(context.installation, server.config);
  return kExitDone;
}

int Transfer(CliContext& context, const std::vector<std::string>& args) {
  if (args.size() != 2) throw UsageError("transfer takes two player numbers");
  RequireGameFolder(context.installation);
  const int source = RequirePlayerNumber(args[0]);
  const int target = RequirePlayerNumber(args[1]);
  players::CopySettingsBlock(context.installation, source, target);
  return kExitDone;
}

const CommandRegistration kPlayer{{"player", "player N [--name TEXT] [--macro I=TEXT]...",
                                   "show player N's name and macros, or edit and save them", Player,
                                   60}};
const CommandRegistration kTransfer{
    {"transfer", "transfer SRC DST", "copy player SRC's settings onto player DST", Transfer, 70}};

}  // namespace
}  // namespace vosk::cli
