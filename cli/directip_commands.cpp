// token, direct-ip, restore: the title panel's direct-IP buttons for scripts.
#include <ostream>

#include "cli/commands.h"
#include "directip/ip_token.h"
#include "directip/start_pages.h"
#include "gamefolder/file_error.h"

namespace vosk::cli {

int RunToken(CliContext& context, const Invocation& invocation) {
  if (invocation.args.size() != 1) throw UsageError("token takes one address");
  context.out << context.ToTerminal(directip::IPConvert(directip::CheckAddress(invocation.args[0])))
              << "\n";
  return kExitDone;
}

int RunDirectIp(CliContext& context, const Invocation& invocation) {
  if (invocation.args.size() != 1) throw UsageError("direct-ip takes one address");
  // A refused address touches nothing, not even the first-run backup.
  directip::CheckAddress(invocation.args[0]);
  const session::Session::DirectIpOutcome outcome = context.game().DirectIp(invocation.args[0]);
  for (const std::string& warning : outcome.backupWarnings) {
    context.err << kProgramName << ": " << warning << "\n";
  }
  // The page is written; only the next run's look at the backups is at stake.
  if (!outcome.flagWarning.empty()) {
    context.err << kProgramName << ": " << outcome.flagWarning << "\n";
  }
  return kExitDone;
}

int RunRestore(CliContext& context, const Invocation& invocation) {
  if (!invocation.args.empty()) throw UsageError("restore takes no arguments");
  if (context.game().RestoreDefault().empty()) {
    throw Refusal("Nothing to restore: the game folder holds neither " +
                  std::string(directip::kStartPageBackup) + " nor " +
                  std::string(directip::kSecondStartPageBackup));
  }
  return kExitDone;
}

}  // namespace vosk::cli
