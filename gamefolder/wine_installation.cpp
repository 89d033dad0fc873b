// The game installed in a Wine prefix: HKEY_LOCAL_MACHINE is the prefix's system.reg and
// drive letters are the links in its dosdevices/ folder.
#include <cctype>

#include "gamefolder/file_error.h"
#include "gamefolder/files.h"
#include "gamefolder/host_installation.h"
#include "gamefolder/host_path.h"
#include "gamefolder/installation.h"
#include "gamefolder/name_compare.h"
#include "gamefolder/wine_registry.h"

namespace vosk {
namespace {

std::string JoinHost(const std::string& folder, std::string_view name) {
  if (folder.empty() || folder.back() == '/') return folder + std::string(name);
  return folder + "/" + std::string(name);
}

// The value as the registry file gives it, read piece by piece: system.reg runs to tens of
// megabytes and only the game's key is wanted. A missing or unreadable file holds no value.
std::string LookUpRegistryFile(const std::string& hostPath, const std::string& key,
                               const std::string& value) {
  WineRegistryLookup lookup(WineLookupOrder(key), value);
  try {
    if (!ReadFileChunksIfExists(hostPath, [&](std::string_view piece) { lookup.Feed(piece); })) {
      return {};
    }
  } catch (const FileError&) {
    return {};
  }
  return lookup.Finish();
}

class WineInstallation : public HostInstallation {
 public:
  explicit WineInstallation(std::string prefix) : prefix_(std::move(prefix)) {}

  std::string ReadRegistryString(RegistryRoot root, const std::string& key,
                                 const std::string& value) const override {
    if (root != RegistryRoot::LocalMachine) return {};
    return LookUpRegistryFile(JoinHost(prefix_, "system.reg"), key, value);
  }

  std::string HostPath(const std::string& gamePath) const override {
    // Each form's root is a folder of dosdevices/, and no ".." leads out of it.
    const std::string dosdevices = JoinHost(prefix_, "dosdevices");
    const std::string_view path = gamePath;
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
      const char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(path[0])));
      return ResolveBelowHostFolder(JoinHost(dosdevices, std::string(1, drive) + ":"),
                                    ResolveDotComponents(path.substr(2)));
    }
    if (path.starts_with("\\\\")) {  // \\server\share\...
      return ResolveBelowHostFolder(JoinHost(dosdevices, "unc"),
                                    ResolveDotComponents(path.substr(2), 2));
    }
    // No drive named: Wine's current drive, C:.
    return ResolveBelowHostFolder(JoinHost(dosdevices, "c:"), ResolveDotComponents(path));
  }

  std::string DescribeLookup() const override {
    return std::string("registry value \"") + kGameRegistryValue + "\" of HKEY_LOCAL_MACHINE\\" +
           kGameRegistryKey + " in the Wine prefix " + prefix_;
  }

 private:
  std::string prefix_;
};

}  // namespace

std::unique_ptr<Installation> MakeWineInstallation(const std::string& prefixDir) {
  return std::make_unique<WineInstallation>(prefixDir);
}

}  // namespace vosk
