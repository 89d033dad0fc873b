/*
 * Checks addresses, builds the direct-IP page and plans which start pages to back up or restore.
 * The plans work on a listing of file names alone and touch no file. Each name goes through
 * ListedName, so a step carries the spelling the folder uses.
 */
#include "directip/start_pages.h"

#include <optional>
#include <utility>
#include <vector>

#include "directip/ip_token.h"
#include "gamefolder/file_error.h"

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

// At most three digits are accepted before the sum starts, so the value stays at 999 or less and
// cannot overflow. Leading zeros pass: "007" is 7.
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
    // The first three groups need a dot after them and the fourth must have none: "1.2.3" fails at
    // the third group, "1.2.3.4.5" at the fourth.
    if (last != (dot == std::string_view::npos)) return false;
    // In the last group `dot` is npos, so substr takes all that is left.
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

namespace {

// Folds A to Z alone; bytes above 0x7F must match exactly.
char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameNameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> ListedName(const std::vector<std::string>& listing,
                                      std::string_view name) {
  const std::string* found = nullptr;
  for (const std::string& listed : listing) {
    // An exact spelling wins at once, even after a match in other letter case was noted.
    if (listed == name) return listed;
    // Keeping the smallest match makes the result independent of the listing's order: of
    // "startup.htm" and "STARTUP.HTM", the second stands for "Startup.htm".
    if (SameNameNoCase(listed, name) && (!found || listed < *found)) found = &listed;
  }
  return found ? std::optional<std::string>(*found) : std::nullopt;
}

std::string NameToWrite(const std::vector<std::string>& listing, std::string_view name) {
  return ListedName(listing, name).value_or(std::string(name));
}

std::vector<BackupStep> PlanFirstStartBackup(const std::vector<std::string>& listing) {
  std::vector<BackupStep> steps;
  for (const auto& [page, backup] : {std::pair{kStartPage, kStartPageBackup},
                                     std::pair{kSecondStartPage, kSecondStartPageBackup}}) {
    const std::optional<std::string> listedPage = ListedName(listing, page);
    if (!listedPage) continue;
    BackupStep step;
    step.page = *listedPage;
    const std::optional<std::string> listedBackup = ListedName(listing, backup);
    step.backup = listedBackup.value_or(backup);
    step.backupListed = listedBackup.has_value();
    // This compares pointers, not text. It holds because `page` was copied from kStartPage itself
    // in the list above.
    step.replacedPage = page == kStartPage;
    steps.push_back(std::move(step));
  }
  return steps;
}

std::vector<RestoreStep> PlanRestore(const std::vector<std::string>& listing) {
  std::vector<RestoreStep> steps;
  for (const auto& [backup, page] : {std::pair{kStartPageBackup, kRestoredPage},
                                     std::pair{kSecondStartPageBackup, kRestoredSecondPage}}) {
    if (const std::optional<std::string> listed = ListedName(listing, backup)) {
      // The backup keeps its listed spelling because it is read; the page may not exist yet, so
      // NameToWrite falls back to the restore's own spelling.
      steps.push_back({*listed, NameToWrite(listing, page)});
    }
  }
  return steps;
}

}  // namespace vosk::directip
