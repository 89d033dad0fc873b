// vosk.cfg as the editor uses it: the key reader over the file's bytes and the whole file held
// as one text (ConfigText) that is edited by replacing line texts.
//
// Nothing here reads or writes a file: the caller reads the bytes, so one read gives every value
// and ConfigText, and a save rewrites every line in one pass before the caller's one write.
// Letters are folded in the code page the caller gives (the installation's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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
  // `onDisk` not taken yet: the file holds `text` as it stands. While the text is unchanged a
  // compare with it tells all, so the hash waits until the text is about to change.
  bool onDiskPending = false;
};

// Records `document.text` as the file's bytes: just read from the file, or just written to it.
void NoteOnDisk(ConfigDocument& document);
// The same, the hash left until the text is about to change (NoteBeforeChange).
void NoteOnDiskAsText(ConfigDocument& document);
// Called before `document.text` changes: takes the hash of the file's bytes if it was left.
void NoteBeforeChange(ConfigDocument& document);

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
  // One whole line without its line end, for a caller that splits the text itself (no piece
  // may be pending).
  void FeedLine(std::string_view line) {
    if (!done()) Line(line);
  }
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

// Where the lines of a text start that begin with one of a set of keys: the only lines the key
// reader takes anything from, so a few offsets stand for the whole text. Past kMostKeyLines of
// them (no real file has that many) they are not kept, and `known` is false.
struct KeyLines {
  std::vector<std::size_t> starts;  // ascending
  bool known = false;
};
inline constexpr std::size_t kMostKeyLines = 4096;

// FindConfigValues, with the text's key lines for the same keys put into `lines`.
std::vector<std::optional<std::string>> FindConfigValues(std::string_view text,
                                                         std::span<const std::string_view> keys,
                                                         KeyLines& lines);
// FindConfigValues from the key lines alone, which must be the text's for these keys.
std::vector<std::optional<std::string>> FindConfigValuesAt(std::string_view text,
                                                           std::span<const std::string_view> keys,
                                                           const KeyLines& lines);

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

// Where the one pass replaced: the occurrence's offset in the text as it was, and its rewrite.
struct Replaced {
  std::size_t start;
  std::size_t rewrite;
};

struct RewriteReport {
  std::vector<std::size_t> found;  // by rewrite: the occurrences found (and replaced)
  bool changed = false;            // some occurrence was replaced by other bytes
  bool onePass = true;             // false: the rewrites were applied one after another
  bool applied = true;             // false: the caller's check stopped it; the text is as it was
  std::vector<Replaced> replaced;  // one pass only: in the order of the text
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

// RewriteLines in two steps: `goOn` is given what was found before the text changes, and when
// it returns false the text is left as it is (report.applied false). `goOn` may replace the text
// itself then. Where the pass falls back to the sequence, the sequence runs on a copy.
using RewriteCheck = std::function<bool(const std::vector<std::size_t>& found)>;
RewriteReport RewriteLines(std::string& text, std::span<const LineRewrite> rewrites,
                           const Codec& codec, const RewriteCheck& goOn);

// What RewriteLines' one pass would do to `text`, which is left as it is: the occurrences found,
// whether any changes, and each one replaced (`replaced`, in the order of the text). nullopt
// where the pass falls back to the sequence.
std::optional<RewriteReport> PlanRewriteLines(std::string_view text,
                                              std::span<const LineRewrite> rewrites,
                                              const Codec& codec);

// The key lines of a text that RewriteLines rewrote, from its key lines before and what the pass
// replaced: the lines it touched are looked at again, the others only move. Not known where
// that cannot tell: the rewrites went in sequence, or a find or replacement holds a line end.
KeyLines KeyLinesAfter(std::string_view rewritten, std::span<const std::string_view> keys,
                       const KeyLines& before, std::span<const LineRewrite> rewrites,
                       const RewriteReport& report);

// The rewrites one after another, each a pass of its own over the text the previous one left.
RewriteReport RewriteLinesInSequence(std::string& text, std::span<const LineRewrite> rewrites,
                                     const Codec& codec);

}  // namespace vosk::servercfg
