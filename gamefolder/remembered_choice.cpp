/*
 * Keeps the user's picked folder as a single key=value line and reads it back. Writing goes
 * through FormatRememberedChoice, which refuses a path the format cannot hold, and then replaces
 * the file atomically. Reading is lenient: ParseRememberedChoice skips lines it cannot use, and a
 * FileError while reading counts as no choice.
 */
#include "gamefolder/remembered_choice.h"

#include "gamefolder/file_error.h"
#include "gamefolder/files.h"
#include "gamefolder/store_files.h"

namespace vosk {
namespace {

constexpr std::string_view kPrefixKey = "prefix";
constexpr std::string_view kGameFolderKey = "game-folder";

std::string_view Trim(std::string_view text) {
  // Counting CR as space is what lets lines ending in CR LF parse like those ending in LF.
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string RememberedChoicePath(const std::string& configHome) {
  return JoinPath(JoinPath(configHome, "voskedit"), "install");
}

std::optional<RememberedChoice> ParseRememberedChoice(std::string_view text) {
  std::optional<RememberedChoice> choice;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = Trim(text.substr(0, end));
    // Each pass takes the line and its LF away, or all that is left when there is no LF, so the
    // loop ends.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

    // The first equals sign divides the line, so a path may hold more of them: prefix=/a=b gives
    // /a=b.
    const std::size_t equals = line.find('=');
    if (line.starts_with('#') || equals == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, equals));
    const std::string_view value = Trim(line.substr(equals + 1));
    if (value.empty()) continue;
    if (key == kPrefixKey) {
      choice = RememberedChoice{RememberedChoice::Kind::kPrefix, std::string(value)};
    } else if (key == kGameFolderKey) {
      choice = RememberedChoice{RememberedChoice::Kind::kGameFolder, std::string(value)};
    }
  }
  return choice;
}

std::string FormatRememberedChoice(const RememberedChoice& choice) {
  if (choice.path.empty()) throw Refusal("There is no folder to remember.");
  // The parser ends a line at LF, so a path with one would come back cut short.
  if (choice.path.find_first_of("\r\n") != std::string::npos) {
    throw Refusal("A folder whose name holds a line break cannot be remembered.");
  }
  const std::string_view key =
      choice.kind == RememberedChoice::Kind::kPrefix ? kPrefixKey : kGameFolderKey;
  return std::string(key) + "=" + choice.path + "\n";
}

std::optional<RememberedChoice> ReadRememberedChoice(const std::string& hostPath) {
  // Only a regular file is read; anything else in its place remembers nothing.
  if (!IsRegularFile(hostPath)) return std::nullopt;
  try {
    const std::optional<std::string> text = ReadFileIfExists(hostPath);
    if (!text) return std::nullopt;
    return ParseRememberedChoice(*text);
  } catch (const FileError&) {
    return std::nullopt;
  }
}

void WriteRememberedChoice(const std::string& hostPath, const RememberedChoice& choice) {
  // The text is made first, so that a Refusal comes before a folder is made or the old file is
  // replaced.
  const std::string text = FormatRememberedChoice(choice);
  MakeFolderTree(ParentFolder(hostPath));
  WriteFileAtomic(hostPath, text);
}

}  // namespace vosk
