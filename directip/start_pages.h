// The game's start pages: the direct-IP page that makes the game join a server, the backup
// of the shipped pages made on the editor's first start, and their restore.
//
// Paths are in the game's terms (GameFolder + "\Startup.htm"); the installation resolves
// each name without regard to case, so "startup.htm" finds "Startup.htm".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "gamefolder/file_error.h"
#include "gamefolder/installation.h"

namespace vosk::directip {

inline constexpr const char* kStartPage = "\\Startup.htm";
inline constexpr const char* kSecondStartPage = "\\Startup.html";
inline constexpr const char* kStartPageBackup = "\\Startupbak.htm";
inline constexpr const char* kSecondStartPageBackup = "\\Startupbak.html";

// The backed-up flag: key "0" of section "backedup" in readin.ini holds "yes" once the
// first-start backup was made.
inline constexpr const char* kFlagFile = "\\readin.ini";
inline constexpr const char* kFlagSection = "backedup";
inline constexpr const char* kFlagKey = "0";
inline constexpr const char* kFlagDone = "yes";

inline constexpr const char* kInvalidAddress = "invalid IP";

// True when `text`, spaces at both ends set aside, is a dotted IPv4 address: four groups of
// one to three decimal digits, each 0 to 255, joined by single dots. Only spaces are blanks:
// a tab or any other character around the address makes it invalid.
bool IsValidAddress(std::string_view text);
// The text as typed, for IPConvert (which sets its spaces aside); throws
// vosk::Refusal("invalid IP") when IsValidAddress says no.
std::string CheckAddress(std::string_view text);

// The whole direct-IP page for a checked address, as typed: one line with the token in the
// title, followed by CR LF (143 bytes).
std::string DirectIpPage(std::string_view address);

// Checks the address, then replaces Startup.htm in the game folder as looked up now (not as
// found at start-up) with the direct-IP page. Startup.html is never written. Throws Refusal
// ("invalid IP", no game) with no file touched, or FileError. No backup: see DirectIp.
void WriteDirectIpPage(const Installation& installation, std::string_view addressText);

// Copies the source file over the target, atomically and byte for byte; a new target gets the
// source's permissions, so a private page stays private. Throws FileError.
void CopyStartPage(const Installation& installation, const std::string& sourcePath,
                   const std::string& targetPath);

// A start page backup that could not be made.
struct BackupWarning {
  std::string backupName;  // "Startupbak.html"
  FileError error;         // the file that could not be read or written, and why

  // "Startupbak.html was not made: Cannot write /games/Startupbak.html: Is a directory"
  std::string Message() const;
};

// Copies Startup.htm and Startup.html, where present, to Startupbak.htm and Startupbak.html.
// A backup file that already exists is kept: it may be the only copy of the shipped page.
// Throws FileError at the first page that could not be backed up; no partial backup remains.
void BackupStartPages(const Installation& installation, const std::string& gameFolder);

// The first-run backup, carried on past the second page. Unless the flag reads exactly "yes": backs
// up Startup.htm, then Startup.html, and sets the flag once both backups exist. Only Startup.htm's
// backup must exist before that page is replaced, so its failure throws FileError, while
// Startup.html's (a page the command never writes) comes back as a warning. Either way the
// flag stays unset and the next start tries the missing backup again.
struct FirstStartOutcome {
  bool ran = false;  // the flag did not read "yes"
  std::vector<BackupWarning> warnings;
};
FirstStartOutcome RunFirstStartBackup(const Installation& installation,
                                      const std::string& gameFolder);

// The start-up's first-run step: as RunFirstStartBackup, but every failed backup throws
// FileError. Returns true when the backup ran.
bool FirstStartBackup(const Installation& installation, const std::string& gameFolder);

// "Direct IP": checks the address (Refusal "invalid IP", nothing touched), looks the game up
// now, makes the first-run backup if it is still due (RunFirstStartBackup), writes the page.
// Returns what the backup could not do; throws Refusal or FileError with the page unwritten.
std::vector<BackupWarning> DirectIp(const Installation& installation, std::string_view addressText);

// "Restore Default": copies each backup that exists over its start page in the game folder
// as looked up now. Missing backups are skipped; the backups and the flag stay. Throws
// Refusal (no game) or FileError, with the start pages then as they were.
void RestoreStartPages(const Installation& installation);

}  // namespace vosk::directip
