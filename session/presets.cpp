/*
 * Reads and writes presets as text and keeps them as files in a private folder. ParsePreset checks
 * each line against the settings table and stops at the first one it refuses, so a caller gets the
 * full list of values or none; FormatPreset makes the text again. PresetStore deals in bytes alone
 * and does not parse them, so checking what is stored is left to its callers. Its methods turn a
 * name into a path through PathOf and pass through Folders before they touch a file.
 */
#include "session/presets.h"

#include <algorithm>
#include <optional>

#include "gamefolder/file_error.h"
#include "gamefolder/files.h"
#include "gamefolder/store_files.h"
#include "servercfg/setting_check.h"

namespace vosk::session {
namespace {

bool IsNameCharacter(char c, bool first) {
  const bool alphanumeric =
      (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  // The first character must be a letter or digit, which rules out "..", hidden names and names
  // that look like an option, such as "-x".
  return alphanumeric || (!first && (c == '.' || c == '_' || c == '-'));
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool IsValidUtf8(std::string_view text) {
  while (!text.empty()) {
    const auto decoded = DecodeUtf8(text);
    if (!decoded) return false;
    text.remove_prefix(decoded->length);
  }
  return true;
}

// A list's entry named by its exact name, as its position.
std::string PositionOfName(const servercfg::ServerSetting& setting, const std::string& value) {
  if (setting.kind != servercfg::SettingKind::kPositionList) return value;
  // A value that already reads as a position wins over an entry's name. Otherwise, with entries A,
  // B and C, "C" becomes "2"; an unknown name comes back unchanged for ParsePreset's value check
  // to judge.
  if (servercfg::ListPosition(setting, value)) return value;
  for (std::size_t i = 0; i < setting.entries.size(); ++i) {
    if (value == setting.entries[i]) return std::to_string(i);
  }
  return value;
}

}  // namespace

bool IsPresetName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (!IsNameCharacter(name[i], i == 0)) return false;
  }
  return true;
}

PresetValues ParsePreset(std::string_view bytes, const Codec& codec, std::string_view source) {
  const std::string where(source);
  if (bytes.size() > kPresetMaxBytes) {
    throw Refusal(where + ": " + std::to_string(bytes.size()) + " bytes; a preset holds at most " +
                  std::to_string(kPresetMaxBytes));
  }
  PresetValues values;
  std::size_t number = 0;
  std::size_t start = 0;
  // The last line needs no line end: in "a=1\nb=2" the second line starts at 4, and start then
  // becomes 8, past the size of 7, which ends the loop.
  while (start < bytes.size()) {
    ++number;
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    start = end + 1;
    // One CR is dropped for files with CRLF line ends; a CR still left after this refuses the
    // line.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto refuse = [&](const std::string& why) {
      throw Refusal(where + " line " + std::to_string(number) + ": " + why);
    };
    if (line.find('\0') != std::string_view::npos || line.find('\r') != std::string_view::npos) {
      refuse("a NUL or CR inside the line");
    }
    if (!IsValidUtf8(line)) refuse("not UTF-8 text");
    const std::string_view trimmed = Trim(line);
    // Comments are skipped only after the byte checks, so a NUL or broken UTF-8 refuses the file
    // even inside a comment.
    if (trimmed.empty() || trimmed.front() == '#') continue;
    // The first '=' splits the line, so "key = a=b" has the value "a=b".
    const std::size_t equals = trimmed.find('=');
    if (equals == std::string_view::npos) refuse("not a `key = value` line");
    const std::string key(Trim(trimmed.substr(0, equals)));
    const std::optional<servercfg::Setting> setting = servercfg::SettingNamed(key);
    if (!setting) refuse("unknown key \"" + key + "\"");
    for (const auto& [seen, value] : values) {
      if (seen == *setting) refuse(key + " is given twice");
    }
    std::string_view raw = Trim(trimmed.substr(equals + 1));
    // Only the outer pair of quotes goes, and blanks or quotes between them stay. A lone quote is
    // both first and last character, so the size is tested too.
    if (!raw.empty() && raw.front() == '"') {
      if (raw.size() < 2 || raw.back() != '"') refuse("a quoted value without its closing quote");
      raw = raw.substr(1, raw.size() - 2);
    }
    const servercfg::ServerSetting& row = servercfg::TableRow(*setting);
    std::string value = PositionOfName(row, std::string(raw));
    // The value is checked in the code page but stored as UTF-8. Text the page cannot hold skips
    // the check for quoted kinds; for the other kinds it cannot be digits and is refused.
    if (const std::optional<std::string> inPage = codec.TryFromUtf8(value)) {
      if (auto problem = servercfg::SettingValueProblem(*setting, *inPage, codec,
                                                        servercfg::CheckMode::kStrict)) {
        refuse(*problem);
      }
    } else if (!servercfg::IsQuoted(row.kind)) {
      refuse(key + " takes digits only");
    }
    values.emplace_back(*setting, std::move(value));
  }
  return values;
}

