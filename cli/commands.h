// The handlers of the command table, one file per part of the window they stand for.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "cli/cli.h"

namespace vosk::cli {

// game_commands.cpp
int RunInstalls(CliContext& context, const Invocation& invocation);
int RunWhere(CliContext& context, const Invocation& invocation);
int RunGet(CliContext& context, const Invocation& invocation);
int RunChoose(CliContext& context, const Invocation& invocation);
// The installations found, one "  N  launcher  prefix" line each, each line starting with "\n".
std::string DescribeFoundInstalls(const DiscoveryResult& found);
// server_commands.cpp
// After a read of vosk.cfg: the warning on standard error when the file has lone LF line ends.
void WarnOfLoneLineFeeds(CliContext& context, const session::Session& game);
// " (did you mean time_limit?)" when `key` (UTF-8) is a typo of one of the 22 keys, else "".
std::string KeyHint(std::string_view key);
int RunSettings(CliContext& context, const Invocation& invocation);
int RunSet(CliContext& context, const Invocation& invocation);
int RunPassword(CliContext& context, const Invocation& invocation);
// The outside-change question at the terminal (refused with --yes's hint elsewhere).
session::OutsideChangeQuestion AskAtTerminal(CliContext& context, bool yes);
// A line of vosk.cfg as a diff prints it: a password's value masked, text for the terminal.
std::string DiffLine(const CliContext& context, std::string_view line, bool showPasswords);
// player_commands.cpp
int RunPlayer(CliContext& context, const Invocation& invocation);
int RunTransfer(CliContext& context, const Invocation& invocation);
// directip_commands.cpp
int RunToken(CliContext& context, const Invocation& invocation);
int RunDirectIp(CliContext& context, const Invocation& invocation);
int RunRestore(CliContext& context, const Invocation& invocation);
// history_commands.cpp
int RunHistory(CliContext& context, const Invocation& invocation);
// check_commands.cpp
int RunCheck(CliContext& context, const Invocation& invocation);
// preset_commands.cpp
int RunPreset(CliContext& context, const Invocation& invocation);
int RunUndo(CliContext& context, const Invocation& invocation);
// cli.cpp
// Edit distance, for suggesting what a typo meant.
std::size_t Distance(std::string_view a, std::string_view b);
int RunHelp(CliContext& context, const Invocation& invocation);

}  // namespace vosk::cli
