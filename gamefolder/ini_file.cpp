#include "gamefolder/ini_file.h"

#include <optional>
#include <vector>

#include "gamefolder/file_error.h"
#include "gamefolder/files.h"
#include "gamefolder/name_compare.h"

namespace vosk {
namespace {

constexpr std::string_view kBlanks = " \t\v\f";

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string_view TrimRight(std::string_view text) {
  const std::size_t last = text.find_last_not_of(kBlanks);
  return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

// One line of the text: its content and where its line end finishes. CR LF, a lone CR and a
// lone LF each end a line.
struct Line {
  std::size_t begin = 0;
  std::size_t end = 0;   // end of the content
  std::size_t next = 0;  // after the line end
};

std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    Line line;
    line.begin = at;
    const std::size_t stop = text.find_first_of("\r\n", at);
    line.end = stop == std::string_view::npos ? text.size() : stop;
    line.next = line.end;
    if (line.next < text.size()) {
      line.next +=
          (text[line.next] == '\r' && line.next + 1 < text.size() && text[line.next + 1] == '\n')
              ? 2
              : 1;
    }
    lines.push_back(line);
    at = line.next;
  }
  return lines;
}

// The section name of a "[name]" line, or nullopt for any other line.
std::optional<std::string_view> SectionName(std::string_view trimmed) {
  if (trimmed.empty() || trimmed.front() != '[') return std::nullopt;
  const std::size_t close = trimmed.rfind(']');
  if (close == std::string_view::npos || close == 0) return std::nullopt;
  return Trim(trimmed.substr(1, close - 1));
}

struct Entry {
  std::string_view key;
  std::optional<std::string_view> value;  // none for a line without "="
};

Entry SplitEntry(std::string_view trimmed) {
  const std::size_t equals = trimmed.find('=');
  if (equals == std::string_view::npos) return {trimmed, std::nullopt};
  return {TrimRight(trimmed.substr(0, equals)), Trim(trimmed.substr(equals + 1))};
}

std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// Where a key sits in the text: the line of the first section of that name and, within it,
// the line of the first key of that name and the last line that is not blank.
struct Place {
  std::optional<std::size_t> section;
  std::optional<std::size_t> key;
  std::size_t lastFilled = 0;
};

Place Locate(std::string_view text, const std::vector<Line>& lines, std::string_view section,
             std::string_view key) {
  Place place;
  const std::string_view wantedSection = Trim(section);
  const std::string_view wantedKey = Trim(key);
  bool inside = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view trimmed =
        Trim(text.substr(lines[i].begin, lines[i].end - lines[i].begin));
    if (const auto name = SectionName(trimmed)) {
      if (inside) break;  // only the first section of that name counts
      if (EqualsNoCase(*name, wantedSection)) {
        inside = true;
        place.section = i;
        place.lastFilled = i;
      }
      continue;
    }
    if (!inside || trimmed.empty()) continue;
    place.lastFilled = i;
    if (!place.key && EqualsNoCase(SplitEntry(trimmed).key, wantedKey)) place.key = i;
  }
  return place;
}

}  // namespace

std::string IniRead(std::string_view fileText, std::string_view section, std::string_view key,
                    std::size_t bufferSize) {
  if (bufferSize == 0) return {};
  const std::vector<Line> lines = SplitLines(fileText);
  const Place place = Locate(fileText, lines, section, key);
  if (!place.key) return {};
  const Line& line = lines[*place.key];
  const Entry entry = SplitEntry(Trim(fileText.substr(line.begin, line.end - line.begin)));
  if (!entry.value) return {};
  return std::string(Unquote(*entry.value).substr(0, bufferSize - 1));
}

std::string IniWrite(std::string_view fileText, std::string_view section, std::string_view key,
                     std::string_view value) {
  const std::vector<Line> lines = SplitLines(fileText);
  const Place place = Locate(fileText, lines, section, key);
  std::string out;
  out.reserve(fileText.size() + section.size() + key.size() + value.size() + 8);

  if (place.key) {
    // Replace the line's content, keeping the key as the file spells it and its line end.
    const Line& line = lines[*place.key];
    const Entry entry = SplitEntry(Trim(fileText.substr(line.begin, line.end - line.begin)));
    out.append(fileText.substr(0, line.begin));
    out.append(entry.key).append("=").append(value);
    out.append(fileText.substr(line.end));
    return out;
  }

  const std::string newLine = std::string(key) + "=" + std::string(value) + "\r\n";
  if (place.section) {
    const Line& after = lines[place.lastFilled];
    out.append(fileText.substr(0, after.next));
    if (after.next == after.end) out.append("\r\n");  // that line ended the text unterminated
    out.append(newLine);
    out.append(fileText.substr(after.next));
    return out;
  }

  out.append(fileText);
  if (!out.empty() && out.back() != '\n' && out.back() != '\r') out.append("\r\n");
  out.append("[").append(section).append("]\r\n").append(newLine);
  return out;
}

std::string ReadIniFile(const std::string& hostPath, std::string_view section,
                        std::string_view key) {
  try {
    const std::optional<std::string> text = ReadFileIfExists(hostPath);
    return text ? IniRead(*text, section, key) : std::string();
  } catch (const FileError&) {
    return {};  // an unreadable file reads as a missing one, as the system's own call does
  }
}

bool WriteIniFile(const std::string& hostPath, std::string_view section, std::string_view key,
                  std::string_view value) {
  try {
    const std::optional<std::string> text = ReadFileIfExists(hostPath);
    WriteFileAtomic(hostPath, IniWrite(text.value_or(std::string()), section, key, value));
    return true;
  } catch (const FileError&) {
    return false;
  }
}

}  // namespace vosk
