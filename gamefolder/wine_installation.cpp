// The game installed in a Wine prefix: HKEY_LOCAL_MACHINE is the prefix's system.reg and
// drive letters are the links in its dosdevices/ folder.
#include <cctype>
#include <optional>

#include "gamefolder/codepage.h"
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

// Where Windows keeps the system's code page for programs ("ANSI"): the files' code page.
constexpr const char* kCodePageKey = "System\\CurrentControlSet\\Control\\Nls\\CodePage";
constexpr const char* kCodePageValue = "ACP";

std::optional<int> ParseCodePage(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  int number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  return number;
}

class WineInstallation : public HostInstallation {
 public:
  explicit WineInstallation(std::string prefix) : prefix_(std::move(prefix)) {}

  // The prefix as `lookedAt` has just read it: the first look-up of the game's folder takes
  // the value that one read last, and the code page is the one it read.
  WineInstallation(std::string prefix, const WineInstallation& lookedAt)
      : prefix_(std::move(prefix)),
        codePage_(lookedAt.codePage_),
        codePageRead_(lookedAt.codePageRead_),
        gameFolderRead_(lookedAt.lastGameFolder_),
        skippedLines_(lookedAt.skippedLines_) {}

  void UseCodePage(int codePage) override {
    codePage_ = codePage;
    named_ = true;
  }

  std::string CodePageOrigin() const override {
    if (named_) return "--code-page";
    CodePage();
    return codePageRead_
               ? "the registry of the Wine prefix " + prefix_
               : "the default: the registry of the Wine prefix " + prefix_ + " names none";
  }

  std::string ReadRegistryString(RegistryRoot root, const std::string& key,
                                 const std::string& value) const override {
    if (root != RegistryRoot::LocalMachine) return {};
    if (gameFolderRead_ && IsGameFolderValue(key, value)) {
      std::string folder = std::move(*gameFolderRead_);
      gameFolderRead_.reset();
      return folder;
    }
    gameFolderRead_.reset();
    return LookUp(key, value);
  }

  std::string HostPath(const std::string& gamePath) const override {
    // Each form's root is a folder of dosdevices/, and no ".." leads out of it.
    const std::string dosdevices = JoinHost(prefix_, "dosdevices");
    const std::string_view path = gamePath;
    const Codec& codec = TextCodec();
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
      const char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(path[0])));
      return ResolveBelowHostFolder(JoinHost(dosdevices, std::string(1, drive) + ":"),
                                    ResolveDotComponents(path.substr(2)), codec);
    }
    if (path.starts_with("\\\\")) {  // \\server\share\...
      return ResolveBelowHostFolder(JoinHost(dosdevices, "unc"),
                                    ResolveDotComponents(path.substr(2), 2), codec);
    }
    // No drive named: Wine's current drive, C:.
    return ResolveBelowHostFolder(JoinHost(dosdevices, "c:"), ResolveDotComponents(path), codec);
  }

  std::string DescribeLookup() const override {
    std::string described = std::string("registry value \"") + kGameRegistryValue +
                            "\" of HKEY_LOCAL_MACHINE\\" + kGameRegistryKey +
                            " in the Wine prefix " + prefix_;
    // A value there of another type (REG_EXPAND_SZ most likely) is not read: say so.
    if (gameFolderType_ != 0) {
      described += " (it is of type " + RegistryTypeName(gameFolderType_) + ", which is not read)";
    }
    return described;
  }

  // The ACP of the prefix's registry. Asked for before the game's folder is read (a session
  // sets the files' code page first), so that pass reads the folder too, and the read that
  // follows takes it: system.reg runs to tens of megabytes and is read once.
  std::size_t SkippedRegistryLines() const override { return skippedLines_; }

  int CodePage() const override {
    if (!codePage_) gameFolderRead_ = LookUp(kGameRegistryKey, kGameRegistryValue);
    return codePage_.value_or(1252);
  }

 private:
  static bool IsGameFolderValue(const std::string& key, const std::string& value) {
    const Codec& codec = RequireCodec(kDefaultCodePage);
    return EqualsNoCase(key, kGameRegistryKey, codec) &&
           EqualsNoCase(value, kGameRegistryValue, codec);
  }

  // The prefix's texts are in its own code page, whatever the process's files are in; one
  // this program does not know is refused where the session takes it.
  const Codec& TextCodec() const {
    if (!codePage_) LookUp(kGameRegistryKey, kGameRegistryValue);
    const Codec* codec = FindCodec(codePage_.value_or(1252));
    return codec ? *codec : RequireCodec(1252);
  }

  // The value as the registry file gives it, read piece by piece, with the code page in the
  // same pass while it is not known. A missing or unreadable file holds no value.
  std::string LookUp(const std::string& key, const std::string& value) const {
    if (IsGameFolderValue(key, value)) gameFolderType_ = 0;
    WineRegistryLookup lookup(WineLookupOrder(key), value);
    const std::size_t codePage = codePage_ ? 0 : lookup.Add({kCodePageKey}, kCodePageValue);
    try {
      if (!ReadFileChunksIfExists(JoinHost(prefix_, "system.reg"),
                                  [&](std::string_view piece) { lookup.Feed(piece); })) {
        return {};
      }
    } catch (const FileError&) {
      return {};
    }
    lookup.Finish();
    skippedLines_ = lookup.overlongLinesSkipped();
    if (IsGameFolderValue(key, value)) gameFolderType_ = lookup.OtherType(0);
    if (!codePage_) {
      const std::optional<int> read = ParseCodePage(lookup.Value(codePage, RequireCodec(1252)));
      codePageRead_ = read.has_value();
      codePage_ = read.value_or(1252);
    }
    std::string found = lookup.Value(0, TextCodec());
    if (IsGameFolderValue(key, value)) lastGameFolder_ = found;
    return found;
  }

  std::string prefix_;
  mutable std::optional<int> codePage_;  // once read, for as long as the installation lives
  mutable bool codePageRead_ = false;    // the registry named it
  bool named_ = false;                   // the user named it (UseCodePage)
  mutable std::optional<std::string> gameFolderRead_;  // read with the code page, not yet taken
  mutable unsigned gameFolderType_ = 0;   // the game's value as last read, when not plain text
  mutable std::size_t skippedLines_ = 0;  // by the last lookup
  mutable std::optional<std::string> lastGameFolder_;  // the game's value as last read
};

}  // namespace

std::optional<int> WinePrefixCodePage(const std::string& prefixDir) {
  WineRegistryLookup lookup({kCodePageKey}, kCodePageValue);
  try {
    if (!ReadFileChunksIfExists(JoinHost(prefixDir, "system.reg"),
                                [&](std::string_view piece) { lookup.Feed(piece); })) {
      return std::nullopt;
    }
  } catch (const FileError&) {
    return std::nullopt;
  }
  lookup.Finish();
  return ParseCodePage(lookup.Value(0, RequireCodec(1252)));
}

std::unique_ptr<Installation> MakeWineInstallation(const std::string& prefixDir) {
  return std::make_unique<WineInstallation>(prefixDir);
}

std::unique_ptr<Installation> MakeWineInstallationAfter(const std::string& prefixDir,
                                                        const Installation& lookedAt) {
  if (const auto* wine = dynamic_cast<const WineInstallation*>(&lookedAt)) {
    return std::make_unique<WineInstallation>(prefixDir, *wine);
  }
  return MakeWineInstallation(prefixDir);
}

}  // namespace vosk
