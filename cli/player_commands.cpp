// player, transfer: the individual settings panel and the settings transfer for scripts.
#include <array>
#include <optional>
#include <ostream>

#include "cli/commands.h"
#include "cli/output.h"
#include "gamefolder/file_error.h"
#include "players/player_slots.h"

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

SlotEdits ParseEdits(const Invocation& invocation) {
  SlotEdits edits;
  if (const auto found = invocation.options.find("name"); found != invocation.options.end()) {
    const std::string& value = found->second.back();
    if (value.size() > static_cast<std::size_t>(players::kNameWidth)) {
      throw UsageError("a player name holds at most 15 characters");
    }
    edits.name = value;
    edits.any = true;
  }
  if (const auto found = invocation.options.find("macro"); found != invocation.options.end()) {
    for (const std::string& value : found->second) {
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
      edits.any = true;
    }
  }
  return edits;
}

void PrintSlot(CliContext& context, int slot, const players::SlotTexts& texts) {
  if (context.options().json) {
    Json macros = Json::Array();
    for (const std::string& macro : texts.macros)
      macros.Add(Json::String(context.ToTerminal(macro)));
    context.out << Json::Object()
                       .Set("player", Json::String(std::to_string(slot)))
                       .Set("name", Json::String(context.ToTerminal(texts.name)))
                       .Set("macros", std::move(macros))
                       .Dump();
    return;
  }
  const bool terminal = IsTerminal(context.out);
  context.out << "name=" << ForDisplay(context.ToTerminal(texts.name), terminal) << "\n";
  for (int i = 1; i <= players::kMacroCount; ++i) {
    context.out << "macro" << i << "="
                << ForDisplay(context.ToTerminal(texts.macros[i - 1]), terminal) << "\n";
  }
}

}  // namespace

int RunPlayer(CliContext& context, const Invocation& invocation) {
  if (invocation.args.empty()) throw UsageError("player takes a player number");
  if (invocation.args.size() > 1) throw UsageError("unknown option " + invocation.args[1]);
  const SlotEdits edits = ParseEdits(invocation);
  session::Session& game = context.game();
  const int slot = RequirePlayerNumber(invocation.args[0]);

  players::SlotTexts texts = game.LoadSlot(slot);
  if (!edits.any) {
    PrintSlot(context, slot, texts);
    return kExitDone;
  }
  if (edits.name) texts.name = *edits.name;
  for (int i = 0; i < players::kMacroCount; ++i) {
    if (edits.macros[i]) texts.macros[i] = *edits.macros[i];
  }
  // Only the slot: a script has no pending password change, so vosk.cfg is left alone.
  game.SavePlayerSlot(slot, texts);
  for (const std::string& warning : game.TakeHistoryWarnings()) {
    context.err << kProgramName << ": " << warning << "\n";
  }
  return kExitDone;
}

int RunTransfer(CliContext& context, const Invocation& invocation) {
  if (invocation.args.size() != 2) throw UsageError("transfer takes two player numbers");
  session::Session& game = context.game();
  const int source = RequirePlayerNumber(invocation.args[0]);
  const int target = RequirePlayerNumber(invocation.args[1]);
  game.TransferSettings(source, target);
  for (const std::string& warning : game.TakeHistoryWarnings()) {
    context.err << kProgramName << ": " << warning << "\n";
  }
  return kExitDone;
}

}  // namespace vosk::cli
