// Runs voskedit-cli in-process and keeps what it printed.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "tests/support/game_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace vosk::testing {

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

// The history of every in-process run goes to one folder of this test program, never to the
// user's own state folder.
inline const std::string& TestStateFolder() {
  static TempDir folder;
#ifdef _WIN32
  static ScopedEnv state("LOCALAPPDATA", folder.path());
#else
  static ScopedEnv state("XDG_STATE_HOME", folder.path());
#endif
  return folder.path();
}

inline CliRun RunCliWith(std::vector<std::string> args, const std::string& input = {}) {
  TestStateFolder();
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
