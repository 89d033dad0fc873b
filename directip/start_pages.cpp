#include "directip/start_pages.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "directip/ip_token.h"
#include "gamefolder/file_error.h"
#include "gamefolder/files.h"

namespace vosk::directip {
namespace {

constexpr std::string_view kPagePrefix =
    "<HTML><HEAD><META http-equiv=\"refresh\" CONTENT=10;URL=\"startup.htm\"><TITLE>[";
constexpr std::string_view kPageSuffix = "]</TITLE></HEAD><BODY></BODY></HTML>";

// The numeric check sets blanks aside, and a blank is a space alone.
std::string_view TrimSpaces(std::string_view text) {
  while (text.starts_with(' ')) text.remove_prefix(1);
  while (text.ends_with(' ')) text.remove_suffix(1);
  return text;
}

bool IsAddressGroup(std::string_view group) {
  if (group.empty() || group.size() > 3) return false;
  int value = 0;
  for (char c : group) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= 255;
}

}  // namespace

bool IsValidAddress(std::string_view text) {
  std::string_view rest = TrimSpaces(text);
  for (int group = 0; group < 4; ++group) {
    const std::size_t dot = rest.find('.');
    const bool last = group == 3;
    if (last != (dot == std::string_view::npos)) return false;
    if (!IsAddressGroup(rest.substr(0, dot))) return false;
    if (!last) rest.remove_prefix(dot + 1);
  }
  return true;
}

std::string CheckAddress(std::string_view text) {
  if (!IsValidAddress(text)) throw Refusal(kInvalidAddress);
  return std::string(text);
}

std::string DirectIpPage(std::string_view address) {
  return std::string(kPagePrefix) + IPConvert(address) + std::string(kPageSuffix) + "\r\n";
}

void WriteDirectIpPage(const Installation& installation, std::string_view addressText) {
  const std::string page = DirectIpPage(CheckAddress(addressText));
  const std::string folder = RequireGameFolder(installation);
  WriteFileAtomic(installation.HostPath(folder + kStartPage), page);
}

void CopyStartPage(const Installation& installation, const std::string& sourcePath,
                   const std::string& targetPath) {
  CopyFileAtomic(installation.HostPath(sourcePath), installation.HostPath(targetPath));
}

std::string BackupWarning::Message() const {
  return backupName + " was not made: " + error.what();
}

namespace {

struct PageAndBackup {
  const char* page;
  const char* backup;
};
constexpr PageAndBackup kBackups[] = {
    {kStartPage, kStartPageBackup},
    {kSecondStartPage, kSecondStartPageBackup},
};

// Backs the page up unless it is missing or its backup exists already.
void BackUp(const Installation& installation, const std::string& gameFolder,
            const PageAndBackup& names) {
  if (!installation.FileExists(gameFolder + names.page)) return;
  if (installation.FileExists(gameFolder + names.backup)) return;
  CopyStartPage(installation, gameFolder + names.page, gameFolder + names.backup);
}

}  // namespace

void BackupStartPages(const Installation& installation, const std::string& gameFolder) {
  for (const PageAndBackup& names : kBackups) BackUp(installation, gameFolder, names);
}

FirstStartOutcome RunFirstStartBackup(const Installation& installation,
                                      const std::string& gameFolder) {
  FirstStartOutcome outcome;
  const std::string flagFile = gameFolder + kFlagFile;
  if (installation.ReadIniString(kFlagSection, kFlagKey, flagFile) == kFlagDone) return outcome;
  outcome.ran = true;
  BackUp(installation, gameFolder, kBackups[0]);  // a failure here stops everything
  try {
    BackUp(installation, gameFolder, kBackups[1]);
  } catch (const FileError& error) {
    outcome.warnings.push_back({std::string(kSecondStartPageBackup).substr(1), error});
    return outcome;  // the flag waits until this backup is made too
  }
  // A lost flag costs nothing but another look at backups that are kept anyway.
  installation.WriteIniString(kFlagSection, kFlagKey, kFlagDone, flagFile);
  return outcome;
}

bool FirstStartBackup(const Installation& installation, const std::string& gameFolder) {
  const FirstStartOutcome outcome = RunFirstStartBackup(installation, gameFolder);
  if (!outcome.warnings.empty()) throw outcome.warnings.front().error;
  return outcome.ran;
}

std::vector<BackupWarning> DirectIp(const Installation& installation,
                                    std::string_view addressText) {
  const std::string page = DirectIpPage(CheckAddress(addressText));
  const std::string folder = RequireGameFolder(installation);
  // The shipped page is saved before it is first replaced.
  FirstStartOutcome backup = RunFirstStartBackup(installation, folder);
  WriteFileAtomic(installation.HostPath(folder + kStartPage), page);
  return std::move(backup.warnings);
}

void RestoreStartPages(const Installation& installation) {
  const std::string folder = RequireGameFolder(installation);
  const std::pair<const char*, const char*> pages[] = {
      {"\\startupbak.htm", "\\startup.htm"},
      {"\\startupbak.html", "\\startup.html"},
  };

  // The pages as they are now, for undoing.
  struct Restore {
    std::string backup;  // host paths
    std::string target;
    std::optional<std::string> previous;  // nullopt: the page does not exist
  };
  std::vector<Restore> restores;
  for (const auto& [backup, page] : pages) {
    if (!installation.FileExists(folder + backup)) continue;
    Restore restore;
    restore.backup = installation.HostPath(folder + backup);
    restore.target = installation.HostPath(folder + page);
    restore.previous = ReadFileIfExists(restore.target);
    restores.push_back(std::move(restore));
  }

  for (std::size_t i = 0; i < restores.size(); ++i) {
    try {
      CopyFileAtomic(restores[i].backup, restores[i].target);
    } catch (const FileError&) {
      // Put back the pages already restored, so a failed restore leaves both as they were.
      for (std::size_t done = 0; done < i; ++done) {
        try {
          if (restores[done].previous) {
            WriteFileAtomic(restores[done].target, *restores[done].previous);
          } else {
            std::error_code ignored;
            std::filesystem::remove(restores[done].target, ignored);
          }
        } catch (const FileError&) {
          // The first failure is the one to report.
        }
      }
      throw;
    }
  }
}

}  // namespace vosk::directip
