/*
 * Maps a game path to the host in two independent passes. The text pass splits the path at either
 * separator and settles "." and ".." without looking at the disk. The disk pass walks the
 * components below a host folder and swaps each for the spelling found there. It appends ".." as
 * it stands, so the text pass has to come first.
 */
#include "gamefolder/host_path.h"

#include <optional>
#include <vector>

#include "gamefolder/codepage.h"
#include "gamefolder/file_error.h"
#include "gamefolder/files.h"
#include "gamefolder/name_compare.h"
#include "gamefolder/store_files.h"

namespace vosk {
namespace {

// Appends in place: a path of many components is built in linear time.
void Append(std::string& folder, std::string_view name) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  folder += name;
}

std::string Join(const std::string& folder, std::string_view name) {
  std::string path = folder;
  Append(path, name);
  return path;
}

// An entry that cannot be looked at counts as absent, so the walk goes on to the folder listing
// instead of throwing.
bool EntryExists(const std::string& hostPath) {
  try {
    return EntryKindOf(hostPath).has_value();
  } catch (const FileError&) {
    return false;
  }
}

// The host name in `folder` equal to `gameName` without regard to case.
std::optional<std::string> FindNoCase(const std::string& folder, std::string_view gameName,
                                      const Codec& codec) {
  std::vector<std::string> names;
  try {
    names = ListFolder(folder.empty() ? "." : folder);
  } catch (const FileError&) {
    return std::nullopt;
  }
  std::optional<std::string> best;
  for (std::string& hostName : names) {
    // A name the code page cannot hold is no game name.
    const std::optional<std::string> asGame = codec.TryFromUtf8(hostName);
    // Taking the smallest name makes the result independent of listing order: for "data", a folder
    // holding "Data" and "DATA" gives "DATA", since 'A' sorts before 'a'.
    if (asGame && EqualsNoCase(*asGame, gameName, codec) && (!best || hostName < *best)) {
      best = std::move(hostName);
    }
  }
  return best;
}

}  // namespace

std::string ResolveDotComponents(std::string_view belowRoot, std::size_t rootComponents) {
  std::vector<std::string_view> kept;
  std::size_t at = 0;
  while (at <= belowRoot.size()) {
    std::size_t stop = belowRoot.find_first_of("\\/", at);
    if (stop == std::string_view::npos) stop = belowRoot.size();
    const std::string_view component = belowRoot.substr(at, stop - at);
    at = stop + 1;
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      // With rootComponents 2, "server\share\..\x" keeps both root names and gives
      // "server\share\x".
      if (kept.size() > rootComponents) kept.pop_back();
      continue;
    }
    kept.push_back(component);
  }
  std::string out;
  for (const std::string_view component : kept) {
    if (!out.empty()) out += '\\';
    out += component;
  }
  return out;
}

std::string ResolveBelowHostFolder(const std::string& hostBase, std::string_view gameRelative,
                                   const Codec& codec) {
  std::string host = hostBase;
  bool matching = true;
  std::size_t at = 0;
  while (at <= gameRelative.size()) {
    std::size_t stop = gameRelative.find_first_of("\\/", at);
    if (stop == std::string_view::npos) stop = gameRelative.size();
    const std::string_view component = gameRelative.substr(at, stop - at);
    at = stop + 1;
    if (component.empty()) continue;  // "\\" in a row, or a folder ending with a separator
    std::string name = codec.ToUtf8(component);
    if (matching && component != "." && component != ".." && !EntryExists(Join(host, name))) {
      if (std::optional<std::string> found = FindNoCase(host, component, codec)) {
        name = std::move(*found);
      } else {
        // The remaining components are appended without asking the disk: with "data" on the host
        // but nothing like "Maps" in it, "DATA\Maps\a.dat" ends in "data/Maps/a.dat".
        matching = false;
      }
    }
    Append(host, name);
  }
  return host;
}

}  // namespace vosk
