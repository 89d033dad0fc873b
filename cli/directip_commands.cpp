// token, direct-ip, restore: the title panel's direct-IP buttons for scripts.
#include <ostream>

#include "cli/cli.h"
#include "directip/ip_token.h"
#include "directip/start_pages.h"

namespace vosk::cli {
namespace {

int Token(CliContext& context, const std::vector<std::string>& args) {
  if (args.size() != 1) throw UsageError("token takes one address");
  context.out << ToTerminal(directip::IPConvert(directip::CheckAddress(args[0]))) << "\n";
  return kExitDone;
}

int DirectIp(CliContext& context, const std::vector<std::string>& args) {
  if (args.size() != 1) throw UsageError("direct-ip takes one address");
  // A refused address touches nothing, not even the first-run backup.
  const std::string address = directip::CheckAddress(args[0]);
  const std::string folder = RequireGameFolder(context.installation);
  // As a start of the window would: the shipped page is saved before it is first replaced.
  directip::FirstStartBackup(context.installation, folder);
  directip::WriteDirectIpPage(context.installation, address);
  return kExitDone;
}

int Restore(CliContext& context, const std::vector<std::string>& args) {
  if (!args.empty()) throw UsageError("restore takes no arguments");
  directip::RestoreStartPages(context.installation);
  return kExitDone;
}

const CommandRegistration kToken{
    {"token", "token ADDRESS", "the direct-IP token for ADDRESS", Token, 80}};
const CommandRegistration kDirectIp{{"direct-ip", "direct-ip ADDRESS",
                                     "make the game join ADDRESS (as \"Direct IP\")", DirectIp,
                                     90}};
const CommandRegistration kRestore{{"restore", "restore",
                                    "put the game's own start pages back (as \"Restore Default\")",
                                    Restore, 100}};

}  // namespace
}  // namespace vosk::cli
