// The platform's own installation outside Windows: a Wine prefix.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "gamefolder/installation.h"

namespace vosk {
namespace {

// An unset or empty HOME falls back to the account database, by the real user id. Empty when
// neither names a folder.
std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir) return user->pw_dir;
  return {};
}

}  // namespace

bool SystemHasRegistry() {
  return false;
}

// First the caller's choice, taken even if relative, then an absolute WINEPREFIX, then .wine in
// the home folder.
std::string ChooseWinePrefix(const std::optional<std::string>& winePrefix) {
  if (winePrefix && !winePrefix->empty()) return *winePrefix;
  // Wine itself refuses a relative WINEPREFIX.
  if (const char* env = std::getenv("WINEPREFIX"); env && env[0] == '/') return env;
  std::string home = HomeFolder();
  // Avoids a doubled separator: "/home/u/" gives "/home/u/.wine".
  if (!home.empty() && home.back() == '/') home.pop_back();
  return home + "/.wine";
}

std::unique_ptr<Installation> MakeSystemInstallation(const std::optional<std::string>& winePrefix) {
  return MakeWineInstallation(ChooseWinePrefix(winePrefix));
}

}  // namespace vosk
