// token, direct-ip, restore: the title panel's direct-IP buttons for scripts.
#include <ostream>

#include "cli/commands.h"
#include "cli/output.h"
#include "directip/ip_token.h"
#include "directip/start_pages.h"
#include "gamefolder/file_error.h"

namespace vosk::cli {

// Works on the address alone: context.game() is not called, so no installation has to be found
// first. CheckAddress comes before IPConvert, which gets its result.
int RunToken(CliContext& context, const Invocation& invocation) {
  if (invocation.args.size() != 1) throw UsageError("token takes one address");
  const std::string token =
      context.ToTerminal(directip::IPConvert(directip::CheckAddress(invocation.args[0])));
  if (context.options().json) {
    context.out.Document(Json::Object()
                             .Set("address", Json::String(context.ToTerminal(invocation.args[0])))
                             .Set("token", Json::String(token)));
  } else {
    context.out << Foreign{token} << "\n";
  }
  return kExitDone;
}

int RunDirectIp(CliContext& context, const Invocation& invocation) {
  if (invocation.args.size() != 1) throw UsageError("direct-ip takes one address");
  // A refused address touches nothing, not even the first-run backup.
  directip::CheckAddress(invocation.args[0]);
  const session::Session::DirectIpOutcome outcome = context.game().DirectIp(invocation.args[0]);
  std::vector<std::string> warnings = context.Warn(outcome.backupWarnings);
  // The page is written; only the next run's look at the backups is at stake.
  if (!outcome.flagWarning.empty()) warnings.push_back(context.Warn({outcome.flagWarning})[0]);
  context.Document(
      Json::Object()
          .Set("changes", Json::Array().Add(Json::Object().Set(
                              "address", Json::String(context.ToTerminal(invocation.args[0])))))
          .SetTexts("warnings", warnings)
          .SetTexts("files", {outcome.page}));
  return kExitDone;
}

// RestoreDefault returns the pages it put back. An empty list is turned into a Refusal, so that a
// script does not take "nothing was there" for success.
int RunRestore(CliContext& context, const Invocation& invocation) {
  if (!invocation.args.empty()) throw UsageError("restore takes no arguments");
  const std::vector<std::string> pages = context.game().RestoreDefault();
  if (pages.empty()) {
    throw Refusal("Nothing to restore: the game folder holds neither " +
                  std::string(directip::kStartPageBackup) + " nor " +
                  std::string(directip::kSecondStartPageBackup));
  }
  // `changes` and `warnings` are written although they are empty, so the document has the same
  // three keys as the one from direct-ip.
  context.Document(Json::Object()
                       .Set("changes", Json::Array())
                       .SetTexts("warnings", {})
                       .SetTexts("files", pages));
  return kExitDone;
}

}  // namespace vosk::cli
