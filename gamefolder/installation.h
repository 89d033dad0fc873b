// Access to an installed copy of the game: its registry entry, its files and the editor's
// INI flag file. One interface, several providers: the Windows registry itself, a Wine
// prefix (system.reg and dosdevices/), or a host folder named on the command line.
//
// Paths given to these operations are in the game's own terms: `GameFolder` as the registry
// holds it followed by a literal such as "\vosk.cfg". HostPath turns them into paths the
// host's file functions take.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vosk {

enum class RegistryRoot { LocalMachine };

inline constexpr const char* kGameRegistryKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\vosk.exe";
inline constexpr const char* kGameRegistryValue = "Path";

class Installation {
 public:
  virtual ~Installation() = default;

  // The text of a plain-text (REG_SZ) value cut at its first NUL; empty when the key or
  // value is missing, unreadable or of another type. Never throws.
  virtual std::string ReadRegistryString(RegistryRoot root, const std::string& key,
                                         const std::string& value) const = 0;

  // The host path of a path in the game's terms, as UTF-8 (what the file layer takes). On
  // Windows the same path; elsewhere each component is matched exactly first, then without
  // regard to case; a component that does not exist is kept as spelled (so a file created
  // there gets that name).
  virtual std::string HostPath(const std::string& gamePath) const = 0;

  // The INI services of the flag file (`iniPath` in the game's terms). Read: the key is
  // lowered first, the result holds at most 749 characters, empty when missing. Write:
  // creates file, section or key as needed; returns false when it could not write.
  virtual std::string ReadIniString(const std::string& section, const std::string& key,
                                    const std::string& iniPath) const = 0;
  virtual bool WriteIniString(const std::string& section, const std::string& key,
                              const std::string& value, const std::string& iniPath) const = 0;

  // True when the path (game's terms) names an existing ordinary file, hidden and system
  // files included; false for an empty path or a folder.
  virtual bool FileExists(const std::string& gamePath) const = 0;

  // Where the game was looked for, for the no-game message: the registry key and value,
  // and on Linux the prefix read ("registry value "Path" of HKEY_LOCAL_MACHINE\... in the
  // Wine prefix /home/u/.wine").
  virtual std::string DescribeLookup() const = 0;

  // The code page of the game's texts (its files, the registry's text, its paths): the
  // system's own. Windows: GetACP(); a Wine prefix: the ACP its registry names; 1252 where
  // nothing says.
  virtual int CodePage() const { return 1252; }
  // How many lines of the registry file the last lookup passed over for being longer than a
  // registry line may be (a Wine prefix's system.reg; 0 elsewhere).
  virtual std::size_t SkippedRegistryLines() const { return 0; }
  // The code page the user named (--code-page), in place of the system's; called before anything
  // is read. Windows keeps the system's.
  virtual void UseCodePage(int /*codePage*/) {}
  // Where CodePage comes from, for `where`: "--code-page", "the registry of the Wine prefix
  // /home/u/.wine", ...
  virtual std::string CodePageOrigin() const { return "the system's ANSI code page"; }
};

// How the user names the game, the last line of every "not found": --game-folder, and where
// there is no registry --prefix.
std::string NotFoundHint();

// The text before the first NUL, or the whole text when it holds none.
std::string CutAtNul(std::string_view text);

// The game folder as the registry holds it, read afresh on each call; empty when none.
std::string FindGameFolder(const Installation& installation);

// FindGameFolder for operations that need the game: throws Refusal with a message naming
// what was looked for when the value is missing or empty, or its folder is not on disk.
std::string RequireGameFolder(const Installation& installation);

// True on Windows, where the registry is the system's own; elsewhere the game is in a Wine
// prefix.
bool SystemHasRegistry();

// The providers.
// The platform's own: the registry on Windows; elsewhere the Wine prefix `winePrefix`, or
// $WINEPREFIX when set and absolute, else ~/.wine.
std::unique_ptr<Installation> MakeSystemInstallation(
    const std::optional<std::string>& winePrefix = std::nullopt);
// The prefix MakeSystemInstallation reads outside Windows: `winePrefix` when given, else
// $WINEPREFIX when set and absolute, else ~/.wine.
std::string ChooseWinePrefix(const std::optional<std::string>& winePrefix);
// The code page (ACP) a Wine prefix's system.reg names; nullopt when it names none or cannot be
// read.
std::optional<int> WinePrefixCodePage(const std::string& prefixDir);
// A Wine prefix folder on the host (not used on Windows).
std::unique_ptr<Installation> MakeWineInstallation(const std::string& prefixDir);
// The same prefix right after `lookedAt` (made by MakeWineInstallation) read its system.reg:
// the new one's first look-up of the game's folder takes what that read gave, and its code
// page is the one read, so that the file (tens of megabytes at times) is not read again.
std::unique_ptr<Installation> MakeWineInstallationAfter(const std::string& prefixDir,
                                                        const Installation& lookedAt);
// A host folder used as the game folder, no registry: GameFolder is the folder's own path
// and "GameFolder\name" maps to "folder/name".
std::unique_ptr<Installation> MakeFolderInstallation(const std::string& hostDir);

}  // namespace vosk
