// The one table of voskedit-cli's commands, in the order --help lists them. Dispatch, help,
// the man page and the shell completions are all made from it.
#pragma once

#include <span>
#include <string_view>

#include "cli/cli.h"

namespace vosk::cli {

// What a positional argument or an option's value is, for help and completions.
enum class ArgKind {
  kNone,
  kSettingKey,         // one of the 22 keys
  kSettingAssignment,  // KEY=VALUE
  kSlot,               // a player number 1-5
  kAddress,            // a dotted IPv4 address
  kFile,               // vosk.cfg or voskplyr.sav
  kPasswordKind,       // game or squad
  kText,
  kHistoryWord,   // FILE, or show / diff
  kPresetAction,  // save, list, show, apply, delete, export, import
};

struct CommandOption {
  const char* name;      // long name without "--"
  const char* argument;  // value's name in help ("TEXT"), or nullptr for a flag
  ArgKind kind;
  const char* help;
};

using CommandHandler = int (*)(CliContext& context, const Invocation& invocation);

struct Command {
  const char* name;
  const char* synopsis;  // the arguments after the name, as help shows them
  const char* summary;   // one line
  std::span<const CommandOption> options;
  std::span<const ArgKind> args;  // the kinds of the positional arguments, in order
  CommandHandler handler;
};

std::span<const Command> Commands();

// What each exit status means, for help and the man page.
struct ExitStatusRow {
  int status;
  const char* meaning;
};
std::span<const ExitStatusRow> ExitStatuses();
const Command* FindCommand(std::string_view name);

}  // namespace vosk::cli
