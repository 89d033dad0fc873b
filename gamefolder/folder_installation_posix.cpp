// A host folder named on the command line stands in for the game's registry entry. On Windows
// the folder is served by installation_windows.cpp, with the system's own INI functions.
#include "gamefolder/codepage.h"
#include "gamefolder/files.h"
#include "gamefolder/host_installation.h"
#include "gamefolder/host_path.h"
#include "gamefolder/installation.h"
#include "gamefolder/name_compare.h"

namespace vosk {
namespace {

// A folder given by its host path is named in Windows-1252, the code page it reports.
const Codec& FolderCodec() {
  return RequireCodec(kDefaultCodePage);
}

class FolderInstallation : public HostInstallation {
 public:
  explicit FolderInstallation(std::string hostDir)
      : hostDir_(std::move(hostDir)), gameFolder_(Utf8ToCp1252(hostDir_)) {}

  std::string ReadRegistryString(RegistryRoot root, const std::string& key,
                                 const std::string& value) const override {
    if (root == RegistryRoot::LocalMachine && EqualsNoCase(key, kGameRegistryKey, FolderCodec()) &&
        EqualsNoCase(value, kGameRegistryValue, FolderCodec())) {
      return gameFolder_;
    }
    return {};
  }

  std::string HostPath(const std::string& gamePath) const override {
    const std::string_view path = gamePath;
    if (path.starts_with(gameFolder_)) {
      const std::string_view rest = path.substr(gameFolder_.size());
      if (rest.empty() || rest.front() == '\\' || rest.front() == '/' ||
          gameFolder_.ends_with('/')) {
        return ResolveBelowHostFolder(hostDir_, rest, FolderCodec());
      }
    }
    // Not below the folder: taken as a host path of its own.
    const bool absolute = path.starts_with('/') || path.starts_with('\\');
    return ResolveBelowHostFolder(absolute ? "/" : "", path, FolderCodec());
  }

  std::string DescribeLookup() const override {
    return "the folder " + hostDir_ + " given with --game-folder";
  }

 private:
  std::string hostDir_;     // as given, host text
  std::string gameFolder_;  // the same in the game's code page
};

}  // namespace

std::unique_ptr<Installation> MakeFolderInstallation(const std::string& hostDir) {
  return std::make_unique<FolderInstallation>(hostDir);
}

}  // namespace vosk
