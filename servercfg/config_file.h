// vosk.cfg as the editor uses it: single settings read straight from the file by the key
// reader, and the whole file held as one text (ConfigText) that is edited by replacing line
// texts and written back whole.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "gamefolder/installation.h"

namespace vosk::servercfg {

inline constexpr const char* kConfigFileName = "\\vosk.cfg";

// ConfigText and what it was loaded from.
struct ConfigDocument {
  std::string configPath;  // ConfigPath: GameFolder + "\vosk.cfg", in the game's terms
  std::string text;        // ConfigText
  std::string onDisk;      // the file's bytes when `text` was last loaded or saved
  bool loaded = false;     // false until a load succeeds: an unread text is never saved
};

// The key reader. Reads the file at `configPath` line by line (lines end at CR LF or a lone
// CR): the first line starting with `key` exactly that holds no double quote gives its rest
// without spaces and "="; quoted lines give their text from column 21 without "=" and
// quotes, the last one winning, and a quoted line shorter than 20 stops the reading.
// A missing file in an existing folder is created holding "//" + configPath. Every other
// failure gives the value found so far. An empty key throws std::invalid_argument; a
// failure to create or re-read the missing file throws FileError.
std::string ReadConfigValue(const Installation& installation, const std::string& configPath,
                            const std::string& key);

// Writes "//" + configPath + CR LF over the file. Throws FileError.
void CreateConfigFile(const Installation& installation, const std::string& configPath);

// ConfigText: the whole file, bytes unchanged. Throws FileError (and `loaded` is then false).
void LoadConfigText(const Installation& installation, ConfigDocument& document);

// Writes ConfigText over the file atomically, with CR LF added only when the text does not
// already end with a line end. Throws FileError; the file is then untouched. A document whose
// load failed is refused (Refusal): writing it would replace the file with an empty text.
void SaveConfigText(const Installation& installation, ConfigDocument& document);

// True when the file no longer holds what ConfigText was loaded from (or saved as).
bool ConfigChangedOnDisk(const Installation& installation, const ConfigDocument& document);

// Replaces every occurrence of `find` (compared without regard to ASCII case) by
// `replacement`; the search goes on after each inserted replacement and never looks into
// it. An empty `find` leaves the text unchanged. Linear in the text's length.
std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replacement);

// ReplaceAll that replaces only the occurrences `accept` takes; it is given the text and the
// offset just past the occurrence. `replaced` (when given) receives how many were replaced.
using AcceptOccurrence = std::function<bool(std::string_view text, std::size_t end)>;
std::string ReplaceAllWhere(std::string_view text, std::string_view find,
                            std::string_view replacement, const AcceptOccurrence& accept,
                            std::size_t* replaced = nullptr);

// The text without its space characters (code 32); tabs stay.
std::string StripSpaces(std::string_view text);

}  // namespace vosk::servercfg
