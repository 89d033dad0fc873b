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

// A number other than 1 to 5 is not in the command's grammar, as macro 11 is not.
int RequirePlayerNumber(const std::string& word) {
  const std::optional<int> slot = players::ParsePlayerNumber(word);
  if (!slot) throw UsageError(players::kInvalidPlayerNumber);
  return *slot;
}

// What the options ask to change. An unset optional leaves the field as it is, while an empty
// string replaces it with empty text. `any` tells RunPlayer whether to write or only print.
struct SlotEdits {
  std::optional<std::string> name;
  std::array<std::optional<std::string>, players::kMacroCount> macros;
  bool any = false;
};

SlotEdits ParseEdits(const Invocation& invocation) {
  SlotEdits edits;
  if (const auto found = invocation.options.find("name"); found != invocation.options.end()) {
    // When --name is given several times, the last one counts. The width is compared with the
    // number of bytes in the value.
    const std::string& value = found->second.back();
    if (value.size() > static_cast<std::size_t>(players::kNameWidth)) {
      throw Refusal("a player name holds at most 15 characters");
    }
    edits.name = value;
    edits.any = true;
  }
  if (const auto found = invocation.options.find("macro"); found != invocation.options.end()) {
    for (const std::string& value : found->second) {
      // Splits at the first '=' only, so the text may hold more of them: "3=a=b" sets macro 3 to
      // "a=b". Without any '=' the number stays 0 and is refused below.
      const std::size_t equals = value.find('=');
      const std::string number = value.substr(0, equals);
      int macro = 0;
      // At most two digits reach stoi, so it can neither overflow nor throw. "03" is refused for
      // its leading zero, while "11" passes here and fails the range check.
      if (equals != std::string::npos && !number.empty() && number.size() <= 2 &&
          number.find_first_not_of("0123456789") == std::string::npos && number[0] != '0') {
        macro = std::stoi(number);
      }
      if (macro < 1 || macro > players::kMacroCount) {
        throw UsageError("--macro takes I=TEXT with I from 1 to 10");
      }
      std::string text = value.substr(equals + 1);
      if (text.size() > static_cast<std::size_t>(players::kMacroWidth)) {
        throw Refusal("a macro holds at most 39 characters");
      }
      // Macros count from 1 for the user and from 0 in the array, so macro 10 lands at index 9. A
      // later --macro for the same number replaces the earlier one.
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
    context.out.Document(Json::Object()
                             .Set("player", Json::Number(slot))
                             .Set("name", Json::String(context.ToTerminal(texts.name)))
                             .Set("macros", std::move(macros)));
    return;
  }
  // Foreign holds only a view, so the converted text is made and printed within one statement.
  // Empty texts still get their line, which keeps the output at one name and kMacroCount macros.
  context.out << "name=" << Foreign{context.ToTerminal(texts.name)} << "\n";
  for (int i = 1; i <= players::kMacroCount; ++i) {
    context.out << "macro" << i << "=" << Foreign{context.ToTerminal(texts.macros[i - 1])} << "\n";
  }
}

// What a write did, for --json: the file written (when it was) and the warnings left.
Json WriteDocument(Json changes, const std::vector<std::string>& warnings,
                   session::SaveStatus status, const std::string& file) {
  // "files" is an empty list unless the status is kSaved, so a script can tell a write from a run
  // that left the file alone.
  return Json::Object()
      .Set("changes", std::move(changes))
      .SetTexts("warnings", warnings)
      .SetTexts("files", status == session::SaveStatus::kSaved ? std::vector{file}
                                                               : std::vector<std::string>{});
}

void AddFieldChange(const CliContext& context, Json& changes, std::string_view field,
                    const std::string& before, const std::string& after) {
  // The stored texts are compared, before conversion for the terminal. A field set to the value it
  // already had is left out, so "changes" may be an empty array.
  if (before == after) return;
  changes.Add(Json::Object()
                  .Set("field", Json::String(field))
                  .Set("before", Json::String(context.ToTerminal(before)))
                  .Set("after", Json::String(context.ToTerminal(after))));
}

}  // namespace

int RunPlayer(CliContext& context, const Invocation& invocation) {
  if (invocation.args.empty()) throw UsageError("player takes a player number");
  if (invocation.args.size() > 1) {
    throw UsageError("unknown option " + context.ToTerminal(invocation.args[1]));
  }
  const int slot = RequirePlayerNumber(invocation.args[0]);
  // The options are parsed before the game is opened, so a bad --macro or an overlong name ends
  // the command before the slot is loaded or saved.
  const SlotEdits edits = ParseEdits(invocation);
  session::Session& game = context.game();

  const players::SlotTexts before = game.LoadSlot(slot);
  if (!edits.any) {
    PrintSlot(context, slot, before);
    return kExitDone;
  }
  // Starts from the loaded texts because the whole slot is saved: fields without an option keep
  // their value, and `before` stays untouched for the list of changes.
  players::SlotTexts texts = before;
  if (edits.name) texts.name = *edits.name;
  for (int i = 0; i < players::kMacroCount; ++i) {
    if (edits.macros[i]) texts.macros[i] = *edits.macros[i];
  }
  // Only the slot: a script has no pending password change, so vosk.cfg is left alone.
  const session::SaveStatus status = game.SavePlayerSlot(slot, texts);
  // Taken after the save, and in both output modes, so that the warnings reach Warn even without
  // --json; the returned list goes into the document.
  const std::vector<std::string> warnings = context.Warn(game.TakeHistoryWarnings());
  if (context.options().json) {
    Json changes = Json::Array();
    AddFieldChange(context, changes, "name", before.name, texts.name);
    for (int i = 0; i < players::kMacroCount; ++i) {
      AddFieldChange(context, changes, "macro" + std::to_string(i + 1), before.macros[i],
                     texts.macros[i]);
    }
    context.out.Document(WriteDocument(std::move(changes), warnings, status, game.ProfileHostPath())
                             .Set("player", Json::Number(slot)));
  }
  return kExitDone;
}

int RunTransfer(CliContext& context, const Invocation& invocation) {
  if (invocation.args.size() != 2) throw UsageError("transfer takes two player numbers");
  const int source = RequirePlayerNumber(invocation.args[0]);
  const int target = RequirePlayerNumber(invocation.args[1]);
  session::Session& game = context.game();
  const session::SaveStatus status = game.TransferSettings(source, target);
  const std::vector<std::string> warnings = context.Warn(game.TakeHistoryWarnings());
  // The single change entry names the two players instead of listing fields with their old and new
  // texts, as RunPlayer does.
  context.Document(WriteDocument(Json::Array().Add(Json::Object()
                                                       .Set("from_player", Json::Number(source))
                                                       .Set("player", Json::Number(target))),
                                 warnings, status, game.ProfileHostPath()));
  return kExitDone;
}

}  // namespace vosk::cli
