// vosk.cfg as the editor uses it: the key reader over the file's bytes and the whole file held
// as one text (ConfigText) that is edited by replacing line texts.
//
// Nothing here reads or writes a file: the caller reads the bytes, so one read gives every value
// and ConfigText, and a save rewrites every line in one pass before the caller's one write.
// Letters are folded in the code page the caller gives (the installation's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gamefolder/codepage.h"
#include "gamefolder/text.h"

namespace vosk::servercfg {

using vosk::AcceptOccurrence;
using vosk::ReplaceAll;
using vosk::ReplaceAllWhere;
using vosk::StripSpaces;

inline constexpr const char* kConfigFileName = "\\vosk.cfg";

// What a file held, small enough to keep instead of a copy of the file: its size and a 64-bit
// hash of its bytes.
struct TextFingerprint {
  std::size_t size = 0;
  std::uint64_t hash = 0;
  friend bool operator==(const TextFingerprint&, const TextFingerprint&) = default;
};
TextFingerprint FingerprintOf(std::string_view bytes);

// ConfigText and what it was loaded from.
struct ConfigDocument {
  std::string configPath;  // ConfigPath: GameFolder + "\vosk.cfg", in the game's terms
  std::string text;        // ConfigText
  bool loaded = false;     // false until a load succeeds: an unread text is never saved
  bool modified = false;   // a rewrite changed `text` since it was loaded or saved
  TextFingerprint onDisk;  // the file's bytes when `text` was last loaded or saved
};

// Records `document.text` as the file's bytes: just read from the file, or just written to it.
void NoteOnDisk(ConfigDocument& document);

// The key reader over a text. Lines end at CR LF or at a lone CR (a lone LF stays in the line).
// A line matches when it starts with `key` exactly (case counts; a key that begins a longer key
// matches that key's lines too). The first matching line without a double quote gives its
// rest without spaces and "="; matching quoted lines give their text from column 21, cut at
// a NUL, without "=" and double quotes, the last one winning; a matching quoted line shorter
// than 20 stops the reading with the value found so far. nullopt when no line matches at all.
// An empty key throws std::invalid_argument.
std::optional<std::string> FindConfigValue(std::string_view text, std::string_view key);

// FindConfigValue for every key in one walk over the text: element i is exactly what
// FindConfigValue(text, keys[i]) gives. Cheap per line that matches no key.
std::vector<std::optional<std::string>> FindConfigValues(std::string_view text,
                                                         std::span<const std::string_view> keys);

// FindConfigValues over a text that comes in pieces (a file read in chunks, never held whole):
// Feed each piece in order, then Finish. The pieces may split a line, or a CR LF, anywhere.
class ConfigValuesReader {
 public:
  explicit ConfigValuesReader(std::span<const std::string_view> keys);
  // False once every key's value is settled: the rest of the text cannot change them.
  bool Feed(std::string_view piece);
  bool done() const { return openCount_ == 0; }
  std::vector<std::optional<std::string>> Finish();

 private:
  void Line(std::string_view line);

  std::vector<std::string_view> keys_;
  std::vector<std::optional<std::string>> values_;
  std::vector<std::vector<std::size_t>> open_;  // by first byte: keys still open
  std::size_t openCount_;
  std::string partial_;  // a line begun in the last piece
  bool skipLineFeed_ = false;
};

// Ends a loaded ConfigText with CR LF when it does not already end with a line end (the text
// as loaded ends with the file's own; adding one on every save would grow the file). True when
// it added one.
bool AddFinalLineEnd(ConfigDocument& document);

// One line rewrite of a save: every occurrence of `find` (the old line text, letters compared
// without regard to case) that covers a whole stored value becomes `replacement`. A stored
// value ends at the end of the text, a CR or LF, and at '"' (quoted) or a space or tab (not
// quoted), so that a stored 30 is not taken for 3 followed by a 0.
struct LineRewrite {
  std::string_view find;
  std::string_view replacement;
  bool quoted = false;
};

struct RewriteReport {
  std::vector<std::size_t> found;  // by rewrite: the occurrences found (and replaced)
  bool changed = false;            // some occurrence was replaced by other bytes
  bool onePass = true;             // false: the rewrites were applied one after another
};

// Applies the rewrites as RewriteLinesInSequence does, with the same result in every case, but
// in one pass over the text: in place where the result fits the text's capacity, else with one
// extra copy of it. Finds and replacements must not point into `text`. A rewrite whose find and
// replacement are equal changes nothing and is only counted. Where rewrites could meet (an
// occurrence of one touching the text another replaces, which ordinary files never have), or a
// find holds no "=" or is longer than kLongestOnePassLine, it falls back to the sequence.
RewriteReport RewriteLines(std::string& text, std::span<const LineRewrite> rewrites,
                           const Codec& codec);
inline constexpr std::size_t kLongestOnePassLine = 256;

// The rewrites one after another, each a pass of its own over the text the previous one left.
RewriteReport RewriteLinesInSequence(std::string& text, std::span<const LineRewrite> rewrites,
                                     const Codec& codec);

}  // namespace vosk::servercfg
