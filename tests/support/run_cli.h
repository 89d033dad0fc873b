// Runs voskedit-cli in-process and keeps what it printed.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "tests/support/game_fixture.h"

namespace vosk::testing {

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

inline CliRun RunCliWith(std::vector<std::string> args, const std::string& input = {}) {
  args.insert(args.begin(), "voskedit-cli");
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  CliRun run;
  run.status = cli::RunCli(args, in, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

// The same with --game-folder set to the fixture's folder.
inline CliRun RunCliInGame(const GameFixture& game, std::vector<std::string> args,
                           const std::string& input = {}) {
  args.insert(args.begin(), {"--game-folder", game.hostFolder()});
  return RunCliWith(std::move(args), input);
}

}  // namespace vosk::testing
