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

// The Wine prefix a host folder lies in: the folder above its nearest `drive_c` ancestor, when
// a system.reg is there.
std::optional<std::string> EnclosingWinePrefix(const std::string& hostDir) {
  std::string folder = hostDir;
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  while (!folder.empty()) {
    const std::size_t slash = folder.rfind('/');
    const std::string_view name = slash == std::string::npos
                                      ? std::string_view(folder)
                                      : std::string_view(folder).substr(slash + 1);
    const std::string parent = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : folder.substr(0, slash);
    if (name == "drive_c" &&
        IsRegularFile(parent + (parent.ends_with('/') ? "" : "/") + "system.reg")) {
      return parent;
    }
    if (slash == std::string::npos || slash == 0) break;
    folder = folder.substr(0, slash);
  }
  return std::nullopt;
}

// A host path in the game's code page; a character it cannot hold becomes '?'.
std::string InCodePage(const std::string& utf8, const Codec& codec) {
  std::string out;
  for (std::size_t at = 0; at < utf8.size();) {
    const std::optional<Utf8Char> decoded = DecodeUtf8(std::string_view(utf8).substr(at));
    const int byte = decoded ? codec.FromUnicode(decoded->ch) : -1;
    out += byte < 0 ? '?' : static_cast<char>(byte);
    at += decoded ? decoded->length : 1;
  }
  return out;
}

class FolderInstallation : public HostInstallation {
 public:
  explicit FolderInstallation(std::string hostDir) : hostDir_(std::move(hostDir)) {
    // A folder of a Wine prefix holds text in the prefix's code page, as the game there writes.
    prefix_ = EnclosingWinePrefix(hostDir_);
    if (prefix_) prefixCodePage_ = WinePrefixCodePage(*prefix_);
    UseCodePage(prefixCodePage_.value_or(kDefaultCodePage));
    named_ = false;
  }

  void UseCodePage(int codePage) override {
    codePage_ = codePage;
    named_ = true;
    gameFolder_ = InCodePage(hostDir_, Text());
  }

  int CodePage() const override { return codePage_; }

  std::string CodePageOrigin() const override {
    if (named_) return "--code-page";
    if (prefixCodePage_)
      return "the registry of the Wine prefix " + *prefix_ + " around the folder";
    if (prefix_) {
      return "the default: the registry of the Wine prefix " + *prefix_ +
             " around the folder names none";
    }
    return "the default: the folder is in no Wine prefix";
  }

  std::string ReadRegistryString(RegistryRoot root, const std::string& key,
                                 const std::string& value) const override {
    if (root == RegistryRoot::LocalMachine && EqualsNoCase(key, kGameRegistryKey, Text()) &&
        EqualsNoCase(value, kGameRegistryValue, Text())) {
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
        return ResolveBelowHostFolder(hostDir_, rest, Text());
      }
    }
    // Not below the folder: taken as a host path of its own.
    const bool absolute = path.starts_with('/') || path.starts_with('\\');
    return ResolveBelowHostFolder(absolute ? "/" : "", path, Text());
  }

  std::string DescribeLookup() const override {
    return "the folder " + hostDir_ + " given with --game-folder";
  }

 private:
  std::string hostDir_;                // as given, host text
  std::string gameFolder_;             // the same in the game's code page
  std::optional<std::string> prefix_;  // the Wine prefix the folder lies in
  std::optional<int> prefixCodePage_;  // the code page its registry names
  int codePage_ = kDefaultCodePage;
  bool named_ = false;  // by the user (UseCodePage)

  // The code page's codec; one this program does not know is refused where the session takes
  // it, and paths meanwhile read as Windows-1252.
  const Codec& Text() const {
    const Codec* codec = FindCodec(codePage_);
    return codec ? *codec : RequireCodec(kDefaultCodePage);
  }
};

}  // namespace

std::unique_ptr<Installation> MakeFolderInstallation(const std::string& hostDir) {
  return std::make_unique<FolderInstallation>(hostDir);
}

}  // namespace vosk
