#include "servercfg/config_file.h"

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "gamefolder/file_error.h"
#include "gamefolder/files.h"

namespace vosk::servercfg {
namespace {

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCaseAt(std::string_view text, std::size_t at, std::string_view find) {
  for (std::size_t k = 0; k < find.size(); ++k) {
    if (LowerAscii(text[at + k]) != LowerAscii(find[k])) return false;
  }
  return true;
}

// Lines as the game's files are read: a line ends at CR LF or at a lone CR; a lone LF stays
// in the line. A final line without a line end counts; nothing follows the last line end.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t cr = text.find('\r', start);
    if (cr == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, cr - start));
    start = cr + 1;
    if (start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

std::string ValueFromLines(std::string_view text, const std::string& key) {
  std::string result;
  for (std::string_view line : SplitLines(text)) {
    if (line.empty()) continue;
    if (line.size() < key.size() || line.substr(0, key.size()) != key) continue;
    if (line.find('"') == std::string_view::npos) {
      return ReplaceAll(StripSpaces(line.substr(key.size())), "=", "");
    }
    if (line.size() < 20) break;
    std::string value = CutAtNul(line.substr(20));
    value = ReplaceAll(value, "=", "");
    result = ReplaceAll(value, "\"", "");
  }
  return result;
}

}  // namespace

std::string ReadConfigValue(const Installation& installation, const std::string& configPath,
                            const std::string& key) {
  if (key.empty()) throw std::invalid_argument("ReadConfigValue needs a key");
  const std::string hostPath = installation.HostPath(configPath);
  std::optional<std::string> text;
  try {
    text = ReadFileIfExists(hostPath);
  } catch (const FileError&) {
    return {};  // unreadable: the value found so far, which is none
  }
  if (!text) {
    std::error_code ec;
    const auto folder = std::filesystem::path(hostPath).parent_path();
    if (!std::filesystem::is_directory(folder.empty() ? "." : folder, ec)) return {};
    CreateConfigFile(installation, configPath);
    text = ReadWholeFile(hostPath);
  }
  return ValueFromLines(*text, key);
}

void CreateConfigFile(const Installation& installation, const std::string& configPath) {
  WriteFileAtomic(installation.HostPath(configPath), "//" + configPath + "\r\n");
}

void LoadConfigText(const Installation& installation, ConfigDocument& document) {
  document.loaded = false;
  std::string bytes = ReadWholeFile(installation.HostPath(document.configPath));
  document.text = bytes;
  document.onDisk = std::move(bytes);
  document.loaded = true;
}

void SaveConfigText(const Installation& installation, ConfigDocument& document) {
  const std::string hostPath = installation.HostPath(document.configPath);
  if (!document.loaded) {
    throw Refusal(hostPath +
                  " was not written: it could not be read, so the editor does not know "
                  "what it holds.");
  }
  std::string bytes = document.text;
  // The text as loaded already ends with the file's last line end; adding another on every
  // save would grow the file by an empty line each time.
  if (bytes.empty() || (bytes.back() != '\r' && bytes.back() != '\n')) bytes += "\r\n";
  WriteFileAtomic(hostPath, bytes);
  document.onDisk = std::move(bytes);
}

bool ConfigChangedOnDisk(const Installation& installation, const ConfigDocument& document) {
  const std::optional<std::string> now =
      ReadFileIfExists(installation.HostPath(document.configPath));
  return !now || *now != document.onDisk;
}

std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replacement) {
  return ReplaceAllWhere(text, find, replacement, {});
}

std::string ReplaceAllWhere(std::string_view text, std::string_view find,
                            std::string_view replacement, const AcceptOccurrence& accept,
                            std::size_t* replaced) {
  if (replaced) *replaced = 0;
  if (find.empty() || text.size() < find.size()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  const char first = LowerAscii(find[0]);
  const std::size_t last = text.size() - find.size();
  std::size_t copied = 0;  // text before this offset is already in `out`
  std::size_t at = 0;
  while (at <= last) {
    if (LowerAscii(text[at]) == first && EqualsIgnoringCaseAt(text, at, find) &&
        (!accept || accept(text, at + find.size()))) {
      out.append(text, copied, at - copied);
      out.append(replacement);
      at += find.size();
      copied = at;
      if (replaced) ++*replaced;
    } else {
      ++at;
    }
  }
  out.append(text, copied, std::string_view::npos);
  return out;
}

std::string StripSpaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != ' ') out += c;
  }
  return out;
}

}  // namespace vosk::servercfg