std::string FormatPreset(const PresetValues& values, const std::vector<std::string>& comments) {
  std::string out;
  for (const std::string& comment : comments) out += "# " + comment + "\n";
  for (const auto& [setting, value] : values) {
    // ParsePreset trims blanks around a bare value, so one with a blank at either end is quoted: "
    // ab" is written as key = " ab". The empty test comes first because front() and back() need a
    // character.
    const bool quote = !value.empty() && (value.front() == ' ' || value.back() == ' ' ||
                                          value.front() == '\t' || value.back() == '\t');
    out += std::string(servercfg::TableRow(setting).key) + " = " +
           (quote ? "\"" + value + "\"" : value) + "\n";
  }
  return out;
}

std::string ReadPresetFile(const std::string& path) {
  // The read is bounded, so a huge file is refused by its fileSize without being loaded whole.
  std::optional<FileSpan> span = ReadFileSpanIfExists(path, 0, kPresetMaxBytes + 1);
  if (!span) ReadWholeFile(path);  // throws, naming the file and the reason
  if (span->fileSize > kPresetMaxBytes) {
    throw Refusal(path + ": " + std::to_string(span->fileSize) + " bytes; a preset holds at most " +
                  std::to_string(kPresetMaxBytes));
  }
  return std::move(span->bytes);
}

PresetStore::PresetStore() : folder_(JoinPath(JoinPath(UserDataBase(), "voskedit"), "presets")) {}

bool PresetStore::Folders(bool make) const {
  const std::string parent = ParentFolder(folder_);
  // Folders above the store's own two are made as an ordinary tree; only the last two, parent and
  // folder_, must be private.
  if (make) MakeFolderTree(ParentFolder(parent));
  // The parent passes its checks before folder_ is made or looked at, so nothing is created below
  // a parent that is a link or not private.
  for (const std::string& folder : {parent, folder_}) {
    if (make) MakePrivateFolder(folder);  // Refusal for a link in its place
    const std::optional<EntryKind> kind = EntryKindOf(folder);
    if (!kind) return false;
    if (*kind == EntryKind::kLink) {
      throw Refusal(folder + " is a link; the presets are kept only in a folder of the user's");
    }
    if (*kind != EntryKind::kFolder) throw FileError("Cannot read", folder, "not a folder");
    RequirePrivateFolder(folder);
  }
  return true;
}

std::string PresetStore::PathOf(std::string_view name) const {
  if (!IsPresetName(name)) {
    throw std::invalid_argument("not a preset name");  // the command line refuses it first
  }
  return JoinPath(folder_, std::string(name) + kPresetExtension);
}

std::vector<std::string> PresetStore::Names() const {
  std::vector<std::string> names;
  if (!Folders(false)) return names;
  const std::string_view extension = kPresetExtension;
  for (const FolderEntry& entry : ListFolderEntries(folder_).value_or(std::vector<FolderEntry>{})) {
    // Links and folders are passed over, whatever their names. A file called just ".preset" leaves
    // an empty name, which IsPresetName turns down.
    if (entry.kind != EntryKind::kFile || !entry.name.ends_with(extension)) continue;
    const std::string name = entry.name.substr(0, entry.name.size() - extension.size());
    if (IsPresetName(name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool PresetStore::Has(std::string_view name) const {
  // Looking through Names means a malformed name gives false here, where Read, Write and Remove
  // throw from PathOf.
  const std::vector<std::string> names = Names();
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string PresetStore::Read(std::string_view name) const {
  const std::string path = PathOf(name);
  std::optional<std::string> bytes;
  // A missing store and a missing file both leave bytes empty and end in the same refusal.
  if (Folders(false)) bytes = ReadFileNoFollow(path);
  if (!bytes) throw Refusal("No preset named " + std::string(name) + ".");
  if (bytes->size() > kPresetMaxBytes) {
    throw Refusal(path + " holds " + std::to_string(bytes->size()) +
                  " bytes; a preset holds at most " + std::to_string(kPresetMaxBytes));
  }
  return std::move(*bytes);
}

void PresetStore::Write(std::string_view name, std::string_view bytes) const {
  // The path is built first, so a bad name throws before any folder is made.
  const std::string path = PathOf(name);
  Folders(true);
  WritePrivateFileAtomic(path, bytes);
}

void PresetStore::Remove(std::string_view name) const {
  const std::string path = PathOf(name);
  // An entry of any kind counts as present here, even one that Names leaves out.
  if (!Folders(false) || !EntryKindOf(path)) {
    throw Refusal("No preset named " + std::string(name) + ".");
  }
  RemoveStoreFile(path);
}

}  // namespace vosk::session
