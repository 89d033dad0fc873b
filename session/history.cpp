#include "session/history.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "gamefolder/file_error.h"
#include "gamefolder/files.h"

namespace vosk::session {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMetaSuffix = ".meta";

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// UTC with microseconds, no ':' so that every file system takes it: 20261222T061530.123456Z.
std::string TimeName(std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  const auto micros = time_point_cast<microseconds>(now);
  const auto day = floor<days>(micros);
  const year_month_day date{day};
  const hh_mm_ss<microseconds> clock{micros - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02u%02uT%02d%02d%02d.%06lldZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()),
                static_cast<long long>(clock.subseconds().count()));
  return text;
}

// Makes `folder` (below `base`) and gives `base` and every folder from it down to `folder` to
// the user alone: the entries hold passwords. Nothing above `base` is touched.
void MakePrivateFolder(const fs::path& base, const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw FileError("Cannot keep history in", folder.string(), ec.message());
  fs::path part = base;
  fs::permissions(part, fs::perms::owner_all, fs::perm_options::replace, ec);
  for (const fs::path& name : fs::relative(folder, base)) {
    part /= name;
    fs::permissions(part, fs::perms::owner_all, fs::perm_options::replace, ec);
  }
}

void WritePrivateFile(const std::string& path, std::string_view bytes) {
  WritePrivateFileAtomic(path, bytes);
}

std::string MetaValue(std::string_view meta, std::string_view name) {
  std::size_t at = 0;
  while (at < meta.size()) {
    std::size_t end = meta.find('\n', at);
    if (end == std::string_view::npos) end = meta.size();
    const std::string_view line = meta.substr(at, end - at);
    if (line.size() > name.size() && line.substr(0, name.size()) == name &&
        line[name.size()] == '=') {
      return std::string(line.substr(name.size() + 1));
    }
    at = end + 1;
  }
  return {};
}

std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

}  // namespace

std::string DefaultStateFolder() {
#ifdef _WIN32
  std::string base = Env("LOCALAPPDATA");
  if (base.empty()) base = Env("USERPROFILE") + "\\AppData\\Local";
  return base + "\\voskedit";
#else
  std::string base = Env("XDG_STATE_HOME");
  if (base.empty() || base[0] != '/') base = Env("HOME") + "/.local/state";
  return base + "/voskedit";
#endif
}

std::string ContentHash(std::string_view bytes) {
  // FNV-1a, 64 bits: enough to tell whether a file changed since the editor wrote it.
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::string InstallationId(std::string_view hostGameFolder) {
  // The same folder however it was named (relative, with "..", through a link).
  std::error_code ec;
  fs::path folder = fs::weakly_canonical(fs::absolute(fs::path(hostGameFolder), ec), ec);
  if (ec) folder = fs::path(hostGameFolder).lexically_normal();
  return ContentHash(folder.generic_string()).substr(0, 12);
}

History::History(std::string stateFolder, std::string hostGameFolder)
    : stateFolder_(std::move(stateFolder)),
      folder_((fs::path(stateFolder_) / "history" / InstallationId(hostGameFolder)).string()) {}

std::string History::FileFolder(std::string_view file) const {
  return (fs::path(folder_) / std::string(file)).string();
}

void History::Keep(const std::string& hostPath, std::string_view previous,
                   std::string_view gameName) {
  Discard();
  notice_.clear();
  if (previous.size() > kHistoryBytesPerInstallation) {
    notice_ = "the earlier " + std::string(gameName) +
              " was not kept in history: it is larger than 256 MB";
    return;
  }
  const fs::path fileFolder = FileFolder(gameName);
  MakePrivateFolder(stateFolder_, fileFolder);
  std::string name = TimeName(std::chrono::system_clock::now());
  std::error_code ec;
  for (int tries = 0; fs::exists(fileFolder / name, ec) && tries < 1000; ++tries) {
    name = TimeName(std::chrono::system_clock::now() + std::chrono::microseconds(tries + 1));
  }
  const std::string entryPath = (fileFolder / name).string();
  WritePrivateFile(entryPath, previous);
  pending_ = Pending{hostPath, entryPath};
}

void History::Describe(std::string_view summary, std::string_view written) {
  if (!pending_) return;
  WritePrivateFile(
      pending_->entryPath + kMetaSuffix,
      "summary=" + OneLine(std::string(summary)) + "\nwritten=" + ContentHash(written) + "\n");
}

void History::Discard() {
  if (!pending_) return;
  std::error_code ec;
  fs::remove(pending_->entryPath, ec);
  fs::remove(pending_->entryPath + kMetaSuffix, ec);
  pending_.reset();
}

void History::Finish() {
  if (!pending_) return;
  pending_.reset();
  Prune();
}

std::vector<HistoryEntry> History::List(std::string_view file) const {
  std::vector<HistoryEntry> entries;
  for (const char* name : {"vosk.cfg", "voskplyr.sav"}) {
    if (!file.empty() && file != name) continue;
    std::error_code ec;
    std::vector<HistoryEntry> ofFile;
    for (const auto& item : fs::directory_iterator(FileFolder(name), ec)) {
      const std::string entryName = item.path().filename().string();
      if (entryName.size() <= 1 || entryName[0] == '.' ||
          entryName.find('.') == std::string::npos || entryName.ends_with(kMetaSuffix) ||
          !item.is_regular_file(ec)) {
        continue;
      }
      HistoryEntry entry;
      entry.file = name;
      entry.time = entryName;
      entry.path = item.path().string();
      entry.size = item.file_size(ec);
      if (const auto meta = ReadFileIfExists(entry.path + kMetaSuffix)) {
        entry.summary = MetaValue(*meta, "summary");
        entry.writtenHash = MetaValue(*meta, "written");
      }
      ofFile.push_back(std::move(entry));
    }
    std::sort(ofFile.begin(), ofFile.end(),
              [](const HistoryEntry& a, const HistoryEntry& b) { return a.time > b.time; });
    for (std::size_t i = 0; i < ofFile.size(); ++i) ofFile[i].number = static_cast<int>(i + 1);
    entries.insert(entries.end(), ofFile.begin(), ofFile.end());
  }
  return entries;
}

std::string History::Read(const HistoryEntry& entry) const {
  return ReadWholeFile(entry.path);
}

std::size_t History::Purge() {
  const std::size_t count = List().size();
  std::error_code ec;
  fs::remove_all(folder_, ec);
  if (ec) throw FileError("Cannot remove", folder_, ec.message());
  return count;
}

void History::Prune() const {
  std::error_code ec;
  std::vector<HistoryEntry> all = List();
  std::vector<HistoryEntry> kept;
  for (const HistoryEntry& entry : all) {
    if (entry.number > static_cast<int>(kHistoryEntriesPerFile)) {
      fs::remove(entry.path, ec);
      fs::remove(entry.path + kMetaSuffix, ec);
    } else {
      kept.push_back(entry);
    }
  }
  // The installation's total, oldest entries of any file going first.
  std::sort(kept.begin(), kept.end(),
            [](const HistoryEntry& a, const HistoryEntry& b) { return a.time > b.time; });
  std::uint64_t total = 0;
  for (const HistoryEntry& entry : kept) {
    total += entry.size;
    if (total > kHistoryBytesPerInstallation) {
      fs::remove(entry.path, ec);
      fs::remove(entry.path + kMetaSuffix, ec);
    }
  }
}

}  // namespace vosk::session
