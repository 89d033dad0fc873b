// voskedit-cli: the editor's operations for scripts and server admins, over the same session
// operations as the window. The commands are one explicit table (command_table.h).
#pragma once

#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "gamefolder/codepage.h"
#include "gamefolder/discovery.h"
#include "session/install_lock.h"
#include "session/session.h"

namespace vosk::cli {

enum ExitStatus { kExitDone = 0, kExitRefused = 1, kExitUsage = 2, kExitFile = 3 };

inline constexpr const char* kProgramName = "voskedit-cli";

// A command line that does not fit the command's usage.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The options before or after the command that every command understands.
struct GlobalOptions {
  std::optional<std::string> prefix;
  std::optional<std::string> gameFolder;
  std::optional<int> codePage;  // --code-page: the files' code page, in place of the system's
  bool json = false;
};

// A command's words once the options are parsed: its positional arguments (in the files' code
// page) and its own options by long name ("dry-run" -> {""}, "macro" -> {"1=x", "2=y"}).
struct Invocation {
  std::vector<std::string> args;
  std::map<std::string, std::vector<std::string>> options;

  bool Has(const std::string& name) const { return options.count(name) != 0; }
};

class CliContext {
 public:
  CliContext(GlobalOptions options, std::istream& in, std::ostream& out, std::ostream& err);
  ~CliContext();

  // The session on the installation the options name, made on first use.
  session::Session& session();
  // The session with the game found (Session::Open), for commands that need the game. For a
  // command that writes, the installation's lock is taken here, before the files are read, and
  // held until the context goes.
  session::Session& game();
  void SetWrites(bool writes) { writes_ = writes; }

  const GlobalOptions& options() const { return options_; }
  // The files' text rule: the session's code page once a session is made, else Windows-1252
  // (the commands that need no game).
  const Codec& codec() const;
  // Bytes in the files' code page to the terminal's UTF-8, and back (Refusal naming a character
  // the code page cannot hold).
  std::string ToTerminal(const std::string& bytes) const { return codec().ToUtf8(bytes); }
  std::string FromTerminal(const std::string& utf8) const { return codec().FromUtf8(utf8); }
  // The options as the installation's choice takes them (with $WINEPREFIX).
  ExplicitOptions ExplicitFromOptions() const;
  std::istream& in;
  std::ostream& out;  // results, UTF-8
  std::ostream& err;  // messages, UTF-8

 private:
  GlobalOptions options_;
  std::unique_ptr<session::Session> session_;
  bool writes_ = false;
  std::unique_ptr<session::InstallLock> lock_;
};

// The whole program, in-process: parses the options, runs the command and turns failures into
// messages and exit statuses.
int RunCli(const std::vector<std::string>& argv, std::istream& in, std::ostream& out,
           std::ostream& err);

}  // namespace vosk::cli
