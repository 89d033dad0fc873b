/*
 * Turns the text of a config file into a list of findings, each tied to an editor line number.
 * CheckConfigText first looks at the text as a whole (byte order mark, lone LFs), then splits it
 * once into reader lines and runs CheckSetting over the setting table. LinesOf picks the line that
 * supplies a value, while the value itself comes from FindConfigValue, so both must follow the
 * same reading rules. The findings are sorted by line at the end.
 */
#include "servercfg/config_check.h"

#include <algorithm>

#include "servercfg/config_file.h"
#include "servercfg/line_ends.h"
#include "servercfg/setting_check.h"

namespace vosk::servercfg {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
// Zero-based, so the value starts at column 21. It must equal kQuotedValueColumn in
// config_file.cpp, or the line reported as used is no longer the one the value came from.
constexpr std::size_t kQuotedColumn = 20;  // where the key reader takes a quoted value from

// A line as the key reader sees it (ending at CR LF or a lone CR) and the line a text editor
// shows it starting on.
struct ReaderLine {
  std::string_view text;
  std::size_t number;
};

std::vector<ReaderLine> ReaderLines(std::string_view text) {
  std::vector<ReaderLine> lines;
  std::size_t number = 1;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t cr = text.find('\r', start);
    const std::size_t end = cr == std::string_view::npos ? text.size() : cr;
    const std::string_view line = text.substr(start, end - start);
    lines.push_back({line, number});
    // LFs left inside a reader line still count as editor lines: for "a\nb\r\nc" the first line is
    // "a\nb" at 1, and "c" gets 1 + 1 + 1 = 3.
    number += static_cast<std::size_t>(std::count(line.begin(), line.end(), '\n')) + 1;
    if (cr == std::string_view::npos) break;
    start = cr + 1;
    if (start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string Allowed(const ServerSetting& setting) {
  switch (setting.kind) {
    case SettingKind::kNumber:
      return "takes 1 to " + std::to_string(setting.boxLength) + " digits";
    case SettingKind::kNumberList:
      return std::string("takes ") + setting.entries.front() + " to " + setting.entries.back();
    case SettingKind::kPositionList:
      // Positions count from zero, so five entries give "0 to 4"; the list must not be empty, or
      // the subtraction wraps.
      return "takes a position from 0 to " + std::to_string(setting.entries.size() - 1);
    default:
      return "takes 0 or 1";
  }
}

FindingKind ValueKind(SettingKind kind) {
  if (kind == SettingKind::kNumber) return FindingKind::kBadNumber;
  if (IsList(kind)) return FindingKind::kBadListValue;
  return FindingKind::kBadSwitch;
}

// The lines of one setting and the one whose value the key reader gives: the first line with
// no double quote ends the reading, a quoted line too short for a value too; a quoted line
// otherwise gives the value and the reading goes on, so that the last one wins.
struct KeyLines {
  // Both members point into the vector passed to LinesOf, which must outlive them and not grow.
  std::vector<const ReaderLine*> lines;
  const ReaderLine* used = nullptr;
};

KeyLines LinesOf(const std::vector<ReaderLine>& lines, std::string_view key) {
  KeyLines found;
  bool reading = true;
  for (const ReaderLine& line : lines) {
    if (line.text.substr(0, key.size()) != key) continue;
    found.lines.push_back(&line);
    // Lines after the reading has ended are still collected, since they count as duplicates.
    if (!reading) continue;
    if (line.text.find('"') == std::string_view::npos) {
      found.used = &line;
      reading = false;
    } else if (line.text.size() < kQuotedColumn) {
      // `used` keeps an earlier quoted line if there was one, and otherwise stays null.
      reading = false;
    } else {
      found.used = &line;
    }
  }
  return found;
}

void CheckSetting(const ServerSetting& setting, const std::vector<ReaderLine>& lines,
                  std::string_view text, const Codec& codec, std::vector<Finding>& findings) {
  const KeyLines found = LinesOf(lines, setting.key);
  const std::string key = setting.key;
  if (found.lines.empty()) {
    findings.push_back({FindingKind::kMissingLine, 0, setting.id,
                        key + ": no line; the editor reads it as empty"});
    return;
  }
  if (found.lines.size() > 1) {
    const std::string used = found.used ? "line " + std::to_string(found.used->number) : "none";
    for (const ReaderLine* line : found.lines) {
      findings.push_back({FindingKind::kDuplicateKey, line->number, setting.id,
                          key + " is on " + std::to_string(found.lines.size()) +
                              " lines; the key reader uses " + used});
    }
  }
  // `used` is null when the first line of the key is quoted but too short; the value is then
  // empty, and the first line stands in so that findings have a place.
  const ReaderLine* used = found.used ? found.used : found.lines.front();
  const std::string value = FindConfigValue(text, setting.key).value_or("");
  if (!IsQuoted(setting.kind) &&
      SettingValueProblem(setting.id, value, codec, CheckMode::kStrict)) {
    // The value is in the file's own encoding, while messages are UTF-8.
    findings.push_back({ValueKind(setting.kind), used->number, setting.id,
                        key + " holds \"" + codec.ToUtf8(value) + "\"; it " + Allowed(setting)});
  }
  std::string_view rest = used->text;
  if (IsQuoted(setting.kind)) {
    // For quoted settings the blanks that matter stand before the closing quote: `"abc "` is
    // reported, blanks behind the quote are not. With fewer than two quotes the whole line is
    // tested.
    const std::size_t close = rest.rfind('"');
    if (close != std::string_view::npos && close > 0 && rest.find('"') != close) {
      rest = rest.substr(0, close);
    }
  }
  if (!rest.empty() && IsBlank(rest.back())) {
    findings.push_back(
        {FindingKind::kTrailingBlanks, used->number, setting.id, key + ": blanks after the value"});
  }
}

}  // namespace

const char* FindingName(FindingKind kind) {
  switch (kind) {
    case FindingKind::kByteOrderMark:
      return "bom";
    case FindingKind::kLoneLf:
      return "lone-lf";
    case FindingKind::kMissingLine:
      return "missing-line";
    case FindingKind::kDuplicateKey:
      return "duplicate-key";
    case FindingKind::kBadNumber:
      return "bad-number";
    case FindingKind::kBadListValue:
      return "bad-list-value";
    case FindingKind::kBadSwitch:
      return "bad-switch";
    case FindingKind::kTrailingBlanks:
      return "trailing-blanks";
  }
  return "";
}

std::vector<Finding> CheckConfigText(std::string_view text, const Codec& codec) {
  std::vector<Finding> findings;
  if (text.substr(0, kBom.size()) == kBom) {
    findings.push_back({FindingKind::kByteOrderMark, 1, std::nullopt,
                        "the file starts with a UTF-8 byte order mark; the first key on line 1 "
                        "is not read"});
  }
  for (std::size_t line : LoneLfLines(text)) {
    findings.push_back({FindingKind::kLoneLf, line, std::nullopt,
                        "the line ends with LF alone; the key reader joins it with the next"});
  }
  const std::vector<ReaderLine> lines = ReaderLines(text);
  for (const ServerSetting& setting : ServerSettingTable) {
    CheckSetting(setting, lines, text, codec, findings);
  }
  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    const std::size_t left = a.line == 0 ? SIZE_MAX : a.line;
    const std::size_t right = b.line == 0 ? SIZE_MAX : b.line;
    return left < right;
  });
  return findings;
}

}  // namespace vosk::servercfg
