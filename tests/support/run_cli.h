// Runs voskedit-cli in-process and keeps what it printed.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"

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

}  // namespace vosk::testing
