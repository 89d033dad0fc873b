// The installation the user picked when several were found, or the game folder picked when
// none was: one line in $XDG_CONFIG_HOME/voskedit/install, so the window and the command
// line start on the same game.
//
//   prefix=/home/u/.local/share/Steam/steamapps/compatdata/228980/pfx
//   game-folder=/srv/games/Iron Marsh
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vosk {

struct RememberedChoice {
  enum class Kind { kPrefix, kGameFolder };
  Kind kind = Kind::kPrefix;
  std::string path;  // host path

  bool operator==(const RememberedChoice&) const = default;
};

// The file's path below the user's configuration folder ($XDG_CONFIG_HOME or ~/.config).
std::string RememberedChoicePath(const std::string& configHome);

// The choice a file's text holds. Tolerant: lines end at LF or CR LF, blank lines, "#"
// comments and unknown keys are skipped, spaces around key and value are dropped, a key with
// an empty value counts for nothing, and of several choices the last one counts. nullopt
// when the text holds none.
std::optional<RememberedChoice> ParseRememberedChoice(std::string_view text);

// The file's text for a choice ("prefix=PATH\n" or "game-folder=PATH\n"). Throws Refusal
// for an empty path or one holding a line break, which the file cannot keep.
std::string FormatRememberedChoice(const RememberedChoice& choice);

// The choice in the file at `hostPath`; nullopt when the file is missing, unreadable or
// holds no choice. Never throws: a broken file only means there is nothing remembered.
std::optional<RememberedChoice> ReadRememberedChoice(const std::string& hostPath);

// Writes the choice to `hostPath` atomically, creating its folder when missing. Throws
// FileError when the folder or the file cannot be written, Refusal as FormatRememberedChoice.
void WriteRememberedChoice(const std::string& hostPath, const RememberedChoice& choice);

}  // namespace vosk
