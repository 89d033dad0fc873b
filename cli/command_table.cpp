/*
 * Holds the command line's grammar as constant data: per command, its options, the kinds of its
 * positional words, its help text and the handler to call. The small arrays come first because the
 * rows of the command table only view them through spans. Callers reach the data through three
 * accessors: two hand out a whole table, the third looks up one row by name. Nothing here parses
 * words or runs a command, and nothing changes after compilation, so no call order is needed.
 */
#include "cli/command_table.h"

#include "cli/commands.h"

namespace vosk::cli {
namespace {

using K = ArgKind;

// The fields go by position: long name without dashes, value name, kind, help. A null value name
// marks a flag and goes with kNone; a flag that was given appears in Invocation::options as its
// name with one empty string.
constexpr CommandOption kInstallsOptions[] = {
    {"verbose", nullptr, K::kNone,
     "also every prefix looked at that does not hold the game, and why"},
};
constexpr CommandOption kGetOptions[] = {
    {"show-passwords", nullptr, K::kNone, "show a password instead of ********"},
};
constexpr CommandOption kSettingsOptions[] = {
    {"show-passwords", nullptr, K::kNone, "show passwords instead of ********"},
    {"names", nullptr, K::kNone, "add the entry names of the list settings"},
};
// The adjacent literals in the stdin help are joined into one string, so the space that ends each
// piece is what keeps the words apart.
constexpr CommandOption kSetOptions[] = {
    {"dry-run", nullptr, K::kNone, "print the change as a unified diff of vosk.cfg; write nothing"},
    {"show-passwords", nullptr, K::kNone, "show passwords instead of ******** in what is printed"},
    {"stdin", nullptr, K::kNone,
     "read the value of one password KEY from standard input (keeps it out of the process list "
     "and the shell's history; prefer it to KEY=VALUE for passwords)"},
    {"yes", nullptr, K::kNone, "overwrite a vosk.cfg that another program changed meanwhile"},
};
constexpr CommandOption kPasswordOptions[] = {
    {"yes", nullptr, K::kNone, "overwrite a vosk.cfg that another program changed meanwhile"},
};
// Both options carry a value, so each has a value name and kText. Values collect per name: --macro
// 1=x --macro 2=y reaches the handler as "macro" with {"1=x", "2=y"}. The limits of 15 and 39
// characters are only help text here; this table enforces nothing.
constexpr CommandOption kPlayerOptions[] = {
    {"name", "TEXT", K::kText, "the player's new name (at most 15 characters)"},
    {"macro", "I=TEXT", K::kText, "macro I (1 to 10) becomes TEXT (at most 39 characters)"},
};

// One list serves the plain listing, show, diff and --purge. CommandOption has no field for which
// form an option belongs to, so the help text has to say it.
constexpr CommandOption kHistoryOptions[] = {
    {"purge", nullptr, K::kNone,
     "remove every kept version of this installation's files (asks; --yes elsewhere)"},
    {"yes", nullptr, K::kNone, "with --purge: remove them without asking"},
    {"show-passwords", nullptr, K::kNone,
     "show and diff: show passwords instead of ******** in vosk.cfg"},
    {"verbose", nullptr, K::kNone,
     "also say how each version is kept (linked: the earlier file itself; copied) and where"},
};
constexpr CommandOption kCheckOptions[] = {
    {"fix", nullptr, K::kNone, "make every lone LF line end CR LF (nothing else); kept in history"},
    {"dry-run", nullptr, K::kNone, "with --fix: print the change as a unified diff; write nothing"},
    {"yes", nullptr, K::kNone, "overwrite a vosk.cfg that another program changed meanwhile"},
    {"show-passwords", nullptr, K::kNone, "show passwords instead of ******** in the diff"},
};
// The word before the colon in each help text names the preset actions the option is meant for;
// the row itself accepts the same five names whatever the action.
constexpr CommandOption kPresetOptions[] = {
    {"with-passwords", nullptr, K::kNone, "save: keep the passwords in the preset too"},
    {"show-passwords", nullptr, K::kNone, "show, apply: show passwords instead of ********"},
    {"dry-run", nullptr, K::kNone, "apply: print the change as a unified diff; write nothing"},
    {"yes", nullptr, K::kNone, "apply: overwrite a vosk.cfg another program changed meanwhile"},
    {"replace", nullptr, K::kNone, "import: replace a preset of the same name"},
};
// The value of --to is kText and not kSlot, because it numbers a history entry and is not bound to
// 1 to 5.
constexpr CommandOption kUndoOptions[] = {
    {"to", "N", K::kText, "put back entry N of 'history' instead of the newest"},
    {"yes", nullptr, K::kNone,
     "put it back even when another program changed the file since, or when the entry is "
     "unchecked"},
};

// These arrays give the kind of each positional word in order, not how many words are allowed: set
// takes several assignments with one entry, and preset save takes keys beyond its two.
constexpr ArgKind kKey[] = {K::kSettingKey};
constexpr ArgKind kAssignments[] = {K::kSettingAssignment};
constexpr ArgKind kPasswordKind[] = {K::kPasswordKind};
constexpr ArgKind kSlot[] = {K::kSlot};
constexpr ArgKind kTwoSlots[] = {K::kSlot, K::kSlot};
constexpr ArgKind kAddress[] = {K::kAddress};
constexpr ArgKind kCommandName[] = {K::kText};
constexpr ArgKind kFile[] = {K::kFile};
constexpr ArgKind kHistoryWords[] = {K::kHistoryWord};
constexpr ArgKind kPresetWords[] = {K::kPresetAction, K::kText};
constexpr ArgKind kNumber[] = {K::kText};

// Each row is name, synopsis, summary, options, argument kinds, handler. The first three are all
// plain strings, so swapping them still compiles. Empty braces make an empty span, for a command
// without options or without positional words. Row order is visible to users, since help lists the
// commands in it.
constexpr Command kCommands[] = {
    {"installs",
     "[--verbose]",
     "every installation found, numbered (WINEPREFIX, ~/.wine, Steam, Lutris, ..., the folder "
     "chosen in the window; on Windows the registry's); * in use",
     kInstallsOptions,
     {},
     RunInstalls},
    {"choose",
     "N",
     "remember installation N of 'installs' for both programs, as 'voskedit --choose' does",
     {},
     kNumber,
     RunChoose},
    {"where", "", "the game folder as found, then the host folder", {}, {}, RunWhere},
    {"get", "KEY [--show-passwords]", "the value of KEY in vosk.cfg", kGetOptions, kKey, RunGet},
    {"settings",
     "[--show-passwords] [--names]",
     "the 22 server settings as KEY=VALUE lines",
     kSettingsOptions,
     {},
     RunSettings},
    {"set", "[--dry-run] KEY=VALUE ... | --stdin KEY",
     "change server settings as the panel's Save does", kSetOptions, kAssignments, RunSet},
    {"password", "game|squad",
     "change login_password (game) or squad_password (squad), read from standard input",
     kPasswordOptions, kPasswordKind, RunPassword},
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
    {"check",
     "[--fix [--dry-run]]",
     "what in vosk.cfg the game reads otherwise than it looks, by line; exit 1 with findings",
     kCheckOptions,
     {},
     RunCheck},
    {"preset",
     "save NAME [KEY...] | list | show NAME | apply NAME [--dry-run] | delete NAME | "
     "export NAME | import FILE [NAME]",
     "named sets of server settings, kept in the user's data folder and applied as 'set'",
     kPresetOptions, kPresetWords, RunPreset},
    {"history", "[FILE] [--purge [--yes]] [--verbose] | show N [FILE] | diff N [M] [FILE]",
     "the earlier versions of vosk.cfg and voskplyr.sav kept before each save; one of them, or "
     "the difference between two (or one and the file now)",
     kHistoryOptions, kHistoryWords, RunHistory},
    {"undo", "[FILE] [--to N] [--yes]", "put an earlier version of FILE back (the newest first)",
     kUndoOptions, kFile, RunUndo},
    {"help", "[COMMAND]", "this help, or a command's", {}, kCommandName, RunHelp},
};

// One kind of failure gives one status in every command, with or without --json.
constexpr ExitStatusRow kExitStatuses[] = {
    {kExitDone, "done, also when there was nothing to change (\"no change\")"},
    {kExitRefused,
     "refused: a value or a state the program does not take (too long, out of range, a "
     "character the code page lacks, not on the list, a key or the game not found, nothing to "
     "undo, a file changed by another program)"},
    {kExitUsage,
     "usage: the command's grammar does not know it (an unknown command or option, a key set "
     "does not take, a player number other than 1 to 5, a macro other than 1 to 10, a missing "
     "argument)"},
    {kExitFile, "a file, standard input or standard output could not be read or written"},
};

}  // namespace

// One row per ExitStatus value, 0 to 3; a new enumerator needs its own row to be explained.
std::span<const ExitStatusRow> ExitStatuses() {
  return kExitStatuses;
}

// The span views a static array, so it and pointers to its rows stay valid for the whole run.
std::span<const Command> Commands() {
  return kCommands;
}

// Returns the row in the table itself, not a copy; callers must not free it.
const Command* FindCommand(std::string_view name) {
  for (const Command& command : kCommands) {
    // Compares the whole name, case included: "undo" matches, "Undo" and "und" do not. If two rows
    // shared a name, the earlier one would win.
    if (name == command.name) return &command;
  }
  // Reached for an unknown name and also for an empty one, as no row has an empty name; callers
  // must test for null before using the result.
  return nullptr;
}

}  // namespace vosk::cli
