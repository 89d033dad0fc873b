#include "cli/command_table.h"

#include "cli/commands.h"

namespace vosk::cli {
namespace {

using K = ArgKind;

constexpr CommandOption kSettingsOptions[] = {
    {"show-passwords", nullptr, K::kNone, "show passwords instead of ********"},
};
constexpr CommandOption kPlayerOptions[] = {
    {"name", "TEXT", K::kText, "the player's new name (at most 15 characters)"},
    {"macro", "I=TEXT", K::kText, "macro I (1 to 10) becomes TEXT (at most 39 characters)"},
};

constexpr ArgKind kKey[] = {K::kSettingKey};
constexpr ArgKind kAssignments[] = {K::kSettingAssignment};
constexpr ArgKind kPasswordKind[] = {K::kPasswordKind};
constexpr ArgKind kSlot[] = {K::kSlot};
constexpr ArgKind kTwoSlots[] = {K::kSlot, K::kSlot};
constexpr ArgKind kAddress[] = {K::kAddress};
constexpr ArgKind kCommandName[] = {K::kText};

constexpr Command kCommands[] = {
    {"where", "", "the game folder as found, then the host folder", {}, {}, RunWhere},
    {"get", "KEY", "the value of KEY in vosk.cfg", {}, kKey, RunGet},
    {"settings",
     "[--show-passwords]",
     "the 22 server settings as KEY=VALUE lines",
     kSettingsOptions,
     {},
     RunSettings},
    {"set",
     "KEY=VALUE ...",
     "change server settings as the panel's Save does",
     {},
     kAssignments,
     RunSet},
    {"password",
     "game|squad",
     "change the login or squad password, read from standard input",
     {},
     kPasswordKind,
     RunPassword},
    {"player", "N [--name TEXT] [--macro I=TEXT]...",
     "show player N's name and macros, or edit and save them", kPlayerOptions, kSlot, RunPlayer},
    {"transfer",
     "SRC DST",
     "copy player SRC's settings onto player DST",
     {},
     kTwoSlots,
     RunTransfer},
    {"token", "ADDRESS", "the direct-IP token for ADDRESS", {}, kAddress, RunToken},
    {"direct-ip",
     "ADDRESS",
     "make the game join ADDRESS (as \"Direct IP\")",
     {},
     kAddress,
     RunDirectIp},
    {"restore",
     "",
     "put the game's own start pages back (as \"Restore Default\")",
     {},
     {},
     RunRestore},
    {"help", "[COMMAND]", "this help, or a command's", {}, kCommandName, RunHelp},
};

}  // namespace

std::span<const Command> Commands() {
  return kCommands;
}

const Command* FindCommand(std::string_view name) {
  for (const Command& command : kCommands) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

}  // namespace vosk::cli
