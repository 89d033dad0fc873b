// voskedit-cli: the editor's operations for scripts and server admins. Each subsystem's
// commands live in their own file and register themselves with a CommandRegistration.
#pragma once

#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "gamefolder/installation.h"

namespace vosk::cli {

enum ExitStatus { kExitDone = 0, kExitRefused = 1, kExitUsage = 2, kExitFile = 3 };

// A command line that does not fit the command's usage.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CliContext {
  const Installation& installation;
  std::istream& in;
  std::ostream& out;  // results, UTF-8
  std::ostream& err;  // messages, UTF-8
};

// `args` are the words after the command name, converted to the game's code page.
using CommandFunction = int (*)(CliContext& context, const std::vector<std::string>& args);

struct CliCommand {
  const char* name;
  const char* usage;    // "set KEY=VALUE ..."
  const char* summary;  // one line for --help
  CommandFunction run;
  int order;  // place in --help
};

struct CommandRegistration {
  explicit CommandRegistration(const CliCommand& command);
};

// Bytes in the game's code page to the terminal's UTF-8, and back.
std::string ToTerminal(const std::string& bytes);
std::string FromTerminal(const std::string& utf8);

// The whole program, in-process: parses the options, picks the installation, runs the
// command and turns failures into messages and exit statuses.
int RunCli(const std::vector<std::string>& argv, std::istream& in, std::ostream& out,
           std::ostream& err);

}  // namespace vosk::cli
