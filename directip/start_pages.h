// The game's start pages: the direct-IP page that makes the game join a server, and the plans
// for the backup of the shipped pages made on the editor's first start and for their restore.
//
// This is the format alone: it says which names to copy where, given the names the game folder
// lists, and leaves the looking and the copying to its caller. The folder ignores letter case
// for the game, so "startup.htm" stands for a listed "Startup.htm".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vosk::directip {

// Names in the game folder, as the first-start backup and Direct IP spell them.
inline constexpr const char* kStartPage = "Startup.htm";
inline constexpr const char* kSecondStartPage = "Startup.html";
inline constexpr const char* kStartPageBackup = "Startupbak.htm";
inline constexpr const char* kSecondStartPageBackup = "Startupbak.html";
// As the restore spells the pages it creates.
inline constexpr const char* kRestoredPage = "startup.htm";
inline constexpr const char* kRestoredSecondPage = "startup.html";

// The backed-up flag: key "0" of section "backedup" in readin.ini holds "yes" once the
// first-start backup was made.
inline constexpr const char* kFlagFile = "readin.ini";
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

// The listed name that stands for `name`: the same spelling when listed, else the first (in
// byte order) equal to it without regard to letter case; nullopt when none is.
std::optional<std::string> ListedName(const std::vector<std::string>& listing,
                                      std::string_view name);
// As ListedName, or `name` itself: the file a write of `name` reaches or creates.
std::string NameToWrite(const std::vector<std::string>& listing, std::string_view name);

// One step of the first-start backup: the page as listed, and the backup it is copied to.
struct BackupStep {
  std::string page;
  std::string backup;         // as listed, or the name a new backup gets
  bool backupListed = false;  // a backup that is a file is kept: it may hold the only copy
  bool replacedPage = false;  // Startup.htm, the page Direct IP replaces
};
// Startup.htm's step, then Startup.html's, for each page the folder lists.
std::vector<BackupStep> PlanFirstStartBackup(const std::vector<std::string>& listing);

// One page the restore writes: the backup as listed onto its page.
struct RestoreStep {
  std::string backup;
  std::string page;  // as listed, or as the restore spells a new one
};
// A step for each backup the folder lists: Startupbak.htm's, then Startupbak.html's. None:
// there is nothing to restore.
std::vector<RestoreStep> PlanRestore(const std::vector<std::string>& listing);

}  // namespace vosk::directip
