// voskedit-cli: the editor's operations for scripts and server admins, over the same session
// operations as the window. The commands are one explicit table (command_table.h).
#pragma once

#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cli/output.h"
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
  void SetOptions(GlobalOptions options) { options_ = std::move(options); }
  // The files' text rule: the session's code page once a session is made, else Windows-1252
  // (the commands that need no game).
  const Codec& codec() const;
  // Bytes in the files' code page to the terminal's UTF-8, and back (Refusal naming a character
  // the code page cannot hold).
  std::string ToTerminal(const std::string& bytes) const { return codec().ToUtf8(bytes); }
  std::string FromTerminal(const std::string& utf8) const { return codec().FromUtf8(utf8); }
  // The time of the newest version the history keeps of this installation ("" for none), and
  // the summaries of those kept after such a time: what a command changed.
  std::string NewestKept();
  std::string KeptSince(const std::string& mark);
  // The options as the installation's choice takes them (with $WINEPREFIX).
  ExplicitOptions ExplicitFromOptions() const;
  // A failure the command reports itself: each line as a message on standard error and, with
  // --json, the error document on standard output. Returns `status`.
  int Fail(int status, const std::vector<std::string>& lines, std::string_view file = {});
  int Fail(int status, const std::string& message, std::string_view file = {}) {
    return Fail(status, std::vector<std::string>{message}, file);
  }
  // With --json, the document; else nothing. For the commands whose text output is a message
  // or two, so that a script reading JSON gets what was done.
  void Document(const Json& document) {
    if (options_.json) out.Document(document);
  }
  // The warnings the history left (on standard error), also returned for a JSON document.
  std::vector<std::string> Warn(std::vector<std::string> warnings);

  std::istream& in;
  Sink out;  // results, UTF-8
  Sink err;  // messages, UTF-8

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
