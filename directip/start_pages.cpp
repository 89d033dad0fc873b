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

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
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
  std::string_view rest = TrimBlanks(text);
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
  return std::string(TrimBlanks(text));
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
  const std::string bytes = ReadWholeFile(installation.HostPath(sourcePath));
  WriteFileAtomic(installation.HostPath(targetPath), bytes);
}

void BackupStartPages(const Installation& installation, const std::string& gameFolder) {
  const std::pair<const char*, const char*> pages[] = {
      {kStartPage, kStartPageBackup},
      {kSecondStartPage, kSecondStartPageBackup},
  };
  for (const auto& [page, backup] : pages) {
    if (!installation.FileExists(gameFolder + page)) continue;
    if (installation.FileExists(gameFolder + backup)) continue;
    CopyStartPage(installation, gameFolder + page, gameFolder + backup);
  }
}

bool FirstStartBackup(const Installation& installation, const std::string& gameFolder) {
  const std::string flagFile = gameFolder + kFlagFile;
  if (installation.ReadIniString(kFlagSection, kFlagKey, flagFile) == kFlagDone) return false;
  BackupStartPages(installation, gameFolder);
  // A lost flag costs nothing but another look at backups that are kept anyway.
  installation.WriteIniString(kFlagSection, kFlagKey, kFlagDone, flagFile);
  return true;
}

void RestoreStartPages(const Installation& installation) {
  const std::string folder = RequireGameFolder(installation);
  const std::pair<const char*, const char*> pages[] = {
      {"\\startupbak.htm", "\\startup.htm"},
      {"\\startupbak.html", "\\startup.html"},
  };

  // Read everything first, so that a backup that cannot be read changes nothing.
  struct Restore {
    std::string target;                   // host path
    std::string bytes;                    // the backup
    std::optional<std::string> previous;  // the page as it is now, for undoing
  };
  std::vector<Restore> restores;
  for (const auto& [backup, page] : pages) {
    if (!installation.FileExists(folder + backup)) continue;
    Restore restore;
    restore.bytes = ReadWholeFile(installation.HostPath(folder + backup));
    restore.target = installation.HostPath(folder + page);
    restore.previous = ReadFileIfExists(restore.target);
    restores.push_back(std::move(restore));
  }

  for (std::size_t i = 0; i < restores.size(); ++i) {
    try {
      WriteFileAtomic(restores[i].target, restores[i].bytes);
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
