// Reading a Wine registry file (system.reg: "WINE REGISTRY Version 2") as text. The reader
// does no I/O of its own: it takes the whole text, or the text in pieces as they are read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gamefolder/codepage.h"

namespace vosk {

// The plain-text value `valueName` ("" for the default value "@") of the key `keyPath`
// ('\'-separated, relative to the file's root, in the files' code page), converted to the
// files' code page (characters it has no byte for become '?', as the system's "A" calls give
// them) and cut at its first NUL. Empty when the file is not a Wine registry, the key or value
// is missing, or the value is of another type than plain text (REG_SZ). Key and value names
// are compared without regard to case; when a key or value appears twice, the first one counts.
std::string ReadWineRegistryValue(std::string_view fileText, std::string_view keyPath,
                                  std::string_view valueName);

// As ReadWineRegistryValue for each of `keyPaths`, in one pass over the text: the first of
// them that gives a value.
std::string ReadFirstWineRegistryValue(std::string_view fileText,
                                       const std::vector<std::string>& keyPaths,
                                       std::string_view valueName);

// ReadFirstWineRegistryValue over a text given in pieces of any size, so a large file need
// not be held whole. Between key lines it looks only for the next line that starts with
// "[", and it parses only the blocks of the wanted keys.
//
//   WineRegistryLookup lookup(WineLookupOrder(key), "Path");
//   while (more text && lookup.Feed(piece)) {}
//   std::string value = lookup.Finish();
//
// Further values can be looked up in the same pass (Add); each is then read with Value.
// No real line of system.reg comes near this; a longer one is skipped without being held, so a
// hostile file costs no memory for it.
inline constexpr std::size_t kMaxRegistryLine = std::size_t{1} << 20;

class WineRegistryLookup {
 public:
  WineRegistryLookup(const std::vector<std::string>& keyPaths, std::string_view valueName);
  WineRegistryLookup(const WineRegistryLookup&) = delete;  // it points into itself
  WineRegistryLookup& operator=(const WineRegistryLookup&) = delete;

  // One more lookup, as the constructor's, before the first Feed; its keys are none of the
  // others'. Returns its number for Value (the constructor's is 0).
  std::size_t Add(const std::vector<std::string>& keyPaths, std::string_view valueName);

  // Takes the next piece of the text. False once every answer is known: the rest of the text
  // cannot change them.
  bool Feed(std::string_view piece);
  // Ends the text. The constructor's value, as ReadFirstWineRegistryValue gives it for all the
  // pieces fed.
  std::string Finish();
  // After Finish: the value of lookup `lookup`, converted to `codec`'s code page.
  std::string Value(std::size_t lookup, const Codec& codec) const;

  // After Finish: when the lookup's value was found with no text because it is of another
  // type than REG_SZ (REG_EXPAND_SZ = 2, REG_BINARY = 3, REG_DWORD = 4, ...), that type, else 0.
  unsigned OtherType(std::size_t lookup) const;

  // The lines longer than kMaxRegistryLine that were looked at and skipped unread (a value's
  // hex data continued over lines counts as one line), so a caller can report them. Lines of
  // keys that are not wanted are not looked at, and never counted.
  std::size_t overlongLinesSkipped() const { return overlongLinesSkipped_; }

 private:
  // A plain ASCII key as the file writes it (small letters, each backslash doubled), in
  // words, so that a key line is compared eight bytes at a time.
  struct QuickKey {
    struct Word {
      std::uint64_t bytes = 0;
      std::uint64_t letters = 0;  // 0x20 in each byte that is a letter: either case matches
      std::uint64_t used = 0;     // the bytes that belong to the name (fewer in the last word)
    };
    std::string escaped;
    std::vector<Word> words;

    static std::optional<QuickKey> For(std::string_view name);
    // True when the key line whose name starts at `name` is surely not this key, given the
    // first byte `same` where the two differ (folded; the key's length when none does). `name`
    // holds at least the key's words and one byte more.
    bool SurelyNotFrom(const char* name, std::size_t same) const;
    // The first byte from word `at` on where the name differs from `words` (of `count` words,
    // `size` bytes); `size` when none does.
    static std::size_t FirstDifference(const char* name, const Word* words, std::size_t at,
                                       std::size_t count, std::size_t size);
  };

  // A wanted key name: folded for the exact comparison, and, when it is plain ASCII, in the
  // form of the quick one that most key lines end in.
  struct WantedKey {
    std::u32string folded;
    std::optional<QuickKey> quick;
    std::size_t lookup;  // the lookup it belongs to
  };

  void Scan(std::string_view piece);
  // True when the key line starting `text` (which may run on past the line) is surely none
  // of the wanted keys not seen yet.
  bool NamesNoWantedKey(std::string_view text) const;
  void QuickPending();
  void Line(std::string_view line);
  void KeyLine(std::string_view line);
  void ValueData(std::string_view data);
  void HexLine(std::string_view line);
  void SkipOverlongLine();
  void Found(std::u32string units);
  bool Settled(std::size_t lookup) const;
  // Outside a wanted key's block, or in it with its value found: only key lines matter.
  bool Skipping() const;

  std::vector<WantedKey> keys_;
  std::vector<std::size_t> pending_;  // the keys whose block has not been seen yet
  // The pending keys' quick forms laid out for the scan, every key's words one after another;
  // allQuick_ when each pending key has one.
  struct QuickSpan {
    std::size_t first;  // its first word in quickWords_
    std::size_t count;
    const char* escaped;  // the key's, and its size
    std::size_t size;
    const QuickKey* key;
    // The words it shares with the lead (the first), and whether a line that shares more
    // with the lead is surely not this key; `memo` when these apply.
    std::size_t shared = 0;
    bool memo = false;
    bool decided = false;
  };
  std::vector<QuickKey::Word> quickWords_;
  std::vector<QuickSpan> quickSpans_;
  bool allQuick_ = false;
  std::size_t reach_ = 0;  // the bytes after "[" a key line needs for the quick comparison
  std::vector<std::u32string> values_;                // each lookup's value name, folded
  std::vector<std::optional<std::u32string>> found_;  // each key's value as UTF-16 units
  std::vector<unsigned> types_;  // each key's value type where it holds no text, else 0
  std::size_t current_ = 0;      // the wanted key whose block we are in, or keys_.size()

  std::string head_;  // the start of the text, until the file's header is checked
  bool headChecked_ = false;
  bool done_ = false;
  bool finished_ = false;
  bool atLineStart_ = true;  // the next byte fed starts a line
  bool partial_ = false;     // `carry_` holds the start of a line still to be parsed
  std::string carry_;
  bool inHex_ = false;  // hex data continued from the line before
  std::string hexBytes_;
  bool hexDropped_ = false;    // the hex data grew too long: its other lines are passed over
  bool skippingLine_ = false;  // within an overlong line, until its end
  std::size_t overlongLinesSkipped_ = 0;
};

// The registry's name of a value type ("REG_EXPAND_SZ" for 2), for messages that say why a
// value holds no text.
std::string RegistryTypeName(unsigned type);

// The key paths a 32-bit program's lookup of `keyPath` visits under a 64-bit Wine: below
// "Software" the 32-bit view ("Software\Wow6432Node\...") first, then the path as written.
std::vector<std::string> WineLookupOrder(std::string_view keyPath);

}  // namespace vosk
